// The window, webview and app commands that the program's capability leaves out, run in a real
// window: the probe grants them to "ungranted_..." scenarios. Each command has its rows in one of
// the scenarios; where a granted query or the page can see a call's effect, the effect is waited
// for.
//
// The X server of the tests runs no window manager, so requests that only a window manager
// carries out (maximizing, minimizing, full screen, focus) change nothing here: for those the
// command's answer is all that is checked.
#include <string>
#include <vector>

#include "probe.hpp"

namespace kq::probe {
namespace {

// Script prelude: `inv(command, payload)` invokes "plugin:<command>".
constexpr const char* kInvoke = R"(
  const inv = (cmd, payload = {}) => window.__ORVANE_INTERNALS__.invoke('plugin:' + cmd, payload);
)";

// One call and, when `effect` is set, a page expression that reaches `shows` once the call took
// effect.
struct Step {
  std::string command;  // "<family>|<command>"
  std::string payload;  // a script object literal
  std::string answer;   // {"ok": value} or {"err": message}
  std::string effect = {};
  std::string shows = {};
};

Step done(std::string command, std::string payload = "{}", std::string effect = {},
          std::string shows = {}) {
  return {std::move(command), std::move(payload), R"({"ok":null})", std::move(effect),
          std::move(shows)};
}

Step refused(std::string command, std::string payload, std::string message) {
  return {std::move(command), std::move(payload), R"({"err":")" + message + R"("})"};
}

// A command this platform cannot carry out.
Step unsupported(const std::string& command, std::string payload = "{}") {
  const std::string name = command.substr(command.find('|') + 1);
  return refused(command, std::move(payload),
                 "runtime error: " + name + " is not supported on Linux");
}

std::string text(const boost::json::value& v) {
  return boost::json::serialize(v);
}

void run(Probe& probe, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    const std::string what = step.command + " " + step.payload;
    const auto answer =
        probe.eval(std::string(kInvoke) + "try { return {ok: await inv('" + step.command + "', " +
                   step.payload + ")}; } catch (e) { return {err: e}; }");
    const bool answered = answer == boost::json::parse(step.answer);
    probe.check(answered,
                what + (answered ? "" : ": got " + text(answer) + ", expected " + step.answer));
    if (step.effect.empty()) continue;
    const auto expected = boost::json::parse(step.shows);
    boost::json::value seen;
    const bool shown = probe.wait_until([&] {
      seen = probe.eval(std::string(kInvoke) + "return " + step.effect + ";");
      return seen == expected;
    });
    probe.check(shown, what + " shows in " + step.effect +
                           (shown ? "" : ": got " + text(seen) + ", expected " + step.shows));
  }
}

// Closes the main window through `command`, sent from the page without waiting for anything
// (the page goes with the window, and with it the answer), and checks that the window is gone.
void close_with(Probe& probe, const std::string& command) {
  probe.on_main([&] {
    if (auto view = probe.host().webview("main"))
      view->evaluate_script("window.__ORVANE_INTERNALS__.invoke('plugin:" + command + "', {});",
                            nullptr);
  });
  probe.check(probe.wait_until([&] { return probe.host().window("main") == nullptr; }),
              command + " takes the main window away");
}

}  // namespace

