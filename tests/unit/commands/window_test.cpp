/*
 * Sends commands to a WindowFamily and compares the textual answers, or the state left behind in
 * fake windows, with what is expected. Each test first sets up the fakes, then passes a command, a
 * JSON payload and a caller label through argument decoding and window lookup down to the fake
 * window or platform. Tables of state-changing actions build a fresh host per row, while the other
 * calls share the fixture's host, so its state carries over between them within a test.
 * CapableWindow stands beside the ordinary fake window to show that some commands succeed or are
 * refused depending on the target window.
 */
#include <gtest/gtest.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <functional>
#include <string>
#include <vector>

#include "commands/window/window_family.hpp"
#include "fake_host.hpp"

namespace kq::commands {
namespace {

namespace json = boost::json;

// Answers and most expected texts pass through the matching canonical helpers before they are
// compared. Short literals such as null and the error lines are also compared directly in several
// tests.
std::string answer(const bridge::InvokeResponse& r) {
  return testing::canonical_answer(r);
}
std::string expected(const std::string& text) {
  return testing::canonical_expected(text);
}

// The fields are name, size, position, work area and scale, in physical pixels. The work area
// starts 32 pixels down and is 1408 high, which together make up the full 1440, so a mix-up of
// full size and work area would show in the answers.
const native::Monitor kLeft{"DP-1", {2560, 1440}, {0, 0}, {{0, 32}, {2560, 1408}}, 1};
// This monitor begins at x 2560, exactly where the left one ends, so there is no gap between them
// and the shared edge can be tested. It has no name, which must be answered as a JSON null, and
// its scale of 2 makes physical and logical values differ.
const native::Monitor kRight{std::nullopt, {3840, 2160}, {2560, 0}, {{2560, 0}, {3840, 2100}}, 2};
// Must be kept in step with kLeft by hand: the monitor queries are compared with this text, so a
// changed number in one needs the same change in the other.
constexpr const char* kLeftJson =
    R"({"name":"DP-1","size":{"width":2560,"height":1440},"position":{"x":0,"y":0},)"
    R"("workArea":{"position":{"x":0,"y":32},"size":{"width":2560,"height":1408}},)"
    R"("scaleFactor":1.0})";
constexpr const char* kRightJson =
    R"({"name":null,"size":{"width":3840,"height":2160},"position":{"x":2560,"y":0},)"
    R"("workArea":{"position":{"x":2560,"y":0},"size":{"width":3840,"height":2100}},)"
    R"("scaleFactor":2.0})";

// The window is given values that tell similar queries apart. The outer height exceeds the inner
// one by 92, the current monitor is the right one while the primary one is the left, and
// minimizable is false where resizable, maximizable and closable answer true.
class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    auto& w = host.fake_window();
    w.scale_ = 2;
    w.inner_ = {1920, 1200};
    w.outer_ = {1920, 1292};
    w.monitor_ = kRight;
    w.dark_ = true;
    w.focused_ = false;
    w.minimizable_ = false;
    host.fake_platform().monitors_ = {kLeft, kRight};
  }

  // The payload must be valid JSON, since json::parse throws otherwise. The caller label picks the
  // target window whenever the payload carries no label of its own.
  std::string call(const std::string& command, std::string_view payload = "{}",
                   const std::string& caller = "main") {
    return answer(testing::invoke(family, command, json::parse(payload), caller));
  }

  // The host has to be declared before the family, because members are constructed in this order
  // and the family is initialised from the host.
  testing::FakeHost host;
  WindowFamily family{host};
};

// Shared by several tests below. It has no caller field, so rows are sent from main unless a test
// passes another caller itself.
struct Case {
  std::string command, payload, expected;
};

