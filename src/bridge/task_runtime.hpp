// The asynchronous task runtime: a small thread pool for commands and slow lookups.
#pragma once

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <functional>
#include <thread>

namespace kq::bridge {

class TaskRuntime {
 public:
  explicit TaskRuntime(std::size_t threads = default_threads()) : pool_(threads) {}
  ~TaskRuntime() { pool_.join(); }
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  void spawn(std::function<void()> task) { boost::asio::post(pool_, std::move(task)); }
  // Waits for queued tasks and stops the threads.
  void stop() { pool_.join(); }

  static std::size_t default_threads() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4);
  }

 private:
  boost::asio::thread_pool pool_;
};

}  // namespace kq::bridge
