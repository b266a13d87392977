// How much memory a page's content process may hold, and the watch that ends one past it, before
// the kernel's out-of-memory killer would: a page that allocates without pause grew its process
// by about 2 GB a second here (9.5 GB in 5 s, 21.8 GB in 30 s), the whole machine under pressure
// meanwhile. WebKit's own memory limit does not hold such a page: its check runs on the thread
// the page keeps busy (it let one reach 6 GiB), so the program looks from outside.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kq::native {

inline constexpr std::uint64_t kMebibyte = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kGibibyte = std::uint64_t{1} << 30;

// The most memory (resident and swapped out) one content process may hold on a machine with
// `machine_bytes` of memory: a quarter of it, at least 1 GiB and at most 4 GiB, and never more
// than half of it; 4 GiB when the machine's memory is not known (0). A quarter leaves the rest of
// the system, and the growth a look can miss, room beside it; the product's page holds about
// 200 MB, and no page it shows needs more than 4 GiB, however large the machine.
std::uint64_t page_memory_limit(std::uint64_t machine_bytes);

// One content process as a look found it.
struct ProcessMemory {
  int pid = 0;
  std::uint64_t bytes = 0;  // resident and swapped out
};

// When to look at the content processes and which to end. The backend finds the processes and
// their memory, ends the ones look() names, and asks ended_by_watch() when a page's process ends.
class PageMemoryWatch {
 public:
  using Clock = std::chrono::steady_clock;
  // Between looks while every process is small and steady: a few small files read twice a
  // second (about 0.1 ms a look). At most half a second's growth goes unseen between two such
  // looks: about 1 GB at the fastest pace measured here.
  static constexpr std::chrono::milliseconds kQuietInterval{500};
  // Between looks while one is near the limit or growing fast: a page adds at most about 200 MB
  // in between.
  static constexpr std::chrono::milliseconds kCloseInterval{100};
  // A page's process that ends within this span after the watch ended one is that end: WebKit
  // names no view's process, and reports the end as a crash. (A view whose process crashed
  // otherwise within the span would be told of memory too.)
  static constexpr std::chrono::seconds kEndSpan{2};

  explicit PageMemoryWatch(std::uint64_t limit) : limit_(limit) {}

  std::uint64_t limit() const { return limit_; }
  void set_limit(std::uint64_t limit) { limit_ = limit; }

  // One look at every content process at `now`: the processes past the limit, to end now.
  std::vector<int> look(const std::vector<ProcessMemory>& processes, Clock::time_point now);
  // How long after the latest look to look again: kCloseInterval while a process holds more than
  // half the limit or grew by more than an eighth of it since the look before, else
  // kQuietInterval.
  std::chrono::milliseconds next_look() const { return close_ ? kCloseInterval : kQuietInterval; }
  // Whether a content process that ended at `now` was ended by this watch.
  bool ended_by_watch(Clock::time_point now) const;

 private:
  std::uint64_t limit_;
  std::unordered_map<int, std::uint64_t> previous_;  // pid -> bytes at the latest look
  bool close_ = false;
  std::optional<Clock::time_point> last_end_;
};

}  // namespace kq::native
