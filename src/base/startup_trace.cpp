#include "base/startup_trace.hpp"

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace kq {
namespace {

double now_ms(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The milliseconds between the process's start and the monotonic clock's zero.
double process_start_ms() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  std::getline(stat, line);
  // The start time is field 22; the fields after the command name's ")" begin with field 3.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int n = 3; n < 22; ++n) fields >> field;
  unsigned long long ticks = 0;
  fields >> ticks;
  const double start_boot =
      static_cast<double>(ticks) * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
  return start_boot - (now_ms(CLOCK_BOOTTIME) - now_ms(CLOCK_MONOTONIC));
}

}  // namespace

void startup_step(std::string_view step) {
  static const bool enabled = std::getenv("KARVELQORVA_STARTUP_TRACE") != nullptr;
  if (!enabled) return;
  static const double start = process_start_ms();
  const double heap_mib = static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
  std::fprintf(stderr, "startup %8.1f ms %6.1f MiB %.*s\n", now_ms(CLOCK_MONOTONIC) - start,
               heap_mib, static_cast<int>(step.size()), step.data());
}

}  // namespace kq
