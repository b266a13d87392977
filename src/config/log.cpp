#include "config/log.hpp"

#include <atomic>
#include <mutex>
#include <utility>

namespace kq::config {
namespace {

std::mutex sink_mutex;
LogSink current_sink;
std::atomic<bool> sink_installed{false};

}  // namespace

LogSink set_log_sink(LogSink sink) {
  const std::lock_guard lock(sink_mutex);
  LogSink previous = std::exchange(current_sink, std::move(sink));
  sink_installed.store(static_cast<bool>(current_sink), std::memory_order_release);
  return previous;
}

bool log_enabled() noexcept {
  return sink_installed.load(std::memory_order_acquire);
}

void log(LogLevel level, std::string_view message) {
  if (!log_enabled()) return;
  const std::lock_guard lock(sink_mutex);
  if (current_sink) current_sink(level, message);
}

}  // namespace kq::config
