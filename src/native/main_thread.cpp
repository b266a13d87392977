/*
 * Keeps the claimed thread's id in one atomic, written by claim_main_thread and compared by both
 * checks from whichever thread calls them.
 */
#include "native/main_thread.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace kq::native {
namespace {

std::atomic<std::thread::id> main_thread;

}  // namespace

void claim_main_thread() {
  main_thread.store(std::this_thread::get_id());
}

bool is_main_thread() {
  return std::this_thread::get_id() == main_thread.load();
}

void expect_main_thread(const char* function) {
  // Read once, so both comparisons below judge the same claim.
  const std::thread::id claimed = main_thread.load();
  if (claimed == std::thread::id() || claimed == std::this_thread::get_id()) return;
  std::fprintf(stderr, "%s was called off the main thread\n", function);
  std::abort();
}

}  // namespace kq::native
