// The "webview" command family: lists the application's web views and queries or controls one.
#pragma once

#include <string_view>

#include "bridge/command_family.hpp"
#include "commands/host.hpp"

namespace kq::commands {

class WebviewFamily final : public bridge::CommandFamily {
 public:
  explicit WebviewFamily(Host& host) : host_(host) {}

  std::string_view name() const override { return "webview"; }
  bool has_command(std::string_view command) const override;
  // Answers on the calling thread; web view work waits for the main thread.
  void invoke(bridge::Invocation call) override;

 private:
  Host& host_;
};

}  // namespace kq::commands
