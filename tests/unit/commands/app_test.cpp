/*
 * Exercises the app command family against a fake host, mostly by sending a command with a JSON
 * payload and comparing the answer as one line of text. The icon test follows a returned resource
 * number back into the host's table, and the hide and show test looks at the fake windows
 * afterwards. The package marker functions are tested directly, without a host.
 */
#include <gtest/gtest.h>
#include <boost/json/parse.hpp>
#include <boost/json/value_to.hpp>

#include <string>
#include <tuple>
#include <vector>

#include "commands/app/app_family.hpp"
#include "commands/image/image.hpp"
#include "fake_host.hpp"

namespace kq::commands {
namespace {

namespace json = boost::json;

using testing::answer;

class AppTest : public ::testing::Test {
 protected:
  testing::FakeHost host;
  // Built from the host, so it must stay declared after it: members are initialised in declaration
  // order.
  AppFamily family{host};

  std::string call(const std::string& command, std::string_view payload = "{}") {
    return answer(testing::invoke(family, command, json::parse(payload)));
  }
};

TEST_F(AppTest, Answers) {
  // Each expected text starts with "ok" or "error". Bad arguments are reported ahead of the
  // platform's refusal: set_app_theme with the number 1 gets the type error, and only a valid
  // string reaches "not supported".
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"version", "{}", R"(ok "1.0.0")"},
      {"name", "{}", R"(ok "KarvelQorva")"},
      {"orvane_version", "{}", R"(ok "2.11.5")"},
      {"identifier", "{}", R"(ok "ai.karvel.qorva")"},
      {"bundle_type", "{}", R"(ok "app")"},
      {"supports_multiple_windows", "{}", "ok true"},
      {"register_listener", R"({"event":"x"})", "error Command register_listener not found"},
      {"remove_listener", "{}", "error Command remove_listener not found"},
      {"set_app_theme", R"({"theme":"dark"})",
       "error runtime error: setting the application theme is not supported on Linux"},
      {"set_app_theme", R"({"theme":1})",
       "error invalid args `theme` for command `set_app_theme`: invalid type: integer `1`, "
       "expected a string"},
      {"set_dock_visibility", R"({})",
       "error invalid args `visible` for command `set_dock_visibility`: command "
       "set_dock_visibility missing required key visible"},
      {"set_dock_visibility", R"({"visible":false})",
       "error runtime error: the dock is not supported on Linux"},
      {"fetch_data_store_identifiers", "{}",
       "error runtime error: listing web view data stores is not supported on Linux"},
  };
  for (const auto& [command, payload, expected] : cases) {
    EXPECT_EQ(call(command, payload), expected) << command;
  }
}

TEST_F(AppTest, DefaultWindowIconIsAnImageInTheCallersTable) {
  const auto r = testing::invoke(family, "default_window_icon", json::object{});
  const auto* ok = std::get_if<bridge::InvokeResponse::Json>(&r.result);
  // The pointer is null if the answer is not JSON, an error for instance; stopping here avoids the
  // dereference below and prints the answer instead.
  ASSERT_TRUE(ok) << answer(r);
  // The answer is just a number, the key under which the image was stored.
  const auto rid = json::value_to<std::uint32_t>(json::parse(ok->text));
  const auto image = host.webview_resources("main")->get_as<Image>(rid);
  ASSERT_TRUE(image);
  const auto& icon = *host.context().default_window_icon;
  EXPECT_EQ(image->width(), icon.width);
  EXPECT_EQ(image->height(), icon.height);
  // Given both end iterators, std::equal also compares the lengths, so a truncated pixel buffer
  // fails.
  EXPECT_TRUE(
      std::equal(image->rgba().begin(), image->rgba().end(), icon.rgba.begin(), icon.rgba.end()));
}

TEST_F(AppTest, HideAndShowActOnEveryWindow) {
  // With a second window, a command that acted on "main" alone would be caught.
  host.add_window("second");
  EXPECT_EQ(call("app_hide"), "ok null");
  EXPECT_FALSE(host.fake_window("main").is_visible());
  EXPECT_FALSE(host.fake_window("second").is_visible());
  EXPECT_EQ(call("app_show"), "ok null");
  EXPECT_TRUE(host.fake_window("main").is_visible());
  EXPECT_TRUE(host.fake_window("second").is_visible());
}

TEST(AppBundleType, MarkerAsBuiltAndRewritten) {
  const std::string marker = read_package_kind_marker();
  const std::string prefix(package_kind_marker_prefix());
  // The test program's own marker has not been rewritten, so it still carries the unknown code.
  EXPECT_EQ(marker, prefix + "_VAR_UNK");
  // The whole marker has to match. An unknown code, a missing prefix, a trailing character or a
  // changed first letter all fall back to "app", the same result as the unknown code.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {prefix + "_VAR_UNK", "app"},  {prefix + "_VAR_DEB", "deb"},
      {prefix + "_VAR_RPM", "rpm"},  {prefix + "_VAR_APP", "appimage"},
      {prefix + "_VAR_MSI", "msi"},  {prefix + "_VAR_NSS", "nsis"},
      {prefix + "_VAR_XYZ", "app"},  {"_VAR_DEB", "app"},
      {prefix + "_VAR_DEBX", "app"}, {"X" + prefix.substr(1) + "_VAR_DEB", "app"},
  };
  for (const auto& [m, kind] : cases) EXPECT_EQ(package_kind(m), kind) << m;
}

TEST_F(AppTest, KnowsItsCommands) {
  EXPECT_EQ(family.name(), "app");
  // Being known is not the same as being carried out: register_listener is accepted here, yet
  // calling it answers "not found" in the table of answers above.
  for (std::string_view c :
       {"version", "name", "orvane_version", "identifier", "bundle_type",
        "supports_multiple_windows", "register_listener", "remove_listener", "app_show", "app_hide",
        "default_window_icon", "set_app_theme", "set_dock_visibility",
        "fetch_data_store_identifiers", "remove_data_store"}) {
    EXPECT_TRUE(family.has_command(c)) << c;
  }
  EXPECT_FALSE(family.has_command("quit"));
  EXPECT_FALSE(family.has_command(""));
}

}  // namespace
}  // namespace kq::commands
