#include "base/os_calls.hpp"

#include <pthread.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "base/os.hpp"

#ifdef __APPLE__
#include <mach-o/dyld.h>
#include <malloc/malloc.h>
#include <sys/sysctl.h>

#include <cstdint>
#include <vector>
#else
#include <malloc.h>

#include <fstream>
#include <sstream>
#endif

namespace kq {
namespace {

double clock_ms(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

double monotonic_ms() {
  return clock_ms(CLOCK_MONOTONIC);
}

#ifdef __APPLE__

// The kernel keeps the start as a wall-clock time (kinfo_proc's p_starttime).
double process_start_ms() {
  int query[] = {CTL_KERN, KERN_PROC, KERN_PROC_PID, getpid()};
  kinfo_proc info{};
  std::size_t size = sizeof info;
  if (sysctl(query, 4, &info, &size, nullptr, 0) != 0) return monotonic_ms();
  const timeval start = info.kp_proc.p_starttime;
  const double start_wall =
      static_cast<double>(start.tv_sec) * 1e3 + static_cast<double>(start.tv_usec) / 1e3;
  return start_wall - (clock_ms(CLOCK_REALTIME) - monotonic_ms());
}

std::size_t heap_bytes_in_use() {
  malloc_statistics_t stats{};
  malloc_zone_statistics(nullptr, &stats);  // every zone
  return stats.size_in_use;
}

// macOS names only the calling thread.
void name_this_thread(std::string_view name) {
  pthread_setname_np(std::string(thread_name_on(kThisOs, name)).c_str());
}

std::optional<std::filesystem::path> executable_path() {
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);  // -1, with the size it needs
  std::vector<char> buffer(size + 1);
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return std::nullopt;
  // The path is the one the program was started by, which may pass through symbolic links.
  std::error_code ec;
  auto path = std::filesystem::canonical(buffer.data(), ec);
  if (ec) return std::nullopt;
  return path;
}

#else

// The kernel keeps the start in clock ticks since boot (/proc/self/stat's field 22); boot time
// counts suspended time, which the monotonic clock does not.
double process_start_ms() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  std::getline(stat, line);
  // The fields after the command name's ")" begin with field 3.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int n = 3; n < 22; ++n) fields >> field;
  unsigned long long ticks = 0;
  fields >> ticks;
  const double start_boot =
      static_cast<double>(ticks) * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
  return start_boot - (clock_ms(CLOCK_BOOTTIME) - monotonic_ms());
}

// Blocks from the heap's arenas and those big enough to get pages of their own (mmap), as macOS
// counts both.
std::size_t heap_bytes_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void name_this_thread(std::string_view name) {
  pthread_setname_np(pthread_self(), std::string(thread_name_on(kThisOs, name)).c_str());
}

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return path;
}

#endif

}  // namespace kq
