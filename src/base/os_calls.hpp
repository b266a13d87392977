// The calls into the operating system whose form differs between Linux and macOS, each written
// once per OS in os_calls.cpp, chosen by the compiler's target. Facts that are data live in
// os.hpp.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace kq {

// The monotonic clock, in milliseconds from an arbitrary zero.
double monotonic_ms();

// When this process started, on the clock `monotonic_ms` reads.
double process_start_ms();

// The bytes the allocator has handed out and not had back.
std::size_t heap_bytes_in_use();

// Names the calling thread for debuggers and crash reports, cut to what the OS keeps.
void name_this_thread(std::string_view name);

// The running program's executable file, symbolic links resolved; nothing when the OS cannot
// say.
std::optional<std::filesystem::path> executable_path();

}  // namespace kq
