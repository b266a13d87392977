// The "window" command family: queries and actions on the application's native windows.
#pragma once

#include <string_view>

#include "bridge/command_family.hpp"
#include "commands/host.hpp"
#include "commands/native_call.hpp"

namespace kq::commands {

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
