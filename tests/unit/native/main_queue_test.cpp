#include "native/main_queue.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kq::native {
namespace {

TEST(MainQueue, OneWakeUpPerBatchAndPostingOrder) {
  MainQueue queue;
  std::string ran;
  EXPECT_TRUE(queue.push([&] { ran += 'a'; }));
  EXPECT_FALSE(queue.push([&] { ran += 'b'; }));  // the wake-up already asked for covers it
  // Work posted while a batch runs waits for a wake-up of its own.
  EXPECT_FALSE(queue.push([&] {
    EXPECT_TRUE(queue.push([&] { ran += 'd'; }));
    ran += 'c';
  }));
  queue.drain();
  EXPECT_EQ(ran, "abc");
  queue.drain();
  EXPECT_EQ(ran, "abcd");
  queue.drain();  // nothing queued: nothing runs
  EXPECT_EQ(ran, "abcd");
  EXPECT_TRUE(queue.push([] {}));
}

TEST(MainQueue, ClosingDropsQueuedAndLaterWorkSoWaitersStop) {
  MainQueue queue;
  auto queued = std::make_shared<std::promise<int>>();
  std::future<int> waiting = queued->get_future();
  EXPECT_TRUE(queue.push([queued] { queued->set_value(1); }));
  queued.reset();  // only the queued work holds the promise now
  queue.close();
  EXPECT_THROW(waiting.get(), std::future_error);  // broken, not left waiting

  auto later = std::make_shared<int>(0);
  EXPECT_FALSE(queue.push([later] { ++*later; }));
  EXPECT_EQ(later.use_count(), 1);  // dropped at once
  queue.drain();
  EXPECT_EQ(*later, 0);
}

TEST(MainQueue, PostsFromManyThreadsAllRunOnce) {
  MainQueue queue;
  int ran = 0;
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&] {
      for (int k = 0; k < 1000; ++k) queue.push([&] { ++ran; });
    });
  }
  for (auto& poster : posters) poster.join();
  queue.drain();
  EXPECT_EQ(ran, 4000);
}

}  // namespace
}  // namespace kq::native
