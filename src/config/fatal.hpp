// Fatal start-up failures: one report on standard error, then status 101.
#pragma once

#include <string_view>

namespace kq::config {

inline constexpr int kFatalExitStatus = 101;

// Prints "<message>: <description>" (or the message alone) and ends the process with 101.
[[noreturn]] void fatal(std::string_view message, std::string_view description = {});

}  // namespace kq::config
