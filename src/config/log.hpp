// Diagnostic records below fatal severity. The program installs no sink, so records go nowhere;
// tests install one to observe them.
#pragma once

#include <functional>
#include <string_view>

namespace kq::config {

enum class LogLevel { Debug, Error };

using LogSink = std::function<void(LogLevel, std::string_view)>;

// Installs `sink` (an empty function removes it) and returns the previous one.
LogSink set_log_sink(LogSink sink);

// Whether a sink is installed; callers may skip building a record when it is not.
bool log_enabled() noexcept;

// Hands the record to the sink, if any. Safe to call from any thread; records are delivered
// one at a time, so a sink must not log itself.
void log(LogLevel level, std::string_view message);

}  // namespace kq::config
