// The "window" command family: queries and actions on the application's native windows.
#pragma once

#include <future>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/command_family.hpp"
#include "commands/host.hpp"

namespace kq::commands {

// A failure delivered to the page as its message, unchanged.
class CommandFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure of the window layer: "runtime error: <text>".
[[nodiscard]] inline CommandFailure runtime_failure(std::string_view text) {
  return CommandFailure("runtime error: " + std::string(text));
}

// Runs `work` on the thread that owns the windows and waits for its answer. A task destroyed
// without running (a broken promise) ends in a runtime failure.
template <class F>
auto on_main_thread(native::Platform& platform, F&& work) {
  try {
    return platform.run_on_main(std::forward<F>(work));
  } catch (const std::future_error&) {
    throw runtime_failure("the event loop has been closed");
  }
}

class WindowFamily final : public bridge::CommandFamily {
 public:
  explicit WindowFamily(Host& host) : host_(host) {}

  std::string_view name() const override { return "window"; }
  bool has_command(std::string_view command) const override;
  // Answers on the calling thread; window work waits for the main thread.
  void invoke(bridge::Invocation call) override;

 private:
  Host& host_;
};

}  // namespace kq::commands
