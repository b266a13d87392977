#include "app/registry.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/callback_script.hpp"
#include "bridge/page_document.hpp"
#include "unit/commands/fake_host.hpp"

namespace kq::app {
namespace {

using bridge::PageDocument;

constexpr std::string_view kLocal = "orvane://localhost";

// What reaches the web view of a record for a document, by the web view's count of documents and
// the document the call came from: the script and the answer function made to run only in a
// document of the call's origin, and nothing at all once the web view shows another document.
TEST(WebviewRecord, SpeaksOnlyToTheDocumentThatCalled) {
  struct Case {
    std::uint64_t shown;  // the web view's committed documents
    PageDocument document;
    bool evaluated;
  };
  const Case cases[] = {
      {0, {0, std::string(kLocal)}, true},
      {5, {5, "http://127.0.0.1:48765"}, true},
      {6, {5, std::string(kLocal)}, false},  // reloaded or navigated since
      {5, {6, std::string(kLocal)}, false},
  };
  for (const Case& c : cases) {
    commands::testing::FakePlatform platform;
    auto native = std::make_shared<commands::testing::FakeNativeWebview>("main");
    native->commits = c.shown;
    WebviewRecord handle(platform, native, "main");
    EXPECT_EQ(handle.committed_documents(), c.shown);

    std::optional<std::optional<std::string>> reported;
    handle.evaluate_in(c.document, "f(1)", [&](auto error) { reported = error; });
    handle.run_callback(c.document, 9, "{\"a\":1}");
    handle.answer_in(c.document, "__ORVANE_ANSWER__([\"o\",9,1])");
    ASSERT_TRUE(reported) << c.shown;
    if (c.evaluated) {
      EXPECT_EQ(*reported, std::nullopt);
      EXPECT_EQ(native->scripts,
                std::vector<std::string>{bridge::document_guarded(c.document.origin, "f(1)")});
      EXPECT_EQ(native->functions, std::vector<std::string>{bridge::document_guarded(
                                       c.document.origin, bridge::kAnswerFunctionBody)});
      // The answer script goes to the bridge's world as it is: its function checks the origin.
      EXPECT_EQ(native->bridge_world_scripts,
                std::vector<std::string>{"__ORVANE_ANSWER__([\"o\",9,1])"});
    } else {
      EXPECT_EQ(*reported, std::string(bridge::kDocumentGoneText));
      EXPECT_TRUE(native->scripts.empty());
      EXPECT_TRUE(native->functions.empty());
      EXPECT_TRUE(native->bridge_world_scripts.empty());
    }
  }
}

TEST(WebviewRecord, AWebviewThatIsGoneHearsNothing) {
  commands::testing::FakePlatform platform;
  auto native = std::make_shared<commands::testing::FakeNativeWebview>("main");
  WebviewRecord handle(platform, native, "main");
  native.reset();
  EXPECT_EQ(handle.committed_documents(), 0u);
  std::optional<std::optional<std::string>> reported;
  handle.evaluate_in({0, std::string(kLocal)}, "f(1)", [&](auto error) { reported = error; });
  EXPECT_EQ(reported, std::optional<std::optional<std::string>>(std::string("webview not found")));
}

// A registry with the windows "a" and "b", each with its web view of the same label, added in
// that order.
struct TwoWindows {
  TwoWindows() {
    for (const std::string label : {"a", "b"}) {
      auto window = std::make_shared<commands::testing::FakeWindow>(label);
      native::WebviewDescription desc;
      desc.label = label;
      registry.add_window(label, window);
      registry.add_webview(window->create_webview(desc), label);
      windows.push_back(window);
    }
  }
  commands::testing::FakePlatform platform;
  config::PackagedContext context = config::make_packaged_context();
  Registry registry{platform, context};
  std::vector<std::shared_ptr<commands::testing::FakeWindow>> windows;
};

struct Held final : commands::Resource {
  std::string_view kind() const override { return "Held"; }
};

// The web view that find gives the bridge is the record that webview and webview_resources give the
// families: one record per web view, with its window's label.
TEST(Registry, KeepsOneRecordPerWebview) {
  TwoWindows app;
  Registry& host = app.registry;
  EXPECT_EQ(host.window_labels(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(host.webview_labels(),
            (std::vector<std::pair<std::string, std::string>>{{"a", "a"}, {"b", "b"}}));
  for (std::size_t i = 0; i < app.windows.size(); ++i) {
    const std::string label = i == 0 ? "a" : "b";
    const auto record = std::dynamic_pointer_cast<WebviewRecord>(host.find(label));
    ASSERT_NE(record, nullptr) << label;
    EXPECT_EQ(record->label(), label);
    EXPECT_EQ(record->window_label(), label);
    EXPECT_EQ(host.window(label), app.windows[i]);
    EXPECT_EQ(host.webview(label), app.windows[i]->webview);
    EXPECT_EQ(record->native(), app.windows[i]->webview);
    EXPECT_EQ(host.webview_resources(label), record->resources());
    ASSERT_NE(host.window_resources(label), nullptr);
    EXPECT_NE(host.window_resources(label), record->resources());
  }
  EXPECT_EQ(host.all().size(), 2u);
  EXPECT_EQ(host.find("c"), nullptr);
  EXPECT_EQ(host.webview("c"), nullptr);
  EXPECT_EQ(host.webview_resources("c"), nullptr);
  EXPECT_EQ(&host.platform(), &app.platform);
  EXPECT_EQ(&host.context(), &app.context);
  EXPECT_EQ(host.channel_data(), host.channel_data());
}

// A window goes with its web view and the tables of both; the last one says so. Releasing takes
// every host object: the application's and those of every window and web view.
TEST(Registry, RemovesAWindowWithItsWebviewAndReleasesEveryHostObject) {
  TwoWindows app;
  Registry& host = app.registry;
  const auto record = host.find("a");
  app.windows[0]->webview->commits = 3;
  EXPECT_EQ(record->committed_documents(), 3u);
  const auto window_table = host.window_resources("a");
  const auto webview_table = host.webview_resources("a");
  window_table->add(std::make_shared<Held>());
  webview_table->add(std::make_shared<Held>());

  Registry::Removed removed = host.remove_window("a");
  EXPECT_FALSE(removed.last);
  EXPECT_EQ(removed.resources,
            (std::vector<std::shared_ptr<commands::ResourceTable>>{window_table, webview_table}));
  EXPECT_EQ(host.window("a"), nullptr);
  EXPECT_EQ(host.find("a"), nullptr);
  EXPECT_EQ(host.webview("a"), nullptr);
  EXPECT_EQ(host.window_resources("a"), nullptr);
  EXPECT_EQ(host.webview_resources("a"), nullptr);
  EXPECT_EQ(host.webview_labels(), (std::vector<std::pair<std::string, std::string>>{{"b", "b"}}));
  // A record that a caller still holds outlives neither the window nor its web view.
  app.windows[0].reset();
  EXPECT_EQ(record->committed_documents(), 0u);

  host.app_resources().add(std::make_shared<Held>());
  host.window_resources("b")->add(std::make_shared<Held>());
  host.webview_resources("b")->add(std::make_shared<Held>());
  host.release_resources();
  EXPECT_EQ(host.app_resources().size(), 0u);
  EXPECT_EQ(host.window_resources("b")->size(), 0u);
  EXPECT_EQ(host.webview_resources("b")->size(), 0u);
  EXPECT_NE(host.find("b"), nullptr);

  EXPECT_TRUE(host.remove_window("b").last);
  EXPECT_TRUE(host.all().empty());
}

}  // namespace
}  // namespace kq::app
