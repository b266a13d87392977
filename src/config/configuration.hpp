// The configuration record: every setting of the application as constant data.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kq::config {

struct LogicalPosition {
  double x = 0;
  double y = 0;
  friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

struct Color {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  friend bool operator==(const Color&, const Color&) = default;
};

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Color> color;
};

// `preventOverflow`: a flag, or a margin kept free inside the work area.
using PreventOverflow = std::variant<bool, LogicalSize>;

// One window of the application. Member defaults are those of a record that names nothing.
struct WindowConfig {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";  // external URL, URL of another scheme, or application path
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x, y;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<PreventOverflow> prevent_overflow;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  std::string title = "Orvane App";
  bool fullscreen = false;
  bool focus = true, focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false, always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<Theme> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  std::optional<LogicalPosition> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<WindowEffects> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<Color> background_color;
  std::optional<BackgroundThrottling> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
  std::optional<std::string> activity_name, created_by_activity_name, requested_by_scene_identifier;
  bool general_autofill_enabled = true;
};

// A content security policy: one policy text, or directives mapped to their sources.
using DirectiveMap = std::map<std::string, std::vector<std::string>>;
using ContentSecurityPolicy = std::variant<std::string, DirectiveMap>;

enum class Pattern { Brownfield, Isolation };

struct AssetProtocol {
  bool enable = false;
  std::vector<std::string> allowed_paths;  // the scope: an empty list of allowed paths
};

struct SecurityConfig {
  std::optional<ContentSecurityPolicy> csp;
  std::optional<ContentSecurityPolicy> dev_csp;
  bool freeze_prototype = false;
  // false, true, or the directive names whose policy is left unmodified.
  std::variant<bool, std::vector<std::string>> disable_asset_csp_modification = false;
  AssetProtocol asset_protocol;
  Pattern pattern = Pattern::Brownfield;
  std::vector<std::string> capabilities;
  // Extra response headers for local content, in order.
  std::optional<std::vector<std::pair<std::string, std::string>>> headers;

  // Whether the policy of the given directive ("script-src", "style-src") may be modified.
  bool may_modify_csp(std::string_view directive) const;
};

struct AppConfig {
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  bool tray_icon = false;  // no tray icon is configured
  bool macos_private_api = false;
  bool with_global_api = false;
  bool enable_gtk_app_id = false;
};

struct FrontendDirectory {
  std::string path;
};
struct FrontendUrl {
  std::string url;
};
using FrontendLocation = std::variant<FrontendDirectory, FrontendUrl, std::vector<std::string>>;

struct BuildConfig {
  std::optional<std::string> dev_url;
  std::optional<FrontendLocation> frontend_dist;
  std::optional<std::string> runner;
  std::optional<std::string> before_dev_command, before_build_command, before_bundle_command;
  std::optional<std::vector<std::string>> features;
  bool remove_unused_commands = false;
  std::vector<std::string> additional_watch_folders;
};

struct BundleConfig {
  bool active = true;
  std::string targets = "all";
  std::vector<std::string> icons;
  std::optional<std::string> publisher;
  std::optional<std::string> copyright;
};

struct Configuration {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;
  std::optional<std::string> schema;
  std::optional<std::string> main_binary_name;
  AppConfig app;
  BuildConfig build;
  BundleConfig bundle;
  std::map<std::string, std::string> plugins;  // per-family settings (JSON texts): none

  // The base URL of the application's own pages: the front-end URL when the front end is one,
  // otherwise the local content URL.
  std::string app_url() const;
};

// The local content URL under which the program serves its own pages.
inline constexpr std::string_view kLocalContentUrl = "orvane://localhost";

// Builds the program's configuration record.
Configuration make_configuration();

}  // namespace kq::config
