// What both benchmark programs print when the page has loaded: the time since the process
// started and the resident memory of the host process.
#pragma once

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace kq::bench {

// Milliseconds since the process was started, from the kernel's start time.
inline double ms_since_process_start() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  std::string rest = line.substr(close + 2);
  unsigned long long start_ticks = 0;
  // Field 22 is the start time; `rest` begins at field 3.
  std::size_t pos = 0;
  for (int field = 3; field < 22; ++field) pos = rest.find(' ', pos) + 1;
  start_ticks = std::stoull(rest.substr(pos));
  timespec now;
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double now_ms =
      static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
  return now_ms -
         static_cast<double>(start_ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

inline double rss_mib() {
  std::ifstream statm("/proc/self/statm");
  unsigned long long size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

// "[main, all]": the CPU microseconds the calling thread (the host's main thread) and the whole
// process have used so far.
inline std::string host_cpu_json() {
  const auto us = [](clockid_t clock) {
    timespec t;
    clock_gettime(clock, &t);
    return std::to_string(t.tv_sec * 1000000LL + t.tv_nsec / 1000);
  };
  return "[" + us(CLOCK_THREAD_CPUTIME_ID) + "," + us(CLOCK_PROCESS_CPUTIME_ID) + "]";
}

inline void report_loaded() {
  std::printf("loaded_ms=%.1f rss_mib=%.1f\n", ms_since_process_start(), rss_mib());
  std::fflush(stdout);
}

}  // namespace kq::bench
