#include "config/capabilities.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <set>
#include <span>
#include <stdexcept>
#include <utility>

namespace kq::config {
namespace {

using Names = std::span<const std::string_view>;

// --- Commands of each family --------------------------------------------------------------------

constexpr std::string_view kAppCommands[] = {
    "app_hide",
    "app_show",
    "bundle_type",
    "default_window_icon",
    "fetch_data_store_identifiers",
    "identifier",
    "name",
    "register_listener",
    "remove_data_store",
    "remove_listener",
    "set_app_theme",
    "set_dock_visibility",
    "supports_multiple_windows",
    "orvane_version",
    "version",
};
constexpr std::string_view kAppDefault[] = {
    "allow-version",         "allow-name",
    "allow-orvane-version",  "allow-identifier",
    "allow-bundle-type",     "allow-register-listener",
    "allow-remove-listener", "allow-supports-multiple-windows",
};

constexpr std::string_view kEventCommands[] = {"emit", "emit_to", "listen", "unlisten"};
constexpr std::string_view kEventDefault[] = {"allow-listen", "allow-unlisten", "allow-emit",
                                              "allow-emit-to"};

constexpr std::string_view kImageCommands[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::string_view kImageDefault[] = {"allow-new", "allow-from-bytes", "allow-from-path",
                                              "allow-rgba", "allow-size"};

constexpr std::string_view kMenuCommands[] = {
    "append",
    "create_default",
    "get",
    "insert",
    "is_checked",
    "is_enabled",
    "items",
    "new",
    "popup",
    "prepend",
    "remove",
    "remove_at",
    "set_accelerator",
    "set_as_app_menu",
    "set_as_help_menu_for_nsapp",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_checked",
    "set_enabled",
    "set_icon",
    "set_text",
    "text",
};
constexpr std::string_view kMenuDefault[] = {
    "allow-new",
    "allow-append",
    "allow-prepend",
    "allow-insert",
    "allow-remove",
    "allow-remove-at",
    "allow-items",
    "allow-get",
    "allow-popup",
    "allow-create-default",
    "allow-set-as-app-menu",
    "allow-set-as-window-menu",
    "allow-text",
    "allow-set-text",
    "allow-is-enabled",
    "allow-set-enabled",
    "allow-set-accelerator",
    "allow-set-as-windows-menu-for-nsapp",
    "allow-set-as-help-menu-for-nsapp",
    "allow-is-checked",
    "allow-set-checked",
    "allow-set-icon",
};

constexpr std::string_view kPathCommands[] = {
    "basename", "dirname",   "extname", "is_absolute",
    "join",     "normalize", "resolve", "resolve_directory",
};
constexpr std::string_view kPathDefault[] = {
    "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
    "allow-dirname",           "allow-extname", "allow-basename",  "allow-is-absolute",
};

constexpr std::string_view kResourcesCommands[] = {"close"};
constexpr std::string_view kResourcesDefault[] = {"allow-close"};

constexpr std::string_view kTrayCommands[] = {
    "get_by_id",
    "new",
    "remove_by_id",
    "set_icon",
    "set_icon_as_template",
    "set_icon_with_as_template",
    "set_menu",
    "set_show_menu_on_left_click",
    "set_temp_dir_path",
    "set_title",
    "set_tooltip",
    "set_visible",
};
constexpr std::string_view kTrayDefault[] = {
    "allow-new",
    "allow-get-by-id",
    "allow-remove-by-id",
    "allow-set-icon",
    "allow-set-menu",
    "allow-set-tooltip",
    "allow-set-title",
    "allow-set-visible",
    "allow-set-temp-dir-path",
    "allow-set-icon-as-template",
    "allow-set-icon-with-as-template",
    "allow-set-show-menu-on-left-click",
};

constexpr std::string_view kWebviewCommands[] = {
    "clear_all_browsing_data",
    "create_webview",
    "create_webview_window",
    "get_all_webviews",
    "internal_toggle_devtools",
    "print",
    "reparent",
    "set_webview_auto_resize",
    "set_webview_background_color",
    "set_webview_focus",
    "set_webview_position",
    "set_webview_size",
    "set_webview_zoom",
    "webview_close",
    "webview_hide",
    "webview_position",
    "webview_show",
    "webview_size",
};
constexpr std::string_view kWebviewDefault[] = {
    "allow-get-all-webviews",
    "allow-webview-position",
    "allow-webview-size",
    "allow-internal-toggle-devtools",
};

constexpr std::string_view kWindowCommands[] = {
    "activity_name",
    "available_monitors",
    "center",
    "close",
    "create",
    "current_monitor",
    "cursor_position",
    "destroy",
    "get_all_windows",
    "hide",
    "inner_position",
    "inner_size",
    "internal_toggle_maximize",
    "is_always_on_top",
    "is_closable",
    "is_decorated",
    "is_enabled",
    "is_focused",
    "is_fullscreen",
    "is_maximizable",
    "is_maximized",
    "is_minimizable",
    "is_minimized",
    "is_resizable",
    "is_visible",
    "maximize",
    "minimize",
    "monitor_from_point",
    "outer_position",
    "outer_size",
    "primary_monitor",
    "request_user_attention",
    "scale_factor",
    "scene_identifier",
    "set_always_on_bottom",
    "set_always_on_top",
    "set_background_color",
    "set_badge_count",
    "set_badge_label",
    "set_closable",
    "set_content_protected",
    "set_cursor_grab",
    "set_cursor_icon",
    "set_cursor_position",
    "set_cursor_visible",
    "set_decorations",
    "set_effects",
    "set_enabled",
    "set_focus",
    "set_focusable",
    "set_fullscreen",
    "set_icon",
    "set_ignore_cursor_events",
    "set_max_size",
    "set_maximizable",
    "set_min_size",
    "set_minimizable",
    "set_overlay_icon",
    "set_position",
    "set_progress_bar",
    "set_resizable",
    "set_shadow",
    "set_simple_fullscreen",
    "set_size",
    "set_size_constraints",
    "set_skip_taskbar",
    "set_theme",
    "set_title",
    "set_title_bar_style",
    "set_visible_on_all_workspaces",
    "show",
    "start_dragging",
    "start_resize_dragging",
    "theme",
    "title",
    "toggle_maximize",
    "unmaximize",
    "unminimize",
};
constexpr std::string_view kWindowDefault[] = {
    "allow-get-all-windows",    "allow-scale-factor",
    "allow-inner-position",     "allow-outer-position",
    "allow-inner-size",         "allow-outer-size",
    "allow-is-fullscreen",      "allow-is-minimized",
    "allow-is-maximized",       "allow-is-focused",
    "allow-is-decorated",       "allow-is-resizable",
    "allow-is-maximizable",     "allow-is-minimizable",
    "allow-is-closable",        "allow-is-visible",
    "allow-is-enabled",         "allow-title",
    "allow-current-monitor",    "allow-primary-monitor",
    "allow-monitor-from-point", "allow-available-monitors",
    "allow-cursor-position",    "allow-theme",
    "allow-is-always-on-top",   "allow-activity-name",
    "allow-scene-identifier",   "allow-internal-toggle-maximize",
};

constexpr std::string_view kLogCommands[] = {"log"};
constexpr std::string_view kLogDefault[] = {"allow-log"};

// The umbrella family: no commands of its own, its default set is every built-in default set.
constexpr std::string_view kCoreDefault[] = {
    "core:path:default",      "core:event:default", "core:window:default",
    "core:webview:default",   "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default",
};

struct FamilyData {
  std::string_view key;
  Names commands;
  Names default_set;
};

const std::array<FamilyData, 11> kFamilies{{
    {"core", {}, kCoreDefault},
    {"core:app", kAppCommands, kAppDefault},
    {"core:event", kEventCommands, kEventDefault},
    {"core:image", kImageCommands, kImageDefault},
    {"core:menu", kMenuCommands, kMenuDefault},
    {"core:path", kPathCommands, kPathDefault},
    {"core:resources", kResourcesCommands, kResourcesDefault},
    {"core:tray", kTrayCommands, kTrayDefault},
    {"core:webview", kWebviewCommands, kWebviewDefault},
    {"core:window", kWindowCommands, kWindowDefault},
    {"log", kLogCommands, kLogDefault},
}};

constexpr std::string_view kDefaultSet = "default";

std::string hyphenated(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

std::vector<std::string> to_strings(Names names) {
  return {names.begin(), names.end()};
}

// The family name used in command names: the key without its "core:" prefix.
std::string_view family_name(std::string_view key) {
  constexpr std::string_view prefix = "core:";
  return key.starts_with(prefix) ? key.substr(prefix.size()) : key;
}

// Expands permission references of one capability into grant tables.
class Resolver {
 public:
  Resolver(const AclCatalogue& catalogue, AccessTables& tables)
      : catalogue_(catalogue), tables_(tables) {}

  void add(const Capability& capability) {
    std::vector<CallerContext> contexts;
    if (capability.remote_urls.empty()) {
      contexts.push_back(CallerContext::local());
    } else {
      for (const auto& url : capability.remote_urls) {
        auto context = CallerContext::remote_pattern(url);
        if (!context) throw std::logic_error("URL pattern does not compile: " + url);
        contexts.push_back(std::move(*context));
      }
    }
    windows_ = LabelPatterns(capability.windows);
    webviews_ = LabelPatterns(capability.webviews);
    contexts_ = &contexts;
    visited_.clear();
    for (const auto& reference : capability.permissions) expand_reference(reference, 0);
  }

 private:
  static constexpr int kMaxDepth = 16;

  // "family:key:identifier" → family key and identifier, split at the last colon.
  void expand_reference(std::string_view reference, int depth) {
    const std::size_t colon = reference.rfind(':');
    if (colon == std::string_view::npos) {
      throw std::logic_error("permission reference without family: " + std::string(reference));
    }
    expand(reference.substr(0, colon), reference.substr(colon + 1), depth);
  }

  void expand(std::string_view family_key, std::string_view identifier, int depth) {
    if (depth > kMaxDepth) throw std::logic_error("permission sets nest too deeply");
    const auto family = catalogue_.families.find(family_key);
    if (family == catalogue_.families.end()) {
      throw std::logic_error("unknown permission family: " + std::string(family_key));
    }
    std::string qualified = std::string(family_key) + ":" + std::string(identifier);
    if (!visited_.insert(qualified).second) return;

    const AclPermissionSet* set = nullptr;
    if (identifier == kDefaultSet && family->second.default_set) {
      set = &*family->second.default_set;
    } else if (const auto it = family->second.permission_sets.find(identifier);
               it != family->second.permission_sets.end()) {
      set = &it->second;
    }
    if (set) {
      for (const auto& member : set->permissions) {
        if (member.find(':') != std::string::npos) {
          expand_reference(member, depth + 1);
        } else {
          expand(family_key, member, depth + 1);
        }
      }
      return;
    }
    const auto permission = family->second.permissions.find(identifier);
    if (permission == family->second.permissions.end()) {
      throw std::logic_error("unknown permission: " + qualified);
    }
    collect(tables_.allowed, family_key, permission->second.commands_allow);
    collect(tables_.denied, family_key, permission->second.commands_deny);
  }

  void collect(GrantTable& table, std::string_view family_key,
               const std::vector<std::string>& commands) {
    for (const auto& command : commands) {
      std::string name = "plugin:";
      name += family_name(family_key);
      name += '|';
      name += command;
      auto& grants = table[std::move(name)];
      for (const auto& context : *contexts_) {
        grants.push_back(CommandGrant{context, windows_, webviews_, std::nullopt});
      }
    }
  }

  const AclCatalogue& catalogue_;
  AccessTables& tables_;
  LabelPatterns windows_;
  LabelPatterns webviews_;
  const std::vector<CallerContext>* contexts_ = nullptr;
  std::set<std::string, std::less<>> visited_;
};

bool has_wildcard(std::string_view pattern) {
  return pattern.find_first_of("*?[\\") != std::string_view::npos;
}

}  // namespace

std::optional<CallerContext> CallerContext::remote_pattern(std::string_view pattern) {
  auto compiled = UrlPattern::compile(pattern);
  if (!compiled) return std::nullopt;
  return CallerContext{
      Remote{std::string(pattern), std::make_shared<const UrlPattern>(std::move(*compiled))}};
}

bool context_covers(const CallerContext& grant, const CallerContext& caller) {
  const auto* grant_remote = std::get_if<CallerContext::Remote>(&grant.kind);
  const auto* caller_remote = std::get_if<CallerContext::Remote>(&caller.kind);
  if (!grant_remote) return caller_remote == nullptr;
  return caller_remote && grant_remote->pattern &&
         grant_remote->pattern->matches(caller_remote->url);
}

bool label_matches(std::string_view pattern, std::string_view label) {
  // Without wildcard characters fnmatch compares byte for byte; skip the copies it needs.
  if (!has_wildcard(pattern)) return pattern == label;
  if (pattern.find('\0') != std::string_view::npos || label.find('\0') != std::string_view::npos) {
    return false;
  }
  // fnmatch wants terminated strings; labels and patterns are short, so they usually fit here.
  constexpr std::size_t kInline = 128;
  if (pattern.size() < kInline && label.size() < kInline) {
    std::array<char, kInline> p{};
    std::array<char, kInline> l{};
    std::copy(pattern.begin(), pattern.end(), p.begin());
    std::copy(label.begin(), label.end(), l.begin());
    return ::fnmatch(p.data(), l.data(), 0) == 0;
  }
  return ::fnmatch(std::string(pattern).c_str(), std::string(label).c_str(), 0) == 0;
}

LabelPatterns::LabelPatterns(std::vector<std::string> patterns) {
  if (patterns.empty()) return;
  auto data = std::make_shared<Data>();
  for (const auto& p : patterns) data->literal.push_back(!has_wildcard(p));
  data->patterns = std::move(patterns);
  data_ = std::move(data);
}

const std::vector<std::string>& LabelPatterns::list() const {
  static const std::vector<std::string> none;
  return data_ ? data_->patterns : none;
}

bool LabelPatterns::any_matches(std::string_view label) const {
  if (!data_) return false;
  for (std::size_t i = 0; i < data_->patterns.size(); ++i) {
    const std::string& pattern = data_->patterns[i];
    if (data_->literal[i] ? pattern == label : label_matches(pattern, label)) return true;
  }
  return false;
}

AclCatalogue make_catalogue() {
  AclCatalogue catalogue;
  for (const FamilyData& data : kFamilies) {
    AclFamily family;
    for (const std::string_view command : data.commands) {
      const std::string suffix = hyphenated(command);
      AclPermission allow;
      allow.identifier = "allow-" + suffix;
      allow.commands_allow.emplace_back(command);
      AclPermission deny;
      deny.identifier = "deny-" + suffix;
      deny.commands_deny.emplace_back(command);
      family.permissions.emplace(allow.identifier, std::move(allow));
      family.permissions.emplace(deny.identifier, std::move(deny));
    }
    family.default_set =
        AclPermissionSet{std::string(kDefaultSet), "", to_strings(data.default_set)};
    catalogue.families.emplace(data.key, std::move(family));
  }
  return catalogue;
}

Capability make_capability() {
  Capability capability;
  capability.identifier = "main-window";
  capability.description = "Core commands for the application's own pages in the main window";
  capability.windows = {"main"};
  capability.permissions = {"core:default"};
  return capability;
}

AccessTables resolve_tables(const AclCatalogue& catalogue,
                            const std::vector<Capability>& capabilities) {
  AccessTables tables;
  Resolver resolver(catalogue, tables);
  for (const auto& capability : capabilities) resolver.add(capability);
  return tables;
}

AccessTables resolve_tables(const AclCatalogue& catalogue) {
  return resolve_tables(catalogue, {make_capability()});
}

}  // namespace kq::config
