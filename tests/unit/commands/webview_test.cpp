/*
 * Sends commands to a WebviewFamily over a fake host with two windows, main and other, and checks
 * both the textual answers and the state left in the fake webviews. A call parses a JSON payload,
 * invokes the family on behalf of a caller window, and turns the response into canonical text for
 * comparison. The two webviews have different sizes and positions, so an answer shows which of
 * them was reached. The fixture's host is shared by the calls within one test, so earlier commands
 * affect later ones there.
 */
#include <gtest/gtest.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <functional>
#include <string>
#include <vector>

#include "commands/webview/webview_family.hpp"
#include "fake_host.hpp"

namespace kq::commands {
namespace {

namespace json = boost::json;

std::string answer(const bridge::InvokeResponse& r) {
  return testing::canonical_answer(r);
}
std::string expected(const std::string& text) {
  return testing::canonical_expected(text);
}

class WebviewTest : public ::testing::Test {
 protected:
  WebviewTest() {
    host.add_window("other");
    host.fake_window("other").webview->position_ = {0, 64};
    host.fake_window("other").webview->size_ = {800, 536};
  }

  // The payload must be valid JSON, since json::parse throws on malformed text. The caller is the
  // label of the window the command comes from, which decides the target when the payload names
  // none.
  std::string call(const std::string& command, std::string_view payload = "{}",
                   const std::string& caller = "main") {
    return answer(testing::invoke(family, command, json::parse(payload), caller));
  }
  testing::FakeNativeWebview& view(const std::string& label = "main") {
    return *host.fake_window(label).webview;
  }

  // The host must stay declared before the family: members are constructed in declaration order,
  // and the family's initialiser uses the host.
  testing::FakeHost host;
  WebviewFamily family{host};
};

TEST_F(WebviewTest, Answers) {
  struct Case {
    std::string command, payload, caller, expected;
  };
  // A missing, null or empty label selects the caller's own webview: an empty label sent from
  // other gives 800 by 536, not main's 1200 by 820. For reparent the window is looked up before
  // the refusal, so an unknown one is reported as not found.
  const std::vector<Case> cases = {
      {"get_all_webviews", "{}", "main",
       R"([{"window_label":"main","label":"main"},{"window_label":"other","label":"other"}])"},
      {"webview_position", "{}", "main", R"({"x":0,"y":0})"},
      {"webview_size", "{}", "main", R"({"width":1200,"height":820})"},
      {"webview_size", R"({"label":""})", "other", R"({"width":800,"height":536})"},
      {"webview_size", R"({"label":"other"})", "main", R"({"width":800,"height":536})"},
      {"webview_position", R"({"label":null})", "other", R"({"x":0,"y":64})"},
      {"webview_size", R"({"label":"nope"})", "main", "error webview not found"},
      {"webview_position", R"({"label":true})", "main",
       "error invalid args `label` for command `webview_position`: invalid type: boolean `true`, "
       "expected a string"},
      {"internal_toggle_devtools", "{}", "main",
       "error Command internal_toggle_devtools not found"},
      {"create_webview", R"([1,2])", "main", "error create_webview is not available in this build"},
      {"create_webview_window", R"({"options":{}})", "main",
       "error runtime error: create_webview_window is not supported on Linux"},
      {"reparent", R"({"window":"nope"})", "main", "error window not found"},
      {"reparent", R"({"window":"other"})", "main",
       "error cannot reparent when using a WebviewWindow"},
      {"reparent", R"({"label":"nope","window":"other"})", "main", "error webview not found"},
      {"reparent", "{}", "main",
       "error invalid args `window` for command `reparent`: command reparent missing required key "
       "window"},
      {"set_webview_zoom", R"({"value":"2"})", "main",
       "error invalid args `value` for command `set_webview_zoom`: invalid type: string \"2\", "
       "expected f64"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.command, c.payload, c.caller), expected(c.expected))
        << c.command << " " << c.payload;
  }
  EXPECT_FALSE(family.has_command("internal_toggle_devtools"));
  EXPECT_EQ(family.name(), "webview");
}

TEST_F(WebviewTest, UngrantedActionsReachTheWebview) {
  using V = testing::FakeNativeWebview;
  struct Action {
    std::string command, payload;
    std::function<bool(const V&)> done;
  };
  // The rows run in order on the same webview. The hide row must precede the show row, because it
  // leaves the view invisible and so gives the show row something to change.
  const std::vector<Action> actions = {
      {"webview_hide", "{}", [](const V& v) { return !v.visible_; }},
      {"set_webview_focus", "{}", [](const V& v) { return v.focused_; }},
      {"print", "{}", [](const V& v) { return v.prints == 1; }},
      {"clear_all_browsing_data", "{}", [](const V& v) { return v.clears == 1; }},
      {"set_webview_zoom", R"({"value":1.5})", [](const V& v) { return v.zoom_ == 1.5; }},
      {"webview_show", "{}", [](const V& v) { return v.visible_; }},
  };
  for (const auto& a : actions) {
    EXPECT_EQ(call(a.command, a.payload, "other"), "null") << a.command;
    EXPECT_TRUE(a.done(view("other"))) << a.command;
  }
  // The actions came from other, so main's webview must show no trace of them.
  EXPECT_EQ(view().prints, 0);
  EXPECT_EQ(view().clears, 0);
  EXPECT_FALSE(view().focused_);
}

TEST_F(WebviewTest, UnsupportedCommands) {
  // These names are registered, unlike internal_toggle_devtools, and the label is resolved before
  // the refusal: a label that matches nothing yields the not found error instead.
  for (const std::string name : {"webview_close", "set_webview_position", "set_webview_size",
                                 "set_webview_background_color", "set_webview_auto_resize"}) {
    EXPECT_TRUE(family.has_command(name)) << name;
    EXPECT_EQ(call(name), "error runtime error: " + name + " is not supported on Linux");
    EXPECT_EQ(call(name, R"({"label":"nope"})"), "error webview not found");
  }
}

}  // namespace
}  // namespace kq::commands
