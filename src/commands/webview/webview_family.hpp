// The "webview" command family: lists the application's web views and queries or controls one.
#pragma once

#include <string_view>

#include "bridge/command_table.hpp"
#include "commands/host.hpp"

namespace kq::commands {

// Its commands run on the main thread (Thread::Main).
class WebviewFamily final : public HostFamily {
 public:
  explicit WebviewFamily(Host& host) : HostFamily(host) {}

  std::string_view name() const override { return "webview"; }

 private:
  const bridge::CommandTable<HostCall>& table() const override;
};

}  // namespace kq::commands
