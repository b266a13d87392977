#include "app/registry.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "bridge/callback_script.hpp"
#include "bridge/page_document.hpp"
#include "unit/commands/fake_host.hpp"

namespace kq::app {
namespace {

using bridge::PageDocument;

constexpr std::string_view kLocal = "orvane://localhost";

// What reaches the web view of a handle for a document, by the web view's count of documents and
// the document the call came from: the script and the answer function made to run only in a
// document of the call's origin, and nothing at all once the web view shows another document.
TEST(WebviewHandle, SpeaksOnlyToTheDocumentThatCalled) {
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
    auto native = std::make_shared<commands::testing::FakeWebview>("main");
    native->commits = c.shown;
    WebviewHandle handle(platform, native, "main");
    EXPECT_EQ(handle.committed_documents(), c.shown);

    std::optional<std::optional<std::string>> reported;
    handle.evaluate_in(c.document, "f(1)", [&](auto error) { reported = error; });
    handle.run_callback(c.document, 9, "{\"a\":1}");
    ASSERT_TRUE(reported) << c.shown;
    if (c.evaluated) {
      EXPECT_EQ(*reported, std::nullopt);
      EXPECT_EQ(native->scripts,
                std::vector<std::string>{bridge::document_guarded(c.document.origin, "f(1)")});
      EXPECT_EQ(native->functions, std::vector<std::string>{bridge::document_guarded(
                                       c.document.origin, bridge::kAnswerFunctionBody)});
    } else {
      EXPECT_EQ(*reported, std::string(bridge::kDocumentGoneText));
      EXPECT_TRUE(native->scripts.empty());
      EXPECT_TRUE(native->functions.empty());
    }
  }
}

TEST(WebviewHandle, AWebviewThatIsGoneHearsNothing) {
  commands::testing::FakePlatform platform;
  auto native = std::make_shared<commands::testing::FakeWebview>("main");
  WebviewHandle handle(platform, native, "main");
  native.reset();
  EXPECT_EQ(handle.committed_documents(), 0u);
  std::optional<std::optional<std::string>> reported;
  handle.evaluate_in({0, std::string(kLocal)}, "f(1)", [&](auto error) { reported = error; });
  EXPECT_EQ(reported, std::optional<std::optional<std::string>>(std::string("webview not found")));
}

}  // namespace
}  // namespace kq::app
