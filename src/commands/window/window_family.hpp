// The "window" command family: queries and actions on the application's native windows.
#pragma once

#include <string_view>

#include "bridge/command_table.hpp"
#include "commands/host.hpp"

namespace kq::commands {

// Its commands run on the main thread (Thread::Main).
class WindowFamily final : public HostFamily {
 public:
  explicit WindowFamily(Host& host) : HostFamily(host) {}

  std::string_view name() const override { return "window"; }

 private:
  const bridge::CommandTable<HostCall>& table() const override;
};

}  // namespace kq::commands
