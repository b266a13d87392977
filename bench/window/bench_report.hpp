// What both benchmark programs print when the page has loaded: the time since the process
// started and the resident memory of the host process.
#pragma once

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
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

// The CPU microseconds the web content processes of this program (WebKitWebProcess, among its
// descendants: a sandbox may stand between) have used so far, from /proc/<pid>/stat's utime and
// stime (clock ticks, 10 ms here: a row of a few thousand calls reads to a few us a call).
inline long long web_process_cpu_us() {
  struct Entry {
    int parent;
    long long ticks;
    bool web;
  };
  std::map<int, Entry> procs;
  if (DIR* dir = opendir("/proc")) {
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
      std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      const auto open = line.find('(');
      const auto close = line.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      std::string state;
      int parent = 0;
      long long field = 0, utime = 0, stime = 0;
      rest >> state >> parent;
      for (int f = 5; f < 14; ++f) rest >> field;  // fields 5 to 13
      rest >> utime >> stime;                      // fields 14 and 15
      procs[std::atoi(e->d_name)] = {parent, utime + stime,
                                     line.compare(open + 1, 15, "WebKitWebProces") == 0};
    }
    closedir(dir);
  }
  const int self = getpid();
  long long ticks = 0;
  for (const auto& [pid, entry] : procs) {
    if (!entry.web) continue;
    int p = entry.parent;
    for (int depth = 0; p > 1 && p != self && depth < 16; ++depth) {
      auto it = procs.find(p);
      p = it == procs.end() ? 0 : it->second.parent;
    }
    if (p == self) ticks += entry.ticks;
  }
  return ticks * 1000000LL / sysconf(_SC_CLK_TCK);
}

// "[main, all, web]": the CPU microseconds the calling thread (the host's main thread, where both
// programs answer this call), the whole host process and its web content processes have used so
// far.
inline std::string host_cpu_json() {
  const auto us = [](clockid_t clock) {
    timespec t;
    clock_gettime(clock, &t);
    return std::to_string(t.tv_sec * 1000000LL + t.tv_nsec / 1000);
  };
  return "[" + us(CLOCK_THREAD_CPUTIME_ID) + "," + us(CLOCK_PROCESS_CPUTIME_ID) + "," +
         std::to_string(web_process_cpu_us()) + "]";
}

inline void report_loaded() {
  std::printf("loaded_ms=%.1f rss_mib=%.1f\n", ms_since_process_start(), rss_mib());
  std::fflush(stdout);
}

}  // namespace kq::bench
