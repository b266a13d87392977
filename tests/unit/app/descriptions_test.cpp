/*
 * Checks how a window's configuration record becomes the descriptions handed to the native layer.
 * URL resolution and label rules are tested alone, then window_description for geometry and
 * webview_description for page settings and scripts. The expected scripts and centred position are
 * also computed with the helpers from the bridge and native code, so those tests follow changes in
 * the helpers.
 */
#include "app/descriptions.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/failure.hpp"
#include "bridge/page_scripts.hpp"

namespace kq::app {
namespace {

constexpr std::string_view kAppUrl = "orvane://localhost";

TEST(WindowDescription, UrlsResolveAgainstTheApplicationUrl) {
  // The index page and an empty URL both give the bare application URL. Leading slashes are
  // dropped, so "//deep/page.html" stays a path and does not name a host.
  const std::pair<std::string, std::string> cases[] = {
      {"index.html", "orvane://localhost"},
      {"/index.html", "orvane://localhost"},
      {"", "orvane://localhost"},
      {"settings/page.html", "orvane://localhost/settings/page.html"},
      {"//deep/page.html", "orvane://localhost/deep/page.html"},
      {"https://example.com/x?y", "https://example.com/x?y"},
  };
  for (const auto& [url, expected] : cases)
    EXPECT_EQ(resolve_window_url(url, std::string(kAppUrl)), expected) << url;
  EXPECT_EQ(resolve_window_url("a.html", "https://host/base/"), "https://host/base/a.html");
  try {
    resolve_window_url("data:text/html,hello", std::string(kAppUrl));
    // Reached only when nothing was thrown; without it a data URL that was accepted would pass
    // unnoticed.
    ADD_FAILURE() << "a data URL is refused";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "invalid window url: data URLs are not supported in this build");
  }
}

TEST(WindowDescription, LabelsAllowOnlyTheirCharacters) {
  EXPECT_TRUE(is_valid_label("main-1/a:b_C"));
  // An empty label passes, so a caller that needs a name must check for that separately.
  EXPECT_TRUE(is_valid_label(""));
  EXPECT_FALSE(is_valid_label("main window"));
  EXPECT_FALSE(is_valid_label("caf\xC3\xA9"));
}

TEST(WindowDescription, SizeIsClampedAndACentredWindowNeedsAMonitor) {
  config::WindowConfig record;
  record.label = "w";
  record.title = "T";
  // Each axis breaks one bound: width 2000 comes down to the maximum 1000, height 100 goes up to
  // the minimum 300.
  record.width = 2000;
  record.height = 100;
  record.min_height = 300;
  record.max_width = 1000;
  record.x = 5;
  record.y = 7;
  record.resizable = false;
  record.always_on_top = true;

  const native::WindowDescription placed = window_description(record, std::nullopt);
  EXPECT_EQ(placed.label, "w");
  EXPECT_EQ(placed.title, "T");
  EXPECT_EQ(placed.inner_size, (native::LogicalSize{1000, 300}));
  // A bound the record leaves out becomes 0 for a minimum and 1e9 for a maximum.
  EXPECT_EQ(placed.min_size, (native::LogicalSize{0, 300}));
  EXPECT_EQ(placed.max_size, (native::LogicalSize{1000, 1e9}));
  EXPECT_EQ(placed.position, (native::LogicalPosition{5, 7}));
  EXPECT_FALSE(placed.resizable);
  EXPECT_TRUE(placed.always_on_top);

  record.center = true;
  EXPECT_EQ(window_description(record, std::nullopt).position, (native::LogicalPosition{5, 7}))
      << "no monitor: the given position stays";
  native::Monitor monitor;
  monitor.work_area = {{0, 0}, {3000, 1000}};
  const native::WindowDescription centred = window_description(record, monitor);
  EXPECT_EQ(centred.position, native::centered_position(monitor, centred.inner_size,
                                                        {centred.min_size, centred.max_size}));
  // Worked from the clamped size: (3000 - 1000) / 2 = 1000 across and (1000 - 300) / 2 = 350 down.
  // Using the requested 2000 by 100 would give 500 and 450.
  EXPECT_EQ(centred.position, (native::LogicalPosition{1000, 350}));
}

TEST(WindowDescription, WebviewCarriesTheRecordAndThePageScripts) {
  config::WindowConfig record;
  record.label = "second";
  record.user_agent = "agent";
  record.incognito = true;
  record.zoom_hotkeys_enabled = true;
  const PageSettings page{"KEY", "linux", false, "/* ipc */"};

  const native::WebviewDescription desc = webview_description(record, "https://example.com/", page);
  EXPECT_EQ(desc.label, "second");
  EXPECT_EQ(desc.url, "https://example.com/");
  EXPECT_EQ(desc.user_agent, "agent");
  EXPECT_TRUE(desc.incognito);
  EXPECT_EQ(desc.bridge_relay_script, bridge::relay_script(native::kMessageHandlerName));
  EXPECT_TRUE(desc.schemes.empty()) << "the caller wires the schemes";

  bridge::PageScriptOptions options;
  options.invoke_key = "KEY";
  options.os_name = "linux";
  // The record has a single label, which serves as both the window's and the web view's.
  options.window_label = options.webview_label = "second";
  options.zoom_hotkeys = true;
  const auto expected = bridge::assemble_page_scripts(options, "/* ipc */");
  // Stops the test on a mismatch, since the loop indexes both lists by the expected size.
  ASSERT_EQ(desc.scripts.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(desc.scripts[i].source, expected[i].source) << i;
    EXPECT_EQ(desc.scripts[i].main_frame_only, expected[i].main_frame_only) << i;
  }
  // The loop only shows that both lists agree; this shows that the supplied script is really among
  // them, unaltered and as an entry of its own.
  EXPECT_TRUE(std::any_of(desc.scripts.begin(), desc.scripts.end(),
                          [](const auto& s) { return s.source == "/* ipc */"; }));
}

}  // namespace
}  // namespace kq::app
