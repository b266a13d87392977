#include "base/startup_trace.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/os_calls.hpp"

namespace kq {

void startup_step(std::string_view step) {
  static const bool enabled = std::getenv("KARVELQORVA_STARTUP_TRACE") != nullptr;
  if (!enabled) return;
  static const double start = process_start_ms();
  const double heap_mib = static_cast<double>(heap_bytes_in_use()) / (1024.0 * 1024.0);
  std::fprintf(stderr, "startup %8.1f ms %6.1f MiB %.*s\n", monotonic_ms() - start, heap_mib,
               static_cast<int>(step.size()), step.data());
}

}  // namespace kq
