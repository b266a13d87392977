// The "webview" command family: lists the application's web views and queries or controls one.
#pragma once

#include <string_view>

#include "bridge/command_table.hpp"
#include "commands/host.hpp"

namespace kq::commands {

class WebviewCall;

// Its commands run on the main thread (Thread::Main).
class WebviewFamily final : public bridge::TableFamily<WebviewCall> {
 public:
  explicit WebviewFamily(Host& host);

  std::string_view name() const override { return "webview"; }

 private:
  const bridge::CommandTable<WebviewCall>& table() const override;
  WebviewCall make_call(bridge::Invocation& invocation) override;

  Host& host_;
};

}  // namespace kq::commands

// Instantiated where the call type is complete.
extern template class kq::bridge::TableFamily<kq::commands::WebviewCall>;
