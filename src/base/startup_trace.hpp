// A timeline of start-up for whoever tunes it: with KARVELQORVA_STARTUP_TRACE set, each step
// writes "startup <ms> ms <heap> MiB <step>" to standard error: the milliseconds since the
// process's start (the kernel's start time, to its clock tick, then a monotonic clock) and the
// bytes allocated from the heap and still in use. Silent otherwise.
#pragma once

#include <string_view>

namespace kq {

void startup_step(std::string_view step);

}  // namespace kq
