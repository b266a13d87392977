#include "base/os_calls.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>
#include <vector>

#include "base/os.hpp"

namespace kq {
namespace {

TEST(OsCalls, ProcessStartIsBeforeNow) {
  const double now = monotonic_ms();
  const double start = process_start_ms();
  EXPECT_LE(start, now);
  EXPECT_GT(start, now - 10 * 60 * 1000.0);  // no run of these tests is ten minutes old
}

TEST(OsCalls, HeapInUseSeesAnAllocation) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers replace the C library's allocator, whose counts then stay at 0.
  GTEST_SKIP() << "the sanitizer's allocator keeps no C library counts";
#endif
  for (const std::size_t size : {std::size_t{1} << 10, std::size_t{64} << 20}) {
    const std::size_t before = heap_bytes_in_use();
    const std::vector<char> block(size, 'x');
    EXPECT_GE(heap_bytes_in_use(), before + size) << block[0];
  }
}

TEST(OsCalls, NamesTheCallingThreadCutToWhatTheOsKeeps) {
  const std::string long_name(80, 'n');
  std::string seen;
  std::thread([&] {
    name_this_thread(long_name);
    char buffer[128] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    seen = buffer;
  }).join();
  EXPECT_EQ(seen, thread_name_on(kThisOs, long_name));
}

TEST(OsCalls, ExecutablePathIsThisTestBinary) {
  const auto path = executable_path();
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->is_absolute());
  EXPECT_EQ(path->filename(), "karvelqorva_unit_tests");
  EXPECT_TRUE(std::filesystem::is_regular_file(*path));
}

}  // namespace
}  // namespace kq