TEST_F(WindowTest, GrantedCommandsAnswer) {
  // The literals are copied into std::string because the available_monitors row joins them with +,
  // which two character pointers do not support.
  const std::string left = kLeftJson, right = kRightJson;
  // A monitor contains its left and top edges but not its right and bottom ones: x 2560 belongs to
  // the right monitor and 2559.5 still to the left. The point (100, 2160) lies in the left
  // monitor's columns but below its height of 1440, so it hits nothing and gives null rather than
  // an error. Both coordinates are required and must be numbers.
  const std::vector<Case> cases = {
      {"get_all_windows", "{}", R"(["main"])"},
      {"scale_factor", "{}", "2.0"},
      {"inner_position", "{}", R"({"x":200,"y":136})"},
      {"outer_position", "{}", R"({"x":200,"y":90})"},
      {"inner_size", "{}", R"({"width":1920,"height":1200})"},
      {"outer_size", "{}", R"({"width":1920,"height":1292})"},
      {"is_fullscreen", "{}", "false"},
      {"is_minimized", "{}", "false"},
      {"is_maximized", "{}", "false"},
      {"is_focused", "{}", "false"},
      {"is_decorated", "{}", "true"},
      {"is_resizable", "{}", "true"},
      {"is_maximizable", "{}", "true"},
      {"is_minimizable", "{}", "false"},
      {"is_closable", "{}", "true"},
      {"is_visible", "{}", "true"},
      {"is_enabled", "{}", "true"},
      {"is_always_on_top", "{}", "false"},
      {"title", "{}", R"("KarvelQorva")"},
      {"theme", "{}", R"("dark")"},
      {"current_monitor", "{}", right},
      {"primary_monitor", "{}", left},
      {"available_monitors", "{}", "[" + left + "," + right + "]"},
      {"monitor_from_point", R"({"x":2560,"y":0})", right},
      {"monitor_from_point", R"({"x":2559.5,"y":1439})", left},
      {"monitor_from_point", R"({"x":-1,"y":0})", "null"},
      {"monitor_from_point", R"({"x":100,"y":2160})", "null"},
      {"monitor_from_point", R"({"x":1})",
       "error invalid args `y` for command `monitor_from_point`: command monitor_from_point "
       "missing required key y"},
      {"monitor_from_point", R"({"x":"1","y":2})",
       "error invalid args `x` for command `monitor_from_point`: invalid type: string \"1\", "
       "expected f64"},
      {"cursor_position", "{}", R"({"x":10.0,"y":20.0})"},
      {"internal_toggle_maximize", "{}", "null"},
      {"activity_name", "{}", "error Command activity_name not found"},
      {"scene_identifier", "{}", "error Command scene_identifier not found"},
  };
  // The rows share one window, and internal_toggle_maximize really maximizes it, as it is
  // resizable, maximizable and not yet maximized. The is_maximized row expects false and therefore
  // has to stay ahead of it.
  for (const auto& c : cases)
    EXPECT_EQ(call(c.command, c.payload), expected(c.expected)) << c.command << " " << c.payload;
}

TEST_F(WindowTest, LabelNamesTheTargetWindow) {
  host.add_window("other");
  host.fake_window("other").title_ = "Other";
  // Each row holds the payload, the caller and the expected title. An absent, null or empty label
  // falls back to the caller, while a label that is given wins over it: main named from other
  // answers main's title. A label of the wrong type is an argument error, distinct from a string
  // that matches no window.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"{}", "main", R"("KarvelQorva")"},
      {R"({"label":null})", "main", R"("KarvelQorva")"},
      {R"({"label":""})", "main", R"("KarvelQorva")"},
      {R"({"label":"other"})", "main", R"("Other")"},
      {"{}", "other", R"("Other")"},
      {R"({"label":"main"})", "other", R"("KarvelQorva")"},
      {R"({"label":"nope"})", "main", "error window not found"},
      {R"({"label":5})", "main",
       "error invalid args `label` for command `title`: invalid type: integer `5`, expected a "
       "string"},
  };
  for (const auto& [payload, caller, want] : cases)
    EXPECT_EQ(call("title", payload, caller), expected(want)) << payload << " from " << caller;

  EXPECT_EQ(call("get_all_windows"), expected(R"(["main","other"])"));
  // The pointer does not depend on the window, but the label must still name one.
  EXPECT_EQ(call("cursor_position", R"({"label":"nope"})"), "error window not found");
  EXPECT_EQ(call("available_monitors", R"({"label":"nope"})"), "error window not found");
}

