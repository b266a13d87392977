// Work posted to the main thread from any thread, as every backend keeps it: a queue that asks
// its loop for one wake-up per batch, runs a batch in posting order, and drops everything once the
// loop has ended.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace kq::native {

class MainQueue {
 public:
  // Queues `work`; true when the caller must ask the loop to call drain() (once per batch).
  // After close() the work is dropped at once and the answer is false.
  bool push(std::function<void()> work);
  // On the main thread: runs what is queued, in order. Work posted meanwhile makes a new batch.
  void drain();
  // The loop has ended: queued work is dropped (outside the lock, so that whoever waits for it
  // stops), and so is every later push.
  void close();

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queued_;
  bool drain_asked_ = false;
  bool closed_ = false;
};

}  // namespace kq::native
