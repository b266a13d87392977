#include "commands/window/window_family.hpp"

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>

#include "base/os.hpp"
#include "bridge/arguments.hpp"
#include "commands/target.hpp"
#include "commands/window/window_json.hpp"

namespace kq::commands {

namespace json = boost::json;

namespace {

using bridge::command;
using bridge::optional;
using bridge::required;
using W = native::Window;

// A change of the window's state, answered once the window has applied it (and every change asked
// before it): what the page reads next is the new state, on Wayland too, where a compositor's
// answer and the frame that commits it come later.
template <class F>
auto state_change(F act) {
  return [act](HostCall& call, W& w) {
    act(w);
    w.when_state_applied([answer = call.answer_later()] {
      answer.resolve(bridge::InvokeResponse::ok_value(nullptr));
    });
  };
}

// A command this platform cannot carry out. Its arguments are still read and its window resolved,
// so a bad call fails as it would elsewhere.
auto unsupported_on(std::string_view where) {
  return [where](HostCall& call, W&, const auto&...) {
    throw runtime_failure(not_supported_on(call.command(), where));
  };
}
const auto unsupported = unsupported_on(os_facts(kThisOs).display_name);

// A command some platforms cannot carry out: `act(window, arguments...)` asks the window, which
// answers false where it cannot, and the command fails as not supported here.
template <class F>
auto if_supported(F act) {
  return [act](HostCall& call, W& w, const auto&... value) {
    if (!act(w, value...)) throw runtime_failure(not_supported_here(call.command()));
  };
}

// A command that places the window or reads the pointer on the screen. Wayland keeps those
// positions to the compositor: there the command reads its label, resolves its window and fails
// as not supported.
bridge::CommandTable<HostCall>::Row placing(bridge::CommandTable<HostCall>::Row row) {
  const bridge::CommandTable<HostCall>::Row refuse =
      command(row.name, kWindow).answers(unsupported_on("Wayland"));
  row.handler = [handler = std::move(row.handler), refuse = refuse.handler](HostCall& call) {
    return call.host().platform().has_screen_positions() ? handler(call) : refuse(call);
  };
  return row;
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

const bridge::CommandTable<HostCall>& WindowFamily::table() const {
  using Call = HostCall;
  static const bridge::CommandTable<HostCall> table(
      {
          // --- Queries ---
          command("get_all_windows").answers([](Call& call) {
            json::array labels;
            for (const auto& label : call.host().window_labels()) labels.emplace_back(label);
            return labels;
          }),
          command("scale_factor", kWindow).answers([](Call&, W& w) { return w.scale_factor(); }),
          command("inner_position", kWindow).answers([](Call&, W& w) {
            return to_json(w.inner_position());
          }),
          command("outer_position", kWindow).answers([](Call&, W& w) {
            return to_json(w.outer_position());
          }),
          command("inner_size", kWindow).answers([](Call&, W& w) {
            return to_json(w.inner_size());
          }),
          command("outer_size", kWindow).answers([](Call&, W& w) {
            return to_json(w.outer_size());
          }),
          command("is_fullscreen", kWindow).answers([](Call&, W& w) { return w.is_fullscreen(); }),
          command("is_minimized", kWindow).answers([](Call&, W& w) { return w.is_minimized(); }),
          command("is_maximized", kWindow).answers([](Call&, W& w) { return w.is_maximized(); }),
          command("is_focused", kWindow).answers([](Call&, W& w) { return w.is_focused(); }),
          command("is_decorated", kWindow).answers([](Call&, W& w) { return w.is_decorated(); }),
          command("is_resizable", kWindow).answers([](Call&, W& w) { return w.is_resizable(); }),
          command("is_maximizable", kWindow).answers([](Call&, W& w) {
            return w.is_maximizable();
          }),
          command("is_minimizable", kWindow).answers([](Call&, W& w) {
            return w.is_minimizable();
          }),
          command("is_closable", kWindow).answers([](Call&, W& w) { return w.is_closable(); }),
          command("is_visible", kWindow).answers([](Call&, W& w) { return w.is_visible(); }),
          // Windows here are never disabled.
          command("is_enabled", kWindow).answers([](Call&, W&) { return true; }),
          command("is_always_on_top", kWindow).answers([](Call&, W& w) {
            return w.is_always_on_top();
          }),
          command("title", kWindow).answers([](Call&, W& w) { return w.title(); }),
          command("theme", kWindow).answers([](Call&, W& w) { return theme_name(w.is_dark()); }),
          command("current_monitor", kWindow).answers([](Call&, W& w) {
            return to_json(w.current_monitor());
          }),
          // The platform's answers, after the label is resolved (a label naming none still fails).
          command("primary_monitor", kWindow).answers([](Call& call, W&) {
            return to_json(call.host().platform().primary_monitor());
          }),
          command("available_monitors", kWindow).answers([](Call& call, W&) {
            return monitor_list(call.host().platform().monitors());
          }),
          command("monitor_from_point", kWindow, required<double>("x"), required<double>("y"))
              .answers([](Call& call, W&, double x, double y) {
                for (const auto& m : call.host().platform().monitors()) {
                  if (contains(m, x, y)) return to_json(m);
                }
                return json::value(nullptr);
              }),
          placing(command("cursor_position", kWindow).answers([](Call& call, W&) {
            const auto at = call.host().platform().cursor_position();
            if (!at) throw runtime_failure("failed to get cursor position");
            return cursor_to_json(at->first, at->second);
          })),
          command("internal_toggle_maximize", kWindow)
              .answers(state_change(internal_toggle_maximize)),

          // --- Actions ---
          placing(command("center", kWindow).answers([](Call& call, W& w) {
            center(call.host().platform(), w);
          })),
          command("close", kWindow).answers([](Call&, W& w) { w.close(); }),
          command("destroy", kWindow).answers([](Call&, W& w) { w.destroy(); }),
          command("hide", kWindow).answers([](Call&, W& w) { w.hide(); }),
          command("show", kWindow).answers([](Call&, W& w) { w.present(); }),
          command("maximize", kWindow).answers(state_change([](W& w) { w.maximize(); })),
          command("unmaximize", kWindow).answers(state_change([](W& w) { w.unmaximize(); })),
          command("toggle_maximize", kWindow).answers(state_change([](W& w) {
            w.toggle_maximize();
          })),
          command("minimize", kWindow).answers(state_change([](W& w) { w.minimize(); })),
          command("unminimize", kWindow).answers(state_change([](W& w) { w.unminimize(); })),
          command("set_focus", kWindow).answers([](Call&, W& w) { w.present(); }),
          command("set_resizable", kWindow, required<bool>("value"))
              .answers([](Call&, W& w, bool v) { w.set_resizable(v); }),
          command("set_decorations", kWindow, required<bool>("value"))
              .answers([](Call&, W& w, bool v) { w.set_decorated(v); }),
          command("set_closable", kWindow, required<bool>("value"))
              .answers([](Call&, W& w, bool v) { w.set_closable(v); }),
          command("set_fullscreen", kWindow, required<bool>("value"))
              .answers([](Call&, W& w, bool v) { w.set_fullscreen(v); }),
          command("set_title", kWindow, required<std::string>("value"))
              .answers([](Call&, W& w, const std::string& title) { w.set_title(title); }),
          placing(command("set_position", kWindow, required<PositionArg>("value"))
                      .answers([](Call&, W& w, const PositionArg& v) {
                        w.set_outer_position(v.to_logical(w.scale_factor()));
                      })),
          command("set_size", kWindow, required<SizeArg>("value"))
              .answers([](Call&, W& w, const SizeArg& v) {
                w.set_inner_size(v.to_logical(w.scale_factor()));
              }),
          // Null (or no value) removes the limit.
          command("set_min_size", kWindow, optional<SizeArg>("value"))
              .answers([](Call&, W& w, const std::optional<SizeArg>& size) {
                w.set_min_inner_size(size ? std::optional(size->to_logical(w.scale_factor()))
                                          : std::nullopt);
              }),

          // --- Where the backend can (macOS), "not supported" elsewhere ---
          command("start_dragging", kWindow).answers(if_supported([](W& w) {
            return w.start_dragging();
          })),
          command("set_maximizable", kWindow, required<bool>("value"))
              .answers(if_supported([](W& w, bool v) { return w.set_maximizable(v); })),
          command("set_minimizable", kWindow, required<bool>("value"))
              .answers(if_supported([](W& w, bool v) { return w.set_minimizable(v); })),
          command("set_always_on_top", kWindow, required<bool>("value"))
              .answers(if_supported([](W& w, bool v) { return w.set_always_on_top(v); })),
          command("set_cursor_visible", kWindow, required<bool>("value"))
              .answers(if_supported([](W& w, bool v) { return w.set_cursor_visible(v); })),
          command("set_cursor_grab", kWindow, required<bool>("value"))
              .answers(if_supported([](W& w, bool v) { return w.set_cursor_grab(v); })),
          command("set_visible_on_all_workspaces", kWindow, required<bool>("value"))
              .answers(
                  if_supported([](W& w, bool v) { return w.set_visible_on_all_workspaces(v); })),
          command("set_content_protected", kWindow, required<bool>("value"))
              .answers(if_supported([](W& w, bool v) { return w.set_content_protected(v); })),
          command("request_user_attention", kWindow, optional<native::Attention>("value"))
              .answers(if_supported([](W& w, const std::optional<native::Attention>& v) {
                return w.request_user_attention(v);
              })),
          // Null clears the bar, as a state with neither status nor progress does.
          command("set_progress_bar", kWindow, optional<native::ProgressState>("value"))
              .answers(if_supported([](W& w, const std::optional<native::ProgressState>& v) {
                return w.set_progress(native::tile_progress(v.value_or(native::ProgressState{})));
              })),
          command("set_badge_count", kWindow, optional<std::int64_t>("value"))
              .answers(if_supported([](W& w, const std::optional<std::int64_t>& v) {
                return w.set_badge(native::badge_for_count(v));
              })),
          command("set_badge_label", kWindow, optional<std::string>("value"))
              .answers(if_supported([](W& w, const std::optional<std::string>& v) {
                return w.set_badge(native::badge_for_label(v));
              })),

          // --- Not available with GTK 4, nor offered by the macOS backend ---
          command("set_shadow", kWindow, required<bool>("value")).answers(unsupported),
          command("set_always_on_bottom", kWindow, required<bool>("value")).answers(unsupported),
          command("set_simple_fullscreen", kWindow, required<bool>("value")).answers(unsupported),
          command("set_skip_taskbar", kWindow, required<bool>("value")).answers(unsupported),
          command("set_ignore_cursor_events", kWindow, required<bool>("value"))
              .answers(unsupported),
          command("set_enabled", kWindow, required<bool>("value")).answers(unsupported),
          command("set_focusable", kWindow, required<bool>("value")).answers(unsupported),
          command("set_max_size", kWindow).answers(unsupported),
          command("set_size_constraints", kWindow).answers(unsupported),
          command("set_cursor_position", kWindow).answers(unsupported),
          command("set_cursor_icon", kWindow).answers(unsupported),
          command("set_theme", kWindow).answers(unsupported),
          command("set_background_color", kWindow).answers(unsupported),
          command("set_effects", kWindow).answers(unsupported),
          command("set_icon", kWindow).answers(unsupported),
          command("set_title_bar_style", kWindow).answers(unsupported),
          command("start_resize_dragging", kWindow).answers(unsupported),
          // Windows come with their web view from the application's configuration only.
          command("create", bridge::required_value("options"))
              .answers([](Call&, const json::value&) -> json::value {
                throw runtime_failure(not_supported_here("create"));
              }),

          // --- Not offered by this build ---
          {"activity_name", nullptr},
          {"scene_identifier", nullptr},
          {"set_overlay_icon", nullptr},
      },
      bridge::Thread::Main);
  return table;
}

}  // namespace kq::commands
