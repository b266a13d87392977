// The "window" command family: queries and actions on the application's native windows.
#pragma once

#include <string_view>

#include "bridge/command_table.hpp"
#include "commands/host.hpp"

namespace kq::commands {

class WindowCall;

// Its commands run on the main thread (Thread::Main).
class WindowFamily final : public bridge::TableFamily<WindowCall> {
 public:
  explicit WindowFamily(Host& host);

  std::string_view name() const override { return "window"; }

 private:
  const bridge::CommandTable<WindowCall>& table() const override;
  WindowCall make_call(bridge::Invocation& invocation) override;

  Host& host_;
};

}  // namespace kq::commands

// Instantiated where the call type is complete.
extern template class kq::bridge::TableFamily<kq::commands::WindowCall>;
