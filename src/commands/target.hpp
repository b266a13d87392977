// The native object a command acts on, declared among its row's arguments: the window or the web
// view that the "label" argument names; absent, null or empty names the caller's own. The label is
// decoded in its declared place (first); the object is looked up once every argument has been
// decoded, so that a bad argument is reported before a label that names nothing. Such commands
// run on the main thread (Thread::Main), which owns the native objects.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/failure.hpp"
#include "bridge/command_table.hpp"
#include "commands/host.hpp"

namespace kq::commands {

using bridge::runtime_failure;

enum class TargetKind { Window, Webview };

template <TargetKind Kind>
struct Target {
  using Object = std::conditional_t<Kind == TargetKind::Window, native::Window, native::Webview>;

  std::string decode(const bridge::CommandCall& call) const {
    std::string given = call.args().optional<std::string>("label").value_or("");
    if (!given.empty()) return given;
    return Kind == TargetKind::Window ? call.caller().window_label : call.caller().webview_label;
  }

  Object& resolve(HostCall& call, const std::string& label) const {
    std::shared_ptr<Object> found;
    if constexpr (Kind == TargetKind::Window) {
      found = call.host().window(label);
      if (!found) throw Failure("window not found");
    } else {
      found = call.host().webview(label);
      if (!found) throw Failure("webview not found");
    }
    Object& object = *found;
    call.hold(std::move(found));
    return object;
  }
};

inline constexpr Target<TargetKind::Window> kWindow;
inline constexpr Target<TargetKind::Webview> kWebview;

}  // namespace kq::commands
