#include "commands/resources/resources_family.hpp"

#include "bridge/arguments.hpp"

namespace kq::commands {

void ResourcesFamily::invoke(bridge::Invocation call) {
  if (call.command != "close") {
    call.resolver.reject("Command " + call.command + " not found");
    return;
  }
  std::uint32_t rid = 0;
  try {
    rid = bridge::Args(call).required<std::uint32_t>("rid");
  } catch (const bridge::ArgError& e) {
    call.resolver.reject(e.what());
    return;
  }
  // The caller's web view first, then its window, then the application.
  auto webview_table = host_.webview_resources(call.caller.webview_label);
  if (webview_table && webview_table->close(rid)) {
    call.resolver.resolve(bridge::InvokeResponse::ok_value(nullptr));
    return;
  }
  auto window_table = host_.window_resources(call.caller.window_label);
  if (window_table && window_table->close(rid)) {
    call.resolver.resolve(bridge::InvokeResponse::ok_value(nullptr));
    return;
  }
  if (host_.app_resources().close(rid)) {
    call.resolver.resolve(bridge::InvokeResponse::ok_value(nullptr));
    return;
  }
  call.resolver.reject(invalid_resource_message(rid));
}

}  // namespace kq::commands