// A cursor that cannot be read is an error, but a monitor that cannot be found is a normal answer:
// null for a single monitor and an empty array for the list. Callers can thus tell a failure from
// an absence.
TEST_F(WindowTest, PlatformFailuresAreRuntimeErrors) {
  host.fake_platform().cursor_ = std::nullopt;
  host.fake_platform().monitors_.clear();
  host.fake_window().monitor_ = std::nullopt;
  EXPECT_EQ(call("cursor_position"), "error runtime error: failed to get cursor position");
  EXPECT_EQ(call("primary_monitor"), "null");
  EXPECT_EQ(call("current_monitor"), "null");
  EXPECT_EQ(call("available_monitors"), "[]");
}

// With the platform reporting that the caller is off the main thread, the result must still come
// back to the caller. Both a successful answer and an error are checked, since each has to survive
// the detour unchanged.
TEST_F(WindowTest, WorkOffTheMainThreadIsPostedToIt) {
  auto& platform = host.fake_platform();
  platform.on_main_thread_ = false;
  EXPECT_EQ(call("inner_size"), expected(R"({"width":1920,"height":1200})"));
  EXPECT_EQ(call("title", R"({"label":"nope"})"), "error window not found");
}

TEST_F(WindowTest, InternalToggleMaximizeFollowsTheTitleBarRules) {
  // The rows amount to this rule: a window that is not resizable is left alone; otherwise a
  // maximized one is restored, even if it may not be maximized; otherwise it is maximized only if
  // that is allowed.
  struct Rule {
    bool resizable, maximizable, maximized, maximized_after;
  };
  const std::vector<Rule> rules = {
      {false, true, false, false},                             // not resizable: unchanged
      {false, true, true, true},   {true, true, true, false},  // maximized: restored
      {true, false, true, false},  {true, true, false, true},  // maximized
      {true, false, false, false},                             // may not be maximized: unchanged
  };
  // The same window serves for all rows and the command changes its maximized state, so the three
  // inputs are written again before each call. Without that, a row would start from the result of
  // the previous one.
  for (const auto& r : rules) {
    auto& w = host.fake_window();
    w.resizable_ = r.resizable;
    w.maximizable_ = r.maximizable;
    w.maximized_ = r.maximized;
    EXPECT_EQ(call("internal_toggle_maximize"), "null");
    EXPECT_EQ(w.maximized_, r.maximized_after) << r.resizable << r.maximizable << r.maximized;
  }
}

