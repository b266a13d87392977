/*
 * Compares the built-in configuration with literal values, field by field, so a deliberate change
 * to a setting has to be made here as well. The first three tests each build the record through
 * make_configuration and look at one part of it: identity and security, build and bundle, and the
 * main window. The last two start from default-constructed records instead, to fix what an absent
 * field means and how the switch behind may_modify_csp behaves.
 */
#include "config/configuration.hpp"

#include <gtest/gtest.h>

#include "config/build_settings.hpp"

namespace kq::config {
namespace {

TEST(Configuration, IdentityAndSecurityValues) {
  const Configuration c = make_configuration();
  EXPECT_EQ(c.product_name, "KarvelQorva");
  EXPECT_EQ(c.version, "1.0.0");
  EXPECT_EQ(c.identifier, "ai.karvel.qorva");
  EXPECT_FALSE(c.schema);
  EXPECT_FALSE(c.main_binary_name);

  EXPECT_FALSE(c.app.tray_icon);
  EXPECT_FALSE(c.app.macos_private_api);
  EXPECT_FALSE(c.app.with_global_api);
  EXPECT_FALSE(c.app.enable_gtk_app_id);

  const SecurityConfig& s = c.app.security;
  EXPECT_FALSE(s.csp);
  EXPECT_FALSE(s.dev_csp);
  EXPECT_FALSE(s.freeze_prototype);
  // Nothing is listed or switched off in the built-in record, so the policy may be modified;
  // CspModificationSwitch covers the other settings.
  EXPECT_TRUE(s.may_modify_csp("script-src"));
  EXPECT_FALSE(s.asset_protocol.enable);
  EXPECT_TRUE(s.asset_protocol.allowed_paths.empty());
  EXPECT_EQ(s.pattern, Pattern::Brownfield);
  EXPECT_TRUE(s.capabilities.empty());
  EXPECT_FALSE(s.headers);
  EXPECT_TRUE(c.plugins.empty());
}

TEST(Configuration, BuildAndBundleValues) {
  const Configuration c = make_configuration();
  EXPECT_EQ(c.build.dev_url, "http://localhost:1420/");
  // Both assertions have to stop the test: reading an empty optional is undefined, and std::get
  // throws if the variant holds something other than a directory.
  ASSERT_TRUE(c.build.frontend_dist);
  ASSERT_TRUE(std::holds_alternative<FrontendDirectory>(*c.build.frontend_dist));
  EXPECT_EQ(std::get<FrontendDirectory>(*c.build.frontend_dist).path, "../www");
  // The application's own address is neither the development URL above nor the address the main
  // window opens.
  EXPECT_EQ(c.app_url(), "orvane://localhost");
  EXPECT_FALSE(c.build.remove_unused_commands);
  EXPECT_TRUE(c.bundle.active);
  EXPECT_EQ(c.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                      "icons/128x128@2x.png", "icons/icon.icns",
                                                      "icons/icon.ico"}));
  EXPECT_FALSE(c.bundle.publisher);
  EXPECT_FALSE(c.bundle.copyright);
}

TEST(Configuration, MainWindowRecord) {
  const Configuration c = make_configuration();
  // Stops here if the count is wrong, because the next line takes a reference to the first
  // element.
  ASSERT_EQ(c.app.windows.size(), 1u);
  const WindowConfig& w = c.app.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url, "https://qorva.karvel.ai/");
  // The literal above fixes the address and this line ties it to the build setting, so neither can
  // change without the other.
  EXPECT_EQ(w.url, build::web_origin);
  EXPECT_EQ(w.title, "KarvelQorva");
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 820);
  EXPECT_EQ(w.min_width, 960);
  EXPECT_EQ(w.min_height, 600);
  EXPECT_FALSE(w.max_width);
  EXPECT_FALSE(w.max_height);
  EXPECT_FALSE(w.x);
  EXPECT_FALSE(w.y);
  EXPECT_TRUE(w.center);
  EXPECT_FALSE(w.prevent_overflow);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_TRUE(w.visible && w.focus && w.focusable && w.decorations && w.shadow);
  // The flags are joined into one condition, so a failure says that some flag is on but not which
  // one.
  EXPECT_FALSE(w.fullscreen || w.maximized || w.transparent || w.always_on_top ||
               w.always_on_bottom || w.visible_on_all_workspaces || w.content_protected ||
               w.skip_taskbar || w.incognito || w.zoom_hotkeys_enabled || w.javascript_disabled ||
               w.accept_first_mouse || w.hidden_title || w.use_https_scheme);
  EXPECT_TRUE(w.drag_drop_enabled);
  EXPECT_TRUE(w.allow_link_preview);
  EXPECT_TRUE(w.general_autofill_enabled);
  EXPECT_EQ(w.title_bar_style, TitleBarStyle::Visible);
  EXPECT_EQ(w.scroll_bar_style, ScrollBarStyle::Default);
  EXPECT_FALSE(w.theme || w.user_agent || w.devtools || w.background_color ||
               w.background_throttling || w.data_directory || w.data_store_identifier || w.parent ||
               w.proxy_url);
}

// The label already defaults to "main", but the URL and title differ from the built-in window's,
// so make_configuration has to set both.
TEST(Configuration, AbsentWindowFieldsTakeTheirDefaults) {
  const WindowConfig w;
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Orvane App");
}

// The switch takes either a boolean or a list. True refuses modification, while a list refuses it
// only for the directives it names.
TEST(Configuration, CspModificationSwitch) {
  SecurityConfig s;
  s.disable_asset_csp_modification = true;
  EXPECT_FALSE(s.may_modify_csp("script-src"));
  // Assigning the list replaces the earlier true, which is why script-src may be modified again.
  s.disable_asset_csp_modification = std::vector<std::string>{"style-src"};
  EXPECT_TRUE(s.may_modify_csp("script-src"));
  EXPECT_FALSE(s.may_modify_csp("style-src"));
}

}  // namespace
}  // namespace kq::config
