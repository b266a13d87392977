#include "native/page_memory.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kq::native {
namespace {

TEST(PageMemory, TheLimitFitsTheMachine) {
  struct Row {
    std::uint64_t machine;
    std::uint64_t limit;
  };
  const Row rows[] = {
      {0, 4 * kGibibyte},                // not known
      {1 * kGibibyte, 512 * kMebibyte},  // half of a small one
      {2 * kGibibyte, 1 * kGibibyte},
      {4 * kGibibyte, 1 * kGibibyte},     // the least
      {6 * kGibibyte, 1536 * kMebibyte},  // a quarter
      {8 * kGibibyte, 2 * kGibibyte},     // a laptop
      {16 * kGibibyte, 4 * kGibibyte},
      {24 * kGibibyte, 4 * kGibibyte},  // the most
      {256 * kGibibyte, 4 * kGibibyte},
  };
  for (const Row& row : rows)
    EXPECT_EQ(page_memory_limit(row.machine) / kMebibyte, row.limit / kMebibyte)
        << row.machine / kMebibyte << " MiB";
}

// Feeds looks to a watch with a limit of 1000 bytes; each look is the processes' bytes by pid,
// taken a second after the one before. Returns, per look, the pids to end and the next interval.
std::vector<std::string> looks(const std::vector<std::vector<ProcessMemory>>& seen) {
  PageMemoryWatch watch(1000);
  std::vector<std::string> out;
  PageMemoryWatch::Clock::time_point now{};
  for (const auto& processes : seen) {
    now += std::chrono::seconds(1);
    std::string line;
    for (const int pid : watch.look(processes, now)) line += "end " + std::to_string(pid) + " ";
    line += std::to_string(watch.next_look().count()) + " ms";
    out.push_back(line);
  }
  return out;
}

TEST(PageMemory, EndsTheProcessPastTheLimitAndLooksOftenNearIt) {
  struct Case {
    const char* name;
    std::vector<std::vector<ProcessMemory>> seen;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"small and steady: once a second, nothing ended",
       {{{7, 300}, {8, 200}}, {{7, 300}, {8, 220}}, {{7, 300}}},
       {"500 ms", "500 ms", "500 ms"}},
      {"at the limit is not past it; only the one past it is ended",
       {{{7, 1000}, {8, 1001}}},
       {"end 8 100 ms"}},
      {"past half the limit: looked at often until it falls back",
       {{{7, 501}}, {{7, 500}}},
       {"100 ms", "500 ms"}},
      {"growing by more than an eighth of the limit between looks: looked at often",
       {{{7, 100}}, {{7, 226}}, {{7, 350}}, {{7, 350}}},
       {"500 ms", "100 ms", "500 ms", "500 ms"}},
      {"a new process is not growth; a process that shrank is not either",
       {{{7, 400}}, {{7, 100}, {9, 400}}},
       {"500 ms", "500 ms"}},
      {"a process ended is still looked at soon after",
       {{{7, 5000}}, {}, {}},
       {"end 7 100 ms", "500 ms", "500 ms"}},
  };
  for (const Case& c : cases) EXPECT_EQ(looks(c.seen), c.expected) << c.name;
}

TEST(PageMemory, AProcessEndingSoonAfterAnEndIsThatEnd) {
  PageMemoryWatch watch(1000);
  const PageMemoryWatch::Clock::time_point t0{std::chrono::seconds(100)};
  EXPECT_FALSE(watch.ended_by_watch(t0)) << "nothing ended yet";
  watch.look({{7, 900}}, t0);
  EXPECT_FALSE(watch.ended_by_watch(t0 + std::chrono::milliseconds(10)));
  watch.look({{7, 2000}}, t0 + std::chrono::seconds(1));
  const auto ended = t0 + std::chrono::seconds(1);
  EXPECT_TRUE(watch.ended_by_watch(ended + std::chrono::milliseconds(30)));
  EXPECT_TRUE(watch.ended_by_watch(ended + std::chrono::milliseconds(1999)));
  EXPECT_FALSE(watch.ended_by_watch(ended + PageMemoryWatch::kEndSpan)) << "long after";
  EXPECT_FALSE(watch.ended_by_watch(ended - std::chrono::milliseconds(1))) << "before it";
}

}  // namespace
}  // namespace kq::native