TEST_F(WindowTest, UngrantedActionsReachTheWindow) {
  using W = testing::FakeWindow;
  // A row has a step that prepares the window and a check on the state afterwards. Preparation is
  // needed where the window would otherwise already satisfy the check, as with show, which must
  // start from a hidden window to prove anything.
  struct Action {
    std::string command, payload;
    std::function<void(W&)> prepare;
    std::function<bool(const W&)> done;
  };
  const auto nothing = [](W&) {};
  // The plain maximize and toggle_maximize rows clear the resizable or maximizable flag first and
  // still expect a maximized window. These flags restrict internal_toggle_maximize only, not the
  // explicit commands. The close row expects one close request and a window that is not destroyed;
  // only destroy ends it outright.
  const std::vector<Action> actions = {
      // Work area 3840 x 2100 from x 2560 at scale 2, window 1920 x 1200: logical (1760, 225).
      {"center", "{}", nothing,
       [](const W& w) {
         // At scale 2 the work area is 1920 by 1050 logical, starting at x 1280, and the window is
         // 960 by 600. The margins are (1920 - 960) / 2 = 480 and (1050 - 600) / 2 = 225, so x is
         // 1280 + 480 = 1760. Multiplying both by 2 gives the physical position.
         return w.outer_pos_ == native::PhysicalPosition{3520, 450};
       }},
      {"close", "{}", nothing, [](const W& w) { return w.close_requests == 1 && !w.destroyed; }},
      {"destroy", "{}", nothing, [](const W& w) { return w.destroyed; }},
      {"hide", "{}", nothing, [](const W& w) { return !w.visible_; }},
      {"show", "{}", [](W& w) { w.visible_ = false; }, [](const W& w) { return w.visible_; }},
      {"maximize", "{}", [](W& w) { w.resizable_ = false; },
       [](const W& w) { return w.maximized_; }},
      {"unmaximize", "{}", [](W& w) { w.maximized_ = true; },
       [](const W& w) { return !w.maximized_; }},
      {"toggle_maximize", "{}", [](W& w) { w.maximizable_ = false; },
       [](const W& w) { return w.maximized_; }},
      {"minimize", "{}", nothing, [](const W& w) { return w.minimized_; }},
      {"unminimize", "{}", [](W& w) { w.minimized_ = true; },
       [](const W& w) { return !w.minimized_; }},
      {"set_focus", "{}", nothing, [](const W& w) { return w.focused_; }},
      {"set_resizable", R"({"value":false})", nothing, [](const W& w) { return !w.resizable_; }},
      {"set_decorations", R"({"value":false})", nothing, [](const W& w) { return !w.decorated_; }},
      {"set_closable", R"({"value":false})", nothing, [](const W& w) { return !w.closable_; }},
      {"set_fullscreen", R"({"value":true})", nothing, [](const W& w) { return w.fullscreen_; }},
      {"set_title", R"({"value":"New"})", nothing, [](const W& w) { return w.title_ == "New"; }},
      {"set_position", R"({"value":{"Physical":{"x":10,"y":-20}}})", nothing,
       [](const W& w) {
         // Physical coordinates are taken as they are, without scaling, and may be negative, as a
         // position can lie above or to the left of the origin.
         return w.outer_pos_ == native::PhysicalPosition{10, -20};
       }},
      {"set_position", R"({"value":{"Logical":{"x":5.5,"y":10}}})", nothing,
       [](const W& w) {
         // Logical values are multiplied by the window's scale of 2: 5.5 becomes 11 and 10 becomes
         // 20. The fraction must survive until after the multiplication; cutting 5.5 to 5 first
         // would give 10.
         return w.outer_pos_ == native::PhysicalPosition{11, 20};
       }},
      {"set_size", R"({"value":{"Logical":{"width":100,"height":50.5}}})", nothing,
       [](const W& w) {
         // The size that is set is the inner one, without the frame. Here 50.5 logical times 2
         // gives 101 physical.
         return w.inner_ == native::PhysicalSize{200, 101};
       }},
      {"set_size", R"({"value":{"Physical":{"width":300,"height":200}}})", nothing,
       [](const W& w) {
         return w.inner_ == native::PhysicalSize{300, 200};
       }},
      {"set_min_size", R"({"value":{"Physical":{"width":400,"height":300}}})", nothing,
       [](const W& w) {
         // The minimum size is held in logical units, unlike the position and inner size, so the
         // conversion goes the other way: 400 by 300 physical divided by 2 is 200 by 150.
         return w.min_size_ == native::LogicalSize{200, 150};
       }},
      {"set_min_size", R"({"value":null})",
       [](W& w) {
         // A limit is put in place first, because null is expected to remove it and an empty limit
         // from the start would prove nothing.
         w.min_size_ = native::LogicalSize{1, 1};
       },
       [](const W& w) { return !w.min_size_; }},
  };
  for (const auto& a : actions) {
    // A new host per row keeps one action's effects, such as a destroyed or hidden window and the
    // request counters, from reaching the next. The fixture's constructor set up only its own
    // host, so the scale, size and monitor that the conversions depend on are repeated here.
    testing::FakeHost fresh;
    auto& w = fresh.fake_window();
    w.scale_ = 2;
    w.inner_ = {1920, 1200};
    w.monitor_ = kRight;
    a.prepare(w);
    WindowFamily f{fresh};
    EXPECT_EQ(answer(testing::invoke(f, a.command, json::parse(a.payload))), "null")
        << a.command << " " << a.payload;
    // The window is inspected through the reference taken before the command, the destroy row
    // included, so the host must keep the fake object alive after it has been destroyed.
    EXPECT_TRUE(a.done(w)) << a.command << " " << a.payload;
  }
}