KQ_SCENARIO(ungranted_window) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  run(probe,
      {
          done("window|set_title", "{value: 'Probe title'}", "inv('window|title')",
               R"("Probe title")"),
          done("window|set_resizable", "{value: false}", "inv('window|is_resizable')", "false"),
          done("window|set_resizable", "{value: true}", "inv('window|is_resizable')", "true"),
          done("window|set_decorations", "{value: false}", "inv('window|is_decorated')", "false"),
          done("window|set_decorations", "{value: true}", "inv('window|is_decorated')", "true"),
          done("window|set_closable", "{value: false}", "inv('window|is_closable')", "false"),
          done("window|set_closable", "{value: true}", "inv('window|is_closable')", "true"),
          done("window|set_size", "{value: {Logical: {width: 1000, height: 650}}}",
               "inv('window|inner_size')", R"({"width":1000,"height":650})"),
          done("window|set_size", "{value: {Physical: {width: 1050, height: 700}}}",
               "inv('window|inner_size')", R"({"width":1050,"height":700})"),
          // A minimum above the current size makes the window grow to it; a smaller size is then
          // held at the minimum.
          done("window|set_min_size", "{value: {Logical: {width: 1100, height: 750}}}",
               "inv('window|inner_size')", R"({"width":1100,"height":750})"),
          done("window|set_min_size", "{value: {Physical: {width: 1000, height: 680}}}"),
          done("window|set_size", "{value: {Logical: {width: 900, height: 600}}}",
               "inv('window|inner_size')", R"({"width":1000,"height":680})"),
          // Without a minimum, not even the configured one, the window can be made smaller.
          done("window|set_min_size", "{value: null}"),
          done("window|set_size", "{value: {Logical: {width: 800, height: 500}}}",
               "inv('window|inner_size')", R"({"width":800,"height":500})"),
          done("window|hide", "{}", "inv('window|is_visible')", "false"),
          done("window|show", "{}", "inv('window|is_visible')", "true"),
          // Window-manager requests (see the top of this file).
          done("window|maximize"),
          done("window|unmaximize"),
          done("window|toggle_maximize"),
          done("window|toggle_maximize"),
          done("window|minimize"),
          done("window|unminimize"),
          done("window|set_focus"),
          done("window|set_fullscreen", "{value: true}"),
          done("window|set_fullscreen", "{value: false}"),

          unsupported("window|start_dragging"),
          unsupported("window|set_maximizable", "{value: false}"),
          unsupported("window|set_minimizable", "{value: false}"),
          unsupported("window|set_shadow", "{value: false}"),
          unsupported("window|set_always_on_top", "{value: true}"),
          unsupported("window|set_always_on_bottom", "{value: true}"),
          unsupported("window|set_simple_fullscreen", "{value: true}"),
          unsupported("window|set_skip_taskbar", "{value: true}"),
          unsupported("window|set_cursor_visible", "{value: false}"),
          unsupported("window|set_cursor_grab", "{value: true}"),
          unsupported("window|set_ignore_cursor_events", "{value: true}"),
          unsupported("window|set_visible_on_all_workspaces", "{value: true}"),
          unsupported("window|set_content_protected", "{value: true}"),
          unsupported("window|set_enabled", "{value: false}"),
          unsupported("window|set_focusable", "{value: false}"),
          unsupported("window|set_max_size", "{value: {Logical: {width: 1300, height: 900}}}"),
          unsupported("window|set_size_constraints", "{value: {minWidth: 400, maxWidth: 1300}}"),
          unsupported("window|set_cursor_position", "{value: {Logical: {x: 10, y: 10}}}"),
          unsupported("window|set_cursor_icon", "{value: 'crosshair'}"),
          unsupported("window|set_theme", "{value: 'dark'}"),
          unsupported("window|set_background_color", "{value: [255, 0, 0, 255]}"),
          unsupported("window|set_effects", "{value: null}"),
          unsupported("window|set_icon", "{value: {rgba: [0, 0, 0, 255], width: 1, height: 1}}"),
          unsupported("window|set_progress_bar", "{value: {status: 'normal', progress: 50}}"),
          unsupported("window|set_badge_count", "{value: 3}"),
          unsupported("window|set_badge_label", "{value: 'new'}"),
          unsupported("window|set_title_bar_style", "{value: 'Overlay'}"),
          unsupported("window|request_user_attention", "{value: {type: 'Critical'}}"),
          unsupported("window|start_resize_dragging", "{value: 'East'}"),
          unsupported("window|create", "{options: {label: 'second'}}"),
          refused("window|set_overlay_icon", "{}", "Command set_overlay_icon not found"),
      });
  if (probe.screen_positions()) {
    run(probe,
        {
            done("window|set_position", "{value: {Logical: {x: 120, y: 80}}}",
                 "inv('window|outer_position')", R"({"x":120,"y":80})"),
            done("window|set_position", "{value: {Physical: {x: 130, y: 90}}}",
                 "inv('window|outer_position')", R"({"x":130,"y":90})"),
            // Centred on the 1600 by 1000 screen by the content area's size, 800 by 500.
            done("window|center", "{}", "inv('window|outer_position')", R"({"x":400,"y":250})"),
        });
  } else {
    // The compositor places windows and keeps the pointer's place to itself.
    const std::string not_on_wayland = " is not supported on Wayland";
    run(probe, {
                   refused("window|set_position", "{value: {Logical: {x: 120, y: 80}}}",
                           "runtime error: set_position" + not_on_wayland),
                   refused("window|center", "{}", "runtime error: center" + not_on_wayland),
                   refused("window|cursor_position", "{}",
                           "runtime error: cursor_position" + not_on_wayland),
               });
  }
  close_with(probe, "window|close");
}

