#include "commands/window/window_family.hpp"

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>

#include "base/os.hpp"
#include "bridge/arguments.hpp"
#include "commands/native_call.hpp"
#include "commands/window/window_json.hpp"

namespace kq::commands {

namespace json = boost::json;

constexpr NativeCall<native::Window>::Kind kWindowCall{&bridge::CallerWebview::window_label,
                                                       &Host::window, "window not found"};

// One call being answered: its arguments and the window its "label" names.
class WindowCall : public NativeCall<native::Window> {
 public:
  WindowCall(Host& host, bridge::Invocation& invocation)
      : NativeCall(host, invocation, kWindowCall) {}

  native::Window& window() { return target(); }
};

namespace {

using Call = WindowCall;
using Handler = bridge::CommandTable<Call>::Handler;

// A change of the window's state, answered once the window has applied it (and every change asked
// before it): what the page reads next is the new state, on Wayland too, where a compositor's
// answer and the frame that commits it come later.
template <class F>
Handler state_change(F act) {
  return [act](Call& call) -> json::value {
    native::Window& w = call.window();
    act(w);
    w.when_state_applied([answer = call.answer_later()] {
      answer.resolve(bridge::InvokeResponse::ok_value(nullptr));
    });
    return nullptr;
  };
}

// A query of the platform, after the window the label names is resolved (a label naming none
// still fails).
template <class F>
Handler on_platform(F read) {
  return [read](Call& call) -> json::value {
    call.window();
    return read(call.host().platform());
  };
}

// An action taking "value" of type T after "label".
template <class T, class F>
Handler setter(F act) {
  return [act](Call& call) {
    call.label();
    const T value = call.args().required<T>("value");
    act(call.window(), value);
    return json::value(nullptr);
  };
}

// A command this platform cannot carry out. Its arguments are still read and its window resolved,
// so a bad call fails as it would elsewhere.
Handler unsupported(bool bool_value = false,
                    std::string_view where = os_facts(kThisOs).display_name) {
  return [bool_value, where](Call& call) -> json::value {
    call.label();
    if (bool_value) call.args().required<bool>("value");
    call.window();
    throw runtime_failure(not_supported_on(call.command(), where));
  };
}

// A command some platforms cannot carry out: `decode` reads its arguments after "label", then
// `act(window, arguments)` asks the window, which answers false where it cannot, and the command
// fails as not supported here.
template <class Decode, class F>
Handler if_supported(Decode decode, F act) {
  return [decode, act](Call& call) {
    call.label();
    auto value = decode(call.args());
    if (!act(call.window(), value)) throw runtime_failure(not_supported_here(call.command()));
    return json::value(nullptr);
  };
}

// The same without arguments of its own.
template <class F>
Handler if_supported(F act) {
  return if_supported([](const bridge::Args&) { return true; },
                      [act](native::Window& w, bool) { return act(w); });
}

// The same taking a required "value" of type T, or an optional one.
template <class T, class F>
Handler if_supported_with(F act) {
  return if_supported([](const bridge::Args& a) { return a.required<T>("value"); }, act);
}
template <class T, class F>
Handler if_supported_with_optional(F act) {
  return if_supported([](const bridge::Args& a) { return a.optional<T>("value"); }, act);
}

// A command that places the window or reads the pointer on the screen. Wayland keeps those
// positions to the compositor: there the command is not supported.
Handler placing(Handler handler) {
  return [handler = std::move(handler), refuse = unsupported(false, "Wayland")](Call& call) {
    return call.host().platform().has_screen_positions() ? handler(call) : refuse(call);
  };
}

json::value monitor_list(const std::vector<native::Monitor>& monitors) {
  json::array out;
  for (const auto& m : monitors) out.push_back(to_json(m));
  return out;
}

bool contains(const native::Monitor& m, double x, double y) {
  const double left = m.position.x, top = m.position.y;
  return x >= left && x < left + m.size.width && y >= top && y < top + m.size.height;
}

void internal_toggle_maximize(native::Window& w) {
  // The title bar's double click: only a resizable window changes.
  if (!w.is_resizable()) return;
  if (w.is_maximized()) {
    w.unmaximize();
  } else if (w.is_maximizable()) {
    w.maximize();
  }
}

void center(native::Platform& platform, native::Window& w) {
  std::optional<native::Monitor> monitor = w.current_monitor();
  if (!monitor) monitor = platform.primary_monitor();
  if (!monitor) throw runtime_failure("failed to get monitor");
  const double scale = w.scale_factor() > 0 ? w.scale_factor() : 1;
  const native::PhysicalSize inner = w.inner_size();
  w.set_outer_position(native::centered_position(
      *monitor, {inner.width / scale, inner.height / scale}, native::SizeConstraints{}));
}

}  // namespace

WindowFamily::WindowFamily(Host& host) : host_(host) {}

WindowCall WindowFamily::make_call(bridge::Invocation& invocation) {
  return WindowCall(host_, invocation);
}

const bridge::CommandTable<WindowCall>& WindowFamily::table() const {
  using W = native::Window;
  static const bridge::CommandTable<WindowCall> table({
      // --- Queries ---
      {"get_all_windows",
       [](Call& call) -> json::value {
         json::array labels;
         for (const auto& label : call.host().window_labels()) labels.emplace_back(label);
         return labels;
       }},
      {"scale_factor", target_query<Call>([](W& w) { return w.scale_factor(); })},
      {"inner_position", target_query<Call>([](W& w) { return to_json(w.inner_position()); })},
      {"outer_position", target_query<Call>([](W& w) { return to_json(w.outer_position()); })},
      {"inner_size", target_query<Call>([](W& w) { return to_json(w.inner_size()); })},
      {"outer_size", target_query<Call>([](W& w) { return to_json(w.outer_size()); })},
      {"is_fullscreen", target_query<Call>([](W& w) { return w.is_fullscreen(); })},
      {"is_minimized", target_query<Call>([](W& w) { return w.is_minimized(); })},
      {"is_maximized", target_query<Call>([](W& w) { return w.is_maximized(); })},
      {"is_focused", target_query<Call>([](W& w) { return w.is_focused(); })},
      {"is_decorated", target_query<Call>([](W& w) { return w.is_decorated(); })},
      {"is_resizable", target_query<Call>([](W& w) { return w.is_resizable(); })},
      {"is_maximizable", target_query<Call>([](W& w) { return w.is_maximizable(); })},
      {"is_minimizable", target_query<Call>([](W& w) { return w.is_minimizable(); })},
      {"is_closable", target_query<Call>([](W& w) { return w.is_closable(); })},
      {"is_visible", target_query<Call>([](W& w) { return w.is_visible(); })},
      // Windows here are never disabled.
      {"is_enabled", target_query<Call>([](W&) { return true; })},
      {"is_always_on_top", target_query<Call>([](W& w) { return w.is_always_on_top(); })},
      {"title", target_query<Call>([](W& w) { return w.title(); })},
      {"theme", target_query<Call>([](W& w) { return theme_name(w.is_dark()); })},
      {"current_monitor", target_query<Call>([](W& w) { return to_json(w.current_monitor()); })},
      {"primary_monitor",
       on_platform([](native::Platform& p) { return to_json(p.primary_monitor()); })},
      {"available_monitors",
       on_platform([](native::Platform& p) { return monitor_list(p.monitors()); })},
      {"monitor_from_point",
       [](Call& call) {
         call.label();
         const double x = call.args().required<double>("x");
         const double y = call.args().required<double>("y");
         call.window();
         for (const auto& m : call.host().platform().monitors()) {
           if (contains(m, x, y)) return to_json(m);
         }
         return json::value(nullptr);
       }},
      {"cursor_position", placing(on_platform([](native::Platform& p) {
         const auto at = p.cursor_position();
         if (!at) throw runtime_failure("failed to get cursor position");
         return cursor_to_json(at->first, at->second);
       }))},
      {"internal_toggle_maximize", state_change(internal_toggle_maximize)},

      // --- Actions ---
      {"center", placing([](Call& call) -> json::value {
         center(call.host().platform(), call.window());
         return nullptr;
       })},
      {"close", target_action<Call>([](W& w) { w.close(); })},
      {"destroy", target_action<Call>([](W& w) { w.destroy(); })},
      {"hide", target_action<Call>([](W& w) { w.hide(); })},
      {"show", target_action<Call>([](W& w) { w.present(); })},
      {"maximize", state_change([](W& w) { w.maximize(); })},
      {"unmaximize", state_change([](W& w) { w.unmaximize(); })},
      {"toggle_maximize", state_change([](W& w) { w.toggle_maximize(); })},
      {"minimize", state_change([](W& w) { w.minimize(); })},
      {"unminimize", state_change([](W& w) { w.unminimize(); })},
      {"set_focus", target_action<Call>([](W& w) { w.present(); })},
      {"set_resizable", setter<bool>([](W& w, bool v) { w.set_resizable(v); })},
      {"set_decorations", setter<bool>([](W& w, bool v) { w.set_decorated(v); })},
      {"set_closable", setter<bool>([](W& w, bool v) { w.set_closable(v); })},
      {"set_fullscreen", setter<bool>([](W& w, bool v) { w.set_fullscreen(v); })},
      {"set_title", setter<std::string>([](W& w, const std::string& v) { w.set_title(v); })},
      {"set_position", placing(setter<PositionArg>([](W& w, const PositionArg& v) {
         w.set_outer_position(v.to_logical(w.scale_factor()));
       }))},
      {"set_size", setter<SizeArg>([](W& w, const SizeArg& v) {
         w.set_inner_size(v.to_logical(w.scale_factor()));
       })},
      {"set_min_size",
       [](Call& call) {
         // Null (or no value) removes the limit.
         call.label();
         const std::optional<SizeArg> size = call.args().optional<SizeArg>("value");
         W& w = call.window();
         w.set_min_inner_size(size ? std::optional(size->to_logical(w.scale_factor()))
                                   : std::nullopt);
         return json::value(nullptr);
       }},

      // --- Where the backend can (macOS), "not supported" elsewhere ---
      {"start_dragging", if_supported([](W& w) { return w.start_dragging(); })},
      {"set_maximizable",
       if_supported_with<bool>([](W& w, bool v) { return w.set_maximizable(v); })},
      {"set_minimizable",
       if_supported_with<bool>([](W& w, bool v) { return w.set_minimizable(v); })},
      {"set_always_on_top",
       if_supported_with<bool>([](W& w, bool v) { return w.set_always_on_top(v); })},
      {"set_cursor_visible",
       if_supported_with<bool>([](W& w, bool v) { return w.set_cursor_visible(v); })},
      {"set_cursor_grab",
       if_supported_with<bool>([](W& w, bool v) { return w.set_cursor_grab(v); })},
      {"set_visible_on_all_workspaces",
       if_supported_with<bool>([](W& w, bool v) { return w.set_visible_on_all_workspaces(v); })},
      {"set_content_protected",
       if_supported_with<bool>([](W& w, bool v) { return w.set_content_protected(v); })},
      {"request_user_attention", if_supported_with_optional<native::Attention>(
                                     [](W& w, const std::optional<native::Attention>& v) {
                                       return w.request_user_attention(v);
                                     })},
      // Null clears the bar, as a state with neither status nor progress does.
      {"set_progress_bar", if_supported_with_optional<native::ProgressState>(
                               [](W& w, const std::optional<native::ProgressState>& v) {
                                 return w.set_progress(native::tile_progress(v.value_or(
                                     native::ProgressState{})));
                               })},
      {"set_badge_count", if_supported_with_optional<std::int64_t>(
                              [](W& w, const std::optional<std::int64_t>& v) {
                                return w.set_badge(native::badge_for_count(v));
                              })},
      {"set_badge_label", if_supported_with_optional<std::string>(
                              [](W& w, const std::optional<std::string>& v) {
                                return w.set_badge(native::badge_for_label(v));
                              })},

      // --- Not available with GTK 4, nor offered by the macOS backend ---
      {"set_shadow", unsupported(true)},
      {"set_always_on_bottom", unsupported(true)},
      {"set_simple_fullscreen", unsupported(true)},
      {"set_skip_taskbar", unsupported(true)},
      {"set_ignore_cursor_events", unsupported(true)},
      {"set_enabled", unsupported(true)},
      {"set_focusable", unsupported(true)},
      {"set_max_size", unsupported()},
      {"set_size_constraints", unsupported()},
      {"set_cursor_position", unsupported()},
      {"set_cursor_icon", unsupported()},
      {"set_theme", unsupported()},
      {"set_background_color", unsupported()},
      {"set_effects", unsupported()},
      {"set_icon", unsupported()},
      {"set_title_bar_style", unsupported()},
      {"start_resize_dragging", unsupported()},
      // Windows come with their web view from the application's configuration only.
      {"create",
       [](Call& call) -> json::value {
         call.args().required_value("options");
         throw runtime_failure(not_supported_here("create"));
       }},

      // --- Not offered by this build ---
      {"activity_name", nullptr},
      {"scene_identifier", nullptr},
      {"set_overlay_icon", nullptr},
  }, bridge::Thread::Main);
  return table;
}

}  // namespace kq::commands

template class kq::bridge::TableFamily<kq::commands::WindowCall>;
