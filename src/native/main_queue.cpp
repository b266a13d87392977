#include "native/main_queue.hpp"

#include <utility>

namespace kq::native {

bool MainQueue::push(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;  // `work` is dropped when this returns
  queued_.push_back(std::move(work));
  return !std::exchange(drain_asked_, true);
}

void MainQueue::drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(queued_);
    drain_asked_ = false;
  }
  for (auto& work : batch) work();
}

void MainQueue::close() {
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(mutex_);
  closed_ = true;
  dropped.swap(queued_);
  // `dropped` is destroyed after the lock is released: the work's owners may post again.
}

}  // namespace kq::native
