// A fake platform with an event loop of its own, for the native layer's tests.
#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "unit/commands/fake_host.hpp"

namespace kq::native {

// The fake platform with an event loop of its own: the thread that made it is the main thread,
// and posted work waits for run_posted(), or is dropped unrun by end_loop().
class LoopPlatform : public commands::testing::FakePlatform {
 public:
  bool is_main_thread() const override { return std::this_thread::get_id() == main_; }
  void post(std::function<void()> work) override {
    const std::lock_guard lock(mutex_);
    queued_.push_back(std::move(work));
  }
  void run_posted() {
    std::vector<std::function<void()>> batch;
    {
      const std::lock_guard lock(mutex_);
      batch.swap(queued_);
    }
    for (auto& work : batch) work();
  }
  void end_loop() {
    const std::lock_guard lock(mutex_);
    queued_.clear();
  }

 private:
  const std::thread::id main_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::vector<std::function<void()>> queued_;
};

}  // namespace kq::native