KQ_SCENARIO(ungranted_webview) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  run(probe,
      {
          // A hidden web view is a hidden document to its page.
          done("webview|webview_hide", "{}", "document.visibilityState", R"("hidden")"),
          done("webview|webview_show", "{}", "document.visibilityState", R"("visible")"),
          // The 1200 pixels wide view shows 800 CSS pixels at 1.5 times.
          done("webview|set_webview_zoom", "{value: 1.5}", "window.innerWidth", "800"),
          done("webview|set_webview_zoom", "{value: 1}", "window.innerWidth", "1200"),
          done("webview|set_webview_focus"),
          // `print` is not called: it opens the modal print dialog and answers only once someone
          // closes it.

          refused("webview|reparent", "{window: 'main'}",
                  "cannot reparent when using a WebviewWindow"),
          refused("webview|reparent", "{window: 'nope'}", "window not found"),
          refused("webview|create_webview", "{}", "create_webview is not available in this build"),
          unsupported("webview|create_webview_window", "{options: {label: 'second'}}"),
          unsupported("webview|webview_close"),
          done("webview|clear_all_browsing_data"),
          unsupported("webview|set_webview_position", "{value: {Logical: {x: 10, y: 10}}}"),
          unsupported("webview|set_webview_size", "{value: {Logical: {width: 300, height: 200}}}"),
          unsupported("webview|set_webview_background_color", "{value: [0, 0, 0, 0]}"),
          unsupported("webview|set_webview_auto_resize", "{value: true}"),
      });
  close_with(probe, "window|destroy");
}

KQ_SCENARIO(ungranted_app) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  run(probe, {
                 done("app|app_hide", "{}", "inv('window|is_visible')", "false"),
                 done("app|app_show", "{}", "inv('window|is_visible')", "true"),
                 refused("app|set_app_theme", "{theme: 'dark'}",
                         "runtime error: setting the application theme is not supported on Linux"),
                 refused("app|set_dock_visibility", "{visible: false}",
                         "runtime error: the dock is not supported on Linux"),
                 refused("app|fetch_data_store_identifiers", "{}",
                         "runtime error: listing web view data stores is not supported on Linux"),
                 refused("app|remove_data_store", "{uuid: new Array(16).fill(7)}",
                         "runtime error: removing a web view data store is not supported on Linux"),
             });

  // The default window icon comes back as an image of the page with the icon's size.
  const auto& icon = probe.host().context().default_window_icon;
  const auto size = probe.eval(std::string(kInvoke) + R"(
    const rid = await inv('app|default_window_icon');
    return rid === null ? null : await inv('image|size', {rid});)");
  const std::string expected = icon ? R"({"width":)" + std::to_string(icon->width) +
                                          R"(,"height":)" + std::to_string(icon->height) + "}"
                                    : "null";
  probe.check(size == boost::json::parse(expected),
              "default_window_icon: " + text(size) + ", expected " + expected);
  probe.on_main([&] { probe.host().window("main")->close(); });
}

}  // namespace kq::probe

namespace kq::probe {

// A main-thread command called from the page with a small payload (run where it arrives) and a
// large one (read in a task, then run on the main thread), and from a task while the main thread
// is held: the task's dispatch returns at once, and the command runs and answers on the main
// thread once it is free.
// Display-independent: the page bridge, its access check and the commands' answers are page
// script and the program's own code, reached through WebKit's URI scheme and script-message
// handlers.
KQ_SCENARIO(ungranted_main_thread_command_from_the_page_and_from_a_task,
            .display_independent = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const auto answers = probe.eval(std::string(kInvoke) + R"(
    const small = await inv('window|set_title', {value: 'Small'});
    const afterSmall = await inv('window|title');
    const large = await inv('window|set_title', {value: 'Large', padding: 'x'.repeat(40000)});
    const afterLarge = await inv('window|title');
    const fromTask = await inv('probe|main_from_task', {title: 'From a task'});
    const afterTask = await inv('window|title');
    return {small, afterSmall, large, afterLarge, fromTask, afterTask};)");
  const auto expected = boost::json::parse(R"({
    "small": null, "afterSmall": "Small", "large": null, "afterLarge": "Large",
    "fromTask": {"dispatchReturnedWhileMainWasHeld": true, "answeredOnMain": true, "answer": null},
    "afterTask": "From a task"})");
  probe.check(answers == expected, "answers: " + boost::json::serialize(answers));
}

}  // namespace kq::probe