TEST_F(WindowTest, UngrantedArgumentsAndUnsupportedCommands) {
  // The rows also fix what wins when several things are wrong. A label of the wrong type is
  // reported before a bad value, and an unknown window before the answer that a command is
  // unsupported. The command create demands its options argument before it refuses, while
  // set_overlay_icon is not a command at all.
  const std::vector<Case> cases = {
      {"set_title", "{}",
       "error invalid args `value` for command `set_title`: command set_title missing required "
       "key value"},
      {"set_title", R"({"label":"nope","value":"x"})", "error window not found"},
      {"set_resizable", R"({"label":1,"value":"x"})",
       "error invalid args `label` for command `set_resizable`: invalid type: integer `1`, "
       "expected a string"},
      {"set_size", R"({"value":{"Inches":{"width":1,"height":1}}})",
       "error invalid args `value` for command `set_size`: unknown variant `Inches`, expected "
       "`Physical` or `Logical`"},
      {"set_size", R"({"value":{"Physical":{"width":-1,"height":1}}})",
       "error invalid args `value` for command `set_size`: invalid value: integer `-1`, "
       "expected u32"},
      {"set_position", R"({"value":{"Logical":{"x":1}}})",
       "error invalid args `value` for command `set_position`: missing field `y`"},
      {"set_always_on_top", "{}",
       "error invalid args `value` for command `set_always_on_top`: command set_always_on_top "
       "missing required key value"},
      {"set_always_on_top", R"({"label":"nope","value":true})", "error window not found"},
      {"create", "{}",
       "error invalid args `options` for command `create`: command create missing required key "
       "options"},
      {"create", R"({"options":{}})", "error runtime error: create is not supported on Linux"},
      {"set_overlay_icon", "{}", "error Command set_overlay_icon not found"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(call(c.command, c.payload), expected(c.expected)) << c.command << " " << c.payload;

  // These take a boolean value, and the call supplies a valid one so that the refusal is reached
  // instead of an argument error.
  const std::vector<std::string> with_flag = {"set_maximizable",
                                              "set_minimizable",
                                              "set_shadow",
                                              "set_always_on_top",
                                              "set_always_on_bottom",
                                              "set_simple_fullscreen",
                                              "set_skip_taskbar",
                                              "set_cursor_visible",
                                              "set_cursor_grab",
                                              "set_ignore_cursor_events",
                                              "set_visible_on_all_workspaces",
                                              "set_content_protected",
                                              "set_enabled",
                                              "set_focusable"};
  // A null value does not cause an argument error for these, so the call gets as far as the
  // refusal. Some do not look at the value at all, as set_max_size shows in a later test by
  // passing over a wrong type.
  const std::vector<std::string> others = {"start_dragging",
                                           "set_max_size",
                                           "set_size_constraints",
                                           "set_cursor_position",
                                           "set_cursor_icon",
                                           "set_theme",
                                           "set_background_color",
                                           "set_effects",
                                           "set_icon",
                                           "set_progress_bar",
                                           "set_badge_count",
                                           "set_badge_label",
                                           "set_title_bar_style",
                                           "request_user_attention",
                                           "start_resize_dragging"};
  for (const auto& name : with_flag) {
    // An unsupported command is still registered. Its answer therefore says that it is not
    // supported, whereas an unregistered name such as activity_name is answered as not found.
    EXPECT_TRUE(family.has_command(name)) << name;
    EXPECT_EQ(call(name, R"({"value":true})"),
              "error runtime error: " + name + " is not supported on Linux");
  }
  for (const auto& name : others) {
    EXPECT_TRUE(family.has_command(name)) << name;
    EXPECT_EQ(call(name, R"({"value":null})"),
              "error runtime error: " + name + " is not supported on Linux");
  }
  EXPECT_FALSE(family.has_command("activity_name"));
  EXPECT_FALSE(family.has_command("scene_identifier"));
}

TEST_F(WindowTest, CallsSomeDesktopsLackReachAWindowThatCanDoThem) {
  using C = testing::CapableWindow;
  using Kind = native::TileProgress::Kind;
  struct Action {
    std::string command, payload;
    std::function<bool(const C&)> done;
  };
  // The fake records attention requests and badges in lists, so the rows for null or a missing
  // value can demand exactly one entry that is empty. That separates a request to clear from a
  // call that never arrived. A badge count of 0 clears the badge too, while 42 is passed on as
  // text.
  const std::vector<Action> actions = {
      {"set_always_on_top", R"({"value":true})", [](const C& w) { return w.on_top_; }},
      {"set_visible_on_all_workspaces", R"({"value":true})",
       [](const C& w) { return w.all_workspaces_; }},
      {"set_content_protected", R"({"value":true})", [](const C& w) { return w.protected_; }},
      {"set_cursor_visible", R"({"value":false})", [](const C& w) { return !w.cursor_visible_; }},
      {"set_cursor_grab", R"({"value":true})", [](const C& w) { return w.cursor_grab_; }},
      {"set_maximizable", R"({"value":false})", [](const C& w) { return !w.maximizable_; }},
      {"set_minimizable", R"({"value":false})", [](const C& w) { return !w.minimizable_; }},
      {"start_dragging", "{}", [](const C& w) { return w.drags == 1; }},
      {"request_user_attention", R"({"value":{"type":"Critical"}})",
       [](const C& w) {
         return w.attention_ ==
                std::vector<std::optional<native::Attention>>{native::Attention::Critical};
       }},
      {"request_user_attention", R"({"value":{"type":"Informational"}})",
       [](const C& w) {
         return w.attention_ ==
                std::vector<std::optional<native::Attention>>{native::Attention::Informational};
       }},
      {"request_user_attention", R"({"value":null})",
       [](const C& w) { return w.attention_.size() == 1 && !w.attention_[0]; }},
      {"set_badge_count", R"({"value":42})",
       [](const C& w) { return w.badges_ == std::vector<std::optional<std::string>>{"42"}; }},
      {"set_badge_count", R"({"value":0})",
       [](const C& w) { return w.badges_.size() == 1 && !w.badges_[0]; }},
      {"set_badge_label", R"({"value":"new"})",
       [](const C& w) { return w.badges_ == std::vector<std::optional<std::string>>{"new"}; }},
      {"set_badge_label", "{}", [](const C& w) { return w.badges_.size() == 1 && !w.badges_[0]; }},
      {"set_progress_bar", R"({"value":{"status":"paused","progress":30}})",
       [](const C& w) {
         // The progress is given in percent and kept as a fraction, so 30 becomes 0.3. The paused
         // status has no kind of its own here and still shows as a bar.
         return w.progress_ == native::TileProgress{Kind::Bar, 0.3};
       }},
      {"set_progress_bar", R"({"value":{"progress":null,"status":"indeterminate"}})",
       [](const C& w) {
         // An indeterminate bar has no amount, so a null progress is accepted and kept as 0.
         return w.progress_ == native::TileProgress{Kind::Indeterminate, 0};
       }},
      {"set_progress_bar", R"({"value":null})",
       [](const C& w) {
         return w.progress_ == native::TileProgress{Kind::Hidden, 0};
       }},
  };
  for (const auto& a : actions) {
    testing::FakeHost fresh;
    // The test keeps its own shared pointer after handing the window to the host, because the
    // check needs the CapableWindow type to read the recorded calls.
    auto capable = std::make_shared<C>("mac");
    fresh.add_window("mac", capable);
    WindowFamily f{fresh};
    EXPECT_EQ(answer(testing::invoke(f, a.command, json::parse(a.payload), "mac")), "null")
        << a.command << " " << a.payload;
    EXPECT_TRUE(a.done(*capable)) << a.command << " " << a.payload;
  }

  // The state the window keeps is what its queries answer.
  host.add_window("mac", std::make_shared<C>("mac"));
  // Reading false before the command makes the later true attributable to it rather than to a
  // default.
  EXPECT_EQ(call("is_always_on_top", "{}", "mac"), "false");
  EXPECT_EQ(call("set_always_on_top", R"({"value":true})", "mac"), "null");
  EXPECT_EQ(call("is_always_on_top", "{}", "mac"), "true");
  EXPECT_EQ(call("set_maximizable", R"({"label":"mac","value":false})"), "null");
  EXPECT_EQ(call("is_maximizable", R"({"label":"mac"})"), "false");
  EXPECT_EQ(call("is_maximizable"), "true");  // the window of the caller is another
}

TEST_F(WindowTest, CallsSomeDesktopsLackDecodeTheirArgumentsFirst) {
  host.add_window("mac", std::make_shared<testing::CapableWindow>("mac"));
  const std::vector<Case> cases = {
      {"request_user_attention", R"({"value":{"type":"Loud"}})",
       "error invalid args `value` for command `request_user_attention`: unknown variant `Loud`, "
       "expected `Critical` or `Informational`"},
      {"request_user_attention", R"({"value":{}})",
       "error invalid args `value` for command `request_user_attention`: missing field `type`"},
      {"set_progress_bar", R"({"value":{"status":"busy"}})",
       "error invalid args `value` for command `set_progress_bar`: unknown variant `busy`, "
       "expected one of `none`, `normal`, `indeterminate`, `paused`, `error`"},
      {"set_progress_bar", R"({"value":{"progress":-5}})",
       "error invalid args `value` for command `set_progress_bar`: invalid value: integer `-5`, "
       "expected u64"},
      {"set_badge_count", R"({"value":"3"})",
       "error invalid args `value` for command `set_badge_count`: invalid type: string \"3\", "
       "expected i64"},
      {"set_content_protected", R"({"label":2,"value":true})",
       "error invalid args `label` for command `set_content_protected`: invalid type: integer "
       "`2`, expected a string"},
      {"set_cursor_grab", R"({"value":1})",
       "error invalid args `value` for command `set_cursor_grab`: invalid type: integer `1`, "
       "expected a boolean"},
  };
  // The same answers from a window that can do the calls and from one that cannot.
  for (const std::string caller : {"main", "mac"}) {
    // The bad arguments give the same text for both callers, which means decoding comes before the
    // question of whether the window can carry out the call.
    for (const auto& c : cases)
      EXPECT_EQ(call(c.command, c.payload, caller), expected(c.expected))
          << c.command << " " << c.payload << " from " << caller;
  }
  // Valid calls on a window that cannot: not supported here; a label naming none: not found.
  const std::vector<std::pair<std::string, std::string>> valid = {
      {"request_user_attention", R"({"value":{"type":"Critical"}})"},
      {"set_progress_bar", R"({"value":{"status":"normal","progress":50}})"},
      {"set_badge_count", R"({"value":3})"},
      {"set_badge_label", R"({"value":"new"})"},
      {"set_content_protected", R"({"value":false})"},
      {"start_dragging", "{}"},
  };
  // Each payload is tried three ways: refused on main, rejected for an unknown label, and accepted
  // on mac. The last proves that the payload is valid, so the refusal on main is due to the window
  // alone.
  for (const auto& [name, payload] : valid) {
    EXPECT_EQ(call(name, payload), "error runtime error: " + name + " is not supported on Linux")
        << payload;
    std::string elsewhere = payload;
    // The label goes in directly after the opening brace. A comma is needed only if members
    // follow, which a length above 2 shows: {"value":3} becomes {"label":"nope","value":3}, while
    // {} becomes {"label":"nope"} with no trailing comma.
    elsewhere.insert(1, elsewhere.size() > 2 ? R"("label":"nope",)" : R"("label":"nope")");
    EXPECT_EQ(call(name, elsewhere), "error window not found") << elsewhere;
    EXPECT_EQ(call(name, payload, "mac"), "null") << payload;
  }
}

// Arguments are reported in the order each command declares them, the window its label names
// last; a command reads only the arguments it declares.
TEST_F(WindowTest, ArgumentErrorsComeInTheDeclaredOrder) {
  // An unknown label such as nope is a valid string, so decoding continues and a wrong value is
  // reported first; a label of the wrong type stops it at once. The order of keys in the JSON
  // plays no part: with y written before x, the error still names x. For set_max_size the value 1
  // goes unread, so the missing window is what is reported.
  const std::vector<Case> cases = {
      {"set_title", R"({"label":"nope","value":5})",
       "error invalid args `value` for command `set_title`: invalid type: integer `5`, expected a "
       "string"},
      {"set_title", R"({"label":true,"value":5})",
       "error invalid args `label` for command `set_title`: invalid type: boolean `true`, "
       "expected a string"},
      {"monitor_from_point", R"({"y":"b","x":"a"})",
       "error invalid args `x` for command `monitor_from_point`: invalid type: string \"a\", "
       "expected f64"},
      {"monitor_from_point", R"({"label":"nope","x":1})",
       "error invalid args `y` for command `monitor_from_point`: command monitor_from_point "
       "missing required key y"},
      {"monitor_from_point", R"({"label":"nope","x":1,"y":2})", "error window not found"},
      {"set_shadow", R"({"label":"nope","value":1})",
       "error invalid args `value` for command `set_shadow`: invalid type: integer `1`, expected "
       "a boolean"},
      {"set_max_size", R"({"label":"nope","value":1})", "error window not found"},
      {"set_min_size", R"({"label":"nope","value":null})", "error window not found"},
      {"set_badge_count", R"({"label":"nope","value":-1.5})",
       "error invalid args `value` for command `set_badge_count`: invalid type: floating point "
       "`-1.5`, expected i64"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(call(c.command, c.payload), expected(c.expected)) << c.command << " " << c.payload;
  // On Wayland a placing command reads no value: the label and window decide.
  host.fake_platform().screen_positions_ = false;
  EXPECT_EQ(call("set_position", R"({"value":5})"),
            "error runtime error: set_position is not supported on Wayland");
}

TEST_F(WindowTest, PlacingIsNotSupportedWithoutScreenPositions) {
  // Wayland: the window stays where the compositor put it, and a bad label still fails first.
  host.fake_platform().screen_positions_ = false;
  // The same payload serves all three names; the refusal does not depend on it, and
  // cursor_position takes no value in the first place. The second call shows that the window is
  // looked up before the refusal.
  for (const std::string name : {"set_position", "center", "cursor_position"}) {
    EXPECT_EQ(call(name, R"({"value":{"Logical":{"x":1,"y":2}}})"),
              "error runtime error: " + name + " is not supported on Wayland");
    EXPECT_EQ(call(name, R"({"label":"nope"})"), "error window not found") << name;
  }
  // The position is still the one the window had before set_position and center, so a refused
  // command must not have written anything. The extra parentheses are needed because the
  // preprocessor would otherwise split the macro's arguments at the comma inside the braces.
  EXPECT_EQ(host.fake_window().outer_pos_, (native::PhysicalPosition{200, 90}));
  // Only placing and the cursor query are refused; reading the outer position still gives an
  // answer.
  EXPECT_EQ(call("outer_position"), R"({"x":200,"y":90})");
  EXPECT_EQ(family.name(), "window");
}

}  // namespace
}  // namespace kq::commands
