#include "native/page_memory.hpp"

#include <algorithm>

namespace kq::native {

std::uint64_t page_memory_limit(std::uint64_t machine_bytes) {
  constexpr std::uint64_t kLeast = kGibibyte;
  constexpr std::uint64_t kMost = 4 * kGibibyte;
  if (machine_bytes == 0) return kMost;
  return std::min(std::clamp(machine_bytes / 4, kLeast, kMost), machine_bytes / 2);
}

std::vector<int> PageMemoryWatch::look(const std::vector<ProcessMemory>& processes,
                                       Clock::time_point now) {
  std::vector<int> past;
  std::unordered_map<int, std::uint64_t> seen;
  close_ = false;
  for (const ProcessMemory& process : processes) {
    seen[process.pid] = process.bytes;
    if (process.bytes > limit_) {
      past.push_back(process.pid);
      continue;
    }
    const auto before = previous_.find(process.pid);
    const std::uint64_t grown = before != previous_.end() && process.bytes > before->second
                                    ? process.bytes - before->second
                                    : 0;
    if (process.bytes > limit_ / 2 || grown > limit_ / 8) close_ = true;
  }
  previous_ = std::move(seen);
  if (!past.empty()) {
    last_end_ = now;
    // The processes ended may take a moment to go: look again soon.
    close_ = true;
  }
  return past;
}

bool PageMemoryWatch::ended_by_watch(Clock::time_point now) const {
  return last_end_ && now >= *last_end_ && now - *last_end_ < kEndSpan;
}

}  // namespace kq::native
