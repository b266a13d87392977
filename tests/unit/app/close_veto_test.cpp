#include "app/close_veto.hpp"

#include <gtest/gtest.h>
#include <boost/json/serialize.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "unit/bridge/fake_webviews.hpp"

namespace kq::app {
namespace {

using commands::EventTarget;

constexpr std::string_view kLocalPage = "orvane://localhost/index.html";

class CloseVetoTest : public ::testing::Test {
 protected:
  // Registers a listener of the close request from the page at `page` in `view`; its id.
  std::uint32_t listen(bridge::testing::FakePort& view, EventTarget target,
                       std::string_view page = kLocalPage) {
    std::optional<std::uint32_t> id;
    bus.listen(view, page, std::string(kCloseRequestedEvent), std::move(target), 1,
               [&](auto result) {
                 if (const auto* got = std::get_if<std::uint32_t>(&result)) id = *got;
               });
    EXPECT_TRUE(id) << "the listener was registered";
    return id.value_or(0);
  }
  // What a web view's listeners of the local page are sent: the ids that hear the request.
  static std::string delivery(const std::vector<std::uint32_t>& ids) {
    return commands::event_delivery_script(kCloseRequestedEvent, "null",
                                           {{"orvane://localhost", ids}});
  }

  bridge::testing::FakeDirectory views;
  commands::EventBus bus{views};
  bridge::testing::FakePort& main = views.add("main");
  bridge::testing::FakePort& other = views.add("other");
};

TEST_F(CloseVetoTest, OnlyAListenerOnTheWindowKeepsItOpen) {
  // A page of "main" listens with this target: whether "main" closes, and whether it hears the
  // request.
  const std::tuple<EventTarget, bool, bool> cases[] = {
      {EventTarget::window("main"), false, true},
      {EventTarget::webview_window("main"), false, true},
      {EventTarget::any(), true, true},
      {EventTarget::any_label("main"), true, false},
      {EventTarget::webview("main"), true, false},
      {EventTarget::app(), true, false},
      {EventTarget::window("other"), true, false},
  };
  for (const auto& [target, closes, hears] : cases) {
    const std::uint32_t id = listen(main, target);
    main.scripts.clear();
    const std::string shown = boost::json::serialize(target.to_json());
    EXPECT_EQ(answer_close_request(bus, "main"), closes) << shown;
    const std::vector<std::uint32_t> hearing =
        hears ? std::vector<std::uint32_t>{id} : std::vector<std::uint32_t>{};
    EXPECT_EQ(main.scripts, std::vector<std::string>{delivery(hearing)}) << shown;
    bus.unlisten(kCloseRequestedEvent, id);
  }
}

TEST_F(CloseVetoTest, WithNoListenerTheWindowClosesAndNoPageIsCalled) {
  EXPECT_TRUE(answer_close_request(bus, "main"));
  EXPECT_TRUE(main.scripts.empty());
  EXPECT_TRUE(other.scripts.empty());
}

TEST_F(CloseVetoTest, AListenerOnTheWindowInAnyWebviewKeepsItOpen) {
  listen(other, EventTarget::window("main"));
  other.scripts.clear();
  EXPECT_FALSE(answer_close_request(bus, "main"));
  EXPECT_EQ(other.scripts, std::vector<std::string>{delivery({0})});
  EXPECT_TRUE(answer_close_request(bus, "other")) << "a listener on main keeps only main open";
}

TEST_F(CloseVetoTest, AListenerOfAPageNoLongerShownDoesNotKeepItOpen) {
  listen(main, EventTarget::window("main"));
  main.shown = "https://other.example/";
  EXPECT_TRUE(answer_close_request(bus, "main"));
  main.shown = "orvane://localhost/settings.html";
  EXPECT_FALSE(answer_close_request(bus, "main"));
}

}  // namespace
}  // namespace kq::app
