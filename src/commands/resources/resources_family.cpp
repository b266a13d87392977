#include "commands/resources/resources_family.hpp"

#include "bridge/arguments.hpp"

namespace kq::commands {

namespace {

void close(HostCall& call, std::uint32_t rid) {
  Host& host = call.host();
  // The caller's web view first, then its window, then the application.
  auto webview_table = host.webview_resources(call.caller().webview_label);
  if (webview_table && webview_table->close(rid)) return;
  auto window_table = host.window_resources(call.caller().window_label);
  if (window_table && window_table->close(rid)) return;
  if (host.app_resources().close(rid)) return;
  throw Failure(invalid_resource_message(rid));
}

}  // namespace

const bridge::CommandTable<HostCall>& ResourcesFamily::table() const {
  static const bridge::CommandTable<HostCall> table(
      {
          bridge::command("close", bridge::required<std::uint32_t>("rid")).answers(close),
      },
      bridge::Thread::Any);
  return table;
}

}  // namespace kq::commands
