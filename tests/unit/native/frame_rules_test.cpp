#include "native/frame_rules.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <regex>
#include <string>

namespace kq::native {
namespace {

namespace json = boost::json;

TEST(FrameRules, PatternLiteralEscapesWhatARuleExpressionReads) {
  EXPECT_EQ(rule_pattern_literal("http://127.0.0.1:48765"), R"(http://127\.0\.0\.1:48765)");
  EXPECT_EQ(rule_pattern_literal("a+b*c?[d](e){f}|^$\\"), R"(a\+b\*c\?\[d\]\(e\)\{f\}\|\^\$\\)");
}

// Applies the list as WebKit does: the last matching rule of the load decides, an
// "ignore-previous-rules" undoing the blocks before it, and expressions match without regard to
// case unless a rule asks otherwise. They use only what ECMAScript's syntax means the same way.
std::regex pattern(const json::value& text) {
  return std::regex(std::string(text.as_string()), std::regex::ECMAScript | std::regex::icase);
}

bool blocked(const json::array& rules, const std::string& url, const std::string& frame_url,
             bool child_frame) {
  bool block = false;
  for (const json::value& rule : rules) {
    const json::object& trigger = rule.at("trigger").as_object();
    if (!std::regex_search(url, pattern(trigger.at("url-filter")))) continue;
    if (const json::value* context = trigger.if_contains("load-context")) {
      if (context->as_array() != json::array{child_frame ? "child-frame" : "top-frame"}) continue;
    }
    if (const json::value* frames = trigger.if_contains("if-frame-url")) {
      bool any = false;
      for (const json::value& f : frames->as_array())
        any = any || std::regex_search(frame_url, pattern(f));
      if (!any) continue;
    }
    block = rule.at("action").at("type") == "block";
  }
  return block;
}

TEST(FrameRules, OnlyFramesOfOtherOriginsAreStopped) {
  const std::string text =
      foreign_frame_rules({"ipc", "orvane"}, {"orvane://localhost", "https://qorva.karvel.ai"});
  const json::array rules = json::parse(text).as_array();
  struct Case {
    std::string url, frame_url;
    bool child_frame, blocked;
  };
  const Case cases[] = {
      {"ipc://localhost/plugin%3Aprobe%7Cecho", "http://127.0.0.1:48765/hostile", true, true},
      {"orvane://localhost/index.html", "https://evil.example/", true, true},
      {"IPC://localhost/x", "about:blank", true, true},
      // A host that only begins like ours, and our host under another scheme.
      {"ipc://localhost/x", "https://qorva.karvel.ai.evil.example/", true, true},
      {"ipc://localhost/x", "http://qorva.karvel.ai/", true, true},
      {"ipc://localhost/x", "https://qorvaxkarvel.ai/", true, true},
      // Our own pages, in any frame, and every main frame.
      {"ipc://localhost/x", "https://qorva.karvel.ai/app/page", true, false},
      {"orvane://localhost/a.png", "orvane://localhost/sub/index.html", true, false},
      {"ipc://localhost/x", "https://evil.example/", false, false},
      {"orvane://localhost/", "https://evil.example/", false, false},
      // Other schemes are left alone.
      {"https://evil.example/x", "https://evil.example/", true, false},
      {"data:text/plain,ipc://x", "https://evil.example/", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blocked(rules, c.url, c.frame_url, c.child_frame), c.blocked)
        << c.url << " from " << c.frame_url << (c.child_frame ? " (child)" : " (main)");
  }
  EXPECT_EQ(rules.size(), 3U);
}

TEST(FrameRules, IdentifierNamesTheListItWasMadeFor) {
  const std::string a =
      rule_list_identifier("frames", foreign_frame_rules({"ipc"}, {"orvane://localhost"}));
  const std::string b =
      rule_list_identifier("frames", foreign_frame_rules({"ipc"}, {"orvane://x"}));
  EXPECT_EQ(a,
            rule_list_identifier("frames", foreign_frame_rules({"ipc"}, {"orvane://localhost"})));
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.starts_with("frames-")) << a;
  EXPECT_EQ(a.size(), std::string("frames-").size() + 16);
}

}  // namespace
}  // namespace kq::native
