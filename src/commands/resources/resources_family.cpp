/*
 * Releases a resource by id, trying the caller's own tables from the narrowest to the widest and
 * failing if none of them holds it.
 */
#include "commands/resources/resources_family.hpp"

#include "bridge/arguments.hpp"

namespace kq::commands {

namespace {

boost::json::value close(HostCall& call) {
  const auto rid = call.args().required<std::uint32_t>("rid");
  Host& host = call.host();
  // The caller's web view first, then its window, then the application.
  auto webview_table = host.webview_resources(call.caller().webview_label);
  // The first table holding the id ends the search. Ids are unique only within one table, so the
  // order decides which object goes if two tables use the same number.
  if (webview_table && webview_table->close(rid)) return nullptr;
  auto window_table = host.window_resources(call.caller().window_label);
  if (window_table && window_table->close(rid)) return nullptr;
  if (host.app_resources().close(rid)) return nullptr;
  throw Failure(invalid_resource_message(rid));
}

}  // namespace

const bridge::CommandTable<HostCall>& ResourcesFamily::table() const {
  // Built on first use and shared by all instances; `close` reaches its host through the call, so
  // the row needs no object.
  static const bridge::CommandTable<HostCall> table = {
      {"close", close, bridge::Thread::Any},
  };
  return table;
}

}  // namespace kq::commands
