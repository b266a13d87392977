// The permission catalogue, the resolved tables, the access check with its refusal messages, and
// the label and URL patterns it relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/authority.hpp"
#include "bridge/command_family.hpp"
#include "bridge/dispatcher.hpp"
#include "config/capabilities.hpp"
#include "config/url_pattern.hpp"

namespace kq {
namespace {

using bridge::CommandAuthority;
using config::UrlPattern;

constexpr std::string_view kLocalPage = "orvane://localhost/index.html";
constexpr std::string_view kRemotePage = "https://qorva.karvel.ai/app?x=1";

// --- Catalogue -----------------------------------------------------------------------------------

TEST(AclCatalogue, FamiliesCommandsAndDefaultSets) {
  struct Row {
    std::string_view key;
    std::size_t commands;
    std::size_t default_set;
  };
  const Row rows[] = {
      {"core", 0, 9},           {"core:app", 15, 8},   {"core:event", 4, 4},
      {"core:image", 5, 5},     {"core:menu", 22, 22}, {"core:path", 8, 8},
      {"core:resources", 1, 1}, {"core:tray", 12, 12}, {"core:webview", 18, 4},
      {"core:window", 78, 28},  {"log", 1, 1},
  };
  const auto catalogue = config::make_catalogue();
  ASSERT_EQ(catalogue.families.size(), std::size(rows));
  auto family = catalogue.families.begin();
  std::size_t permissions = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    ASSERT_EQ(family->first, row.key);  // byte-wise key order
    const config::AclFamily& f = family->second;
    EXPECT_EQ(f.permissions.size(), 2 * row.commands);
    ASSERT_TRUE(f.default_set);
    EXPECT_EQ(f.default_set->identifier, "default");
    EXPECT_EQ(f.default_set->description, "");
    EXPECT_EQ(f.default_set->permissions.size(), row.default_set);
    EXPECT_TRUE(f.permission_sets.empty());
    EXPECT_FALSE(f.global_scope_schema);
    for (const auto& [id, permission] : f.permissions) {
      EXPECT_EQ(permission.identifier, id);
      // Exactly one command, allowed or denied according to the prefix, named with underscores.
      const bool allow = id.starts_with("allow-");
      const auto& named = allow ? permission.commands_allow : permission.commands_deny;
      const auto& other = allow ? permission.commands_deny : permission.commands_allow;
      ASSERT_EQ(named.size(), 1u) << id;
      EXPECT_TRUE(other.empty()) << id;
      std::string hyphenated = named.front();
      std::replace(hyphenated.begin(), hyphenated.end(), '_', '-');
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + hyphenated);
      EXPECT_FALSE(permission.description || permission.scope_allow || permission.scope_deny ||
                   permission.platforms || permission.version)
          << id;
    }
    permissions += f.permissions.size();
    ++family;
  }
  EXPECT_EQ(permissions, 328u);
}

TEST(AclCatalogue, CataloguedButNotGranted) {
  const auto catalogue = config::make_catalogue();
  const auto tables = config::resolve_tables(catalogue);
  const auto& families = catalogue.families;

  const auto& log = families.at("log");
  EXPECT_TRUE(log.permissions.contains("allow-log"));
  EXPECT_EQ(log.default_set->permissions, std::vector<std::string>{"allow-log"});
  EXPECT_FALSE(tables.allowed.contains("plugin:log|log"));

  const auto& window = families.at("core:window");
  EXPECT_TRUE(window.permissions.contains("allow-title"));
  EXPECT_TRUE(window.permissions.contains("allow-set-title"));
  EXPECT_TRUE(tables.allowed.contains("plugin:window|title"));
  EXPECT_FALSE(tables.allowed.contains("plugin:window|set_title"));

  for (const char* command : {"default_window_icon", "app_hide", "set_app_theme"}) {
    std::string id = std::string("allow-") + command;
    std::replace(id.begin(), id.end(), '_', '-');
    EXPECT_TRUE(families.at("core:app").permissions.contains(id)) << id;
    EXPECT_FALSE(tables.allowed.contains(std::string("plugin:app|") + command)) << command;
  }
}

// --- Resolved tables -----------------------------------------------------------------------------

TEST(AclTables, AllowedTableHoldsExactlyTheGrantedCommands) {
  std::vector<std::string> expected = {
      "plugin:app|bundle_type",
      "plugin:app|identifier",
      "plugin:app|name",
      "plugin:app|register_listener",
      "plugin:app|remove_listener",
      "plugin:app|supports_multiple_windows",
      "plugin:app|orvane_version",
      "plugin:app|version",
      "plugin:event|emit",
      "plugin:event|emit_to",
      "plugin:event|listen",
      "plugin:event|unlisten",
      "plugin:image|from_bytes",
      "plugin:image|from_path",
      "plugin:image|new",
      "plugin:image|rgba",
      "plugin:image|size",
      "plugin:menu|append",
      "plugin:menu|create_default",
      "plugin:menu|get",
      "plugin:menu|insert",
      "plugin:menu|is_checked",
      "plugin:menu|is_enabled",
      "plugin:menu|items",
      "plugin:menu|new",
      "plugin:menu|popup",
      "plugin:menu|prepend",
      "plugin:menu|remove",
      "plugin:menu|remove_at",
      "plugin:menu|set_accelerator",
      "plugin:menu|set_as_app_menu",
      "plugin:menu|set_as_help_menu_for_nsapp",
      "plugin:menu|set_as_window_menu",
      "plugin:menu|set_as_windows_menu_for_nsapp",
      "plugin:menu|set_checked",
      "plugin:menu|set_enabled",
      "plugin:menu|set_icon",
      "plugin:menu|set_text",
      "plugin:menu|text",
      "plugin:path|basename",
      "plugin:path|dirname",
      "plugin:path|extname",
      "plugin:path|is_absolute",
      "plugin:path|join",
      "plugin:path|normalize",
      "plugin:path|resolve",
      "plugin:path|resolve_directory",
      "plugin:resources|close",
      "plugin:tray|get_by_id",
      "plugin:tray|new",
      "plugin:tray|remove_by_id",
      "plugin:tray|set_icon",
      "plugin:tray|set_icon_as_template",
      "plugin:tray|set_icon_with_as_template",
      "plugin:tray|set_menu",
      "plugin:tray|set_show_menu_on_left_click",
      "plugin:tray|set_temp_dir_path",
      "plugin:tray|set_title",
      "plugin:tray|set_tooltip",
      "plugin:tray|set_visible",
      "plugin:webview|get_all_webviews",
      "plugin:webview|internal_toggle_devtools",
      "plugin:webview|webview_position",
      "plugin:webview|webview_size",
      "plugin:window|activity_name",
      "plugin:window|available_monitors",
      "plugin:window|current_monitor",
      "plugin:window|cursor_position",
      "plugin:window|get_all_windows",
      "plugin:window|inner_position",
      "plugin:window|inner_size",
      "plugin:window|internal_toggle_maximize",
      "plugin:window|is_always_on_top",
      "plugin:window|is_closable",
      "plugin:window|is_decorated",
      "plugin:window|is_enabled",
      "plugin:window|is_focused",
      "plugin:window|is_fullscreen",
      "plugin:window|is_maximizable",
      "plugin:window|is_maximized",
      "plugin:window|is_minimizable",
      "plugin:window|is_minimized",
      "plugin:window|is_resizable",
      "plugin:window|is_visible",
      "plugin:window|monitor_from_point",
      "plugin:window|outer_position",
      "plugin:window|outer_size",
      "plugin:window|primary_monitor",
      "plugin:window|scale_factor",
      "plugin:window|scene_identifier",
      "plugin:window|theme",
      "plugin:window|title",
  };
  ASSERT_EQ(expected.size(), 92u);
  std::sort(expected.begin(), expected.end());

  const auto tables = config::resolve_tables(config::make_catalogue());
  std::vector<std::string> keys;
  for (const auto& [name, grants] : tables.allowed) {
    keys.push_back(name);
    SCOPED_TRACE(name);
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_TRUE(grants[0].context.is_local());
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(grants[0].webviews.empty());
    EXPECT_FALSE(grants[0].scope_id);
  }
  EXPECT_EQ(keys, expected);
  EXPECT_TRUE(tables.denied.empty());
  EXPECT_FALSE(tables.own_rules);
  EXPECT_TRUE(tables.command_scopes.empty());
  EXPECT_TRUE(tables.global_scopes.empty());
}

TEST(AclTables, ReferenceToMissingPermissionIsRejected) {
  const auto catalogue = config::make_catalogue();
  for (const char* reference : {"core:window:allow-nothing", "nofamily:default", "default"}) {
    config::Capability capability = config::make_capability();
    capability.permissions = {reference};
    EXPECT_THROW(config::resolve_tables(catalogue, {capability}), std::logic_error) << reference;
  }
}

// --- Grant resolution with remote contexts, deny rules and web view patterns ---------------------

TEST(AuthorityResolveGrants, ContextsDenyRulesAndLabels) {
  const auto catalogue = config::make_catalogue();
  auto capability = [](std::vector<std::string> windows, std::vector<std::string> webviews,
                       std::vector<std::string> remote, std::vector<std::string> permissions) {
    config::Capability c;
    c.windows = std::move(windows);
    c.webviews = std::move(webviews);
    c.remote_urls = std::move(remote);
    c.permissions = std::move(permissions);
    return c;
  };
  const std::vector<config::Capability> capabilities = {
      capability({"main"}, {}, {}, {"core:window:allow-title", "core:window:allow-theme"}),
      capability({}, {"panel-*"}, {"https://*.example.com/*"},
                 {"core:window:allow-title", "core:window:allow-inner-size"}),
      capability({"*"}, {}, {"https://blocked.example.com/*"}, {"core:window:deny-title"}),
  };
  const CommandAuthority authority(catalogue, config::resolve_tables(catalogue, capabilities));

  struct Case {
    std::string_view command, window, webview, url;
    std::size_t grants;  // 0: none
  };
  const Case cases[] = {
      {"plugin:window|title", "main", "main", kLocalPage, 1},
      {"plugin:window|title", "other", "panel-1", kLocalPage, 0},
      {"plugin:window|title", "other", "panel-1", "https://app.example.com/x", 1},
      {"plugin:window|title", "main", "main", "https://app.example.com/x", 0},
      {"plugin:window|title", "other", "panel-1", "https://app.example.org/x", 0},
      // The deny rule wins for the callers it covers, whatever the labels.
      {"plugin:window|title", "other", "panel-1", "https://blocked.example.com/x", 0},
      {"plugin:window|inner_size", "other", "panel-1", "https://blocked.example.com/x", 1},
      {"plugin:window|inner_size", "other", "side", "https://app.example.com/", 0},
      {"plugin:window|theme", "main", "main", "https://app.example.com/", 0},
      {"plugin:window|theme", "main", "whatever", kLocalPage, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + std::string(c.window) + "/" +
                 std::string(c.webview) + " " + std::string(c.url));
    const auto grants =
        authority.resolve_grants(c.command, c.window, c.webview, authority.classify(c.url));
    EXPECT_EQ(grants ? grants->size() : 0u, c.grants);
    EXPECT_TRUE(!grants || !grants->empty());
  }
}

// --- The access check and its refusal messages ---------------------------------------------------

class RecordingFamily : public bridge::CommandFamily {
 public:
  RecordingFamily(std::string name, std::set<std::string, std::less<>> commands,
                  std::vector<std::string>& log)
      : name_(std::move(name)), commands_(std::move(commands)), log_(log) {}
  std::string_view name() const override { return name_; }
  bool has_command(std::string_view command) const override { return commands_.contains(command); }
  void invoke(bridge::Invocation call) override {
    log_.push_back("dispatched to family " + name_ + " with command " + call.command);
  }

 private:
  std::string name_;
  std::set<std::string, std::less<>> commands_;
  std::vector<std::string>& log_;
};

TEST(AuthorityDispatch, RefusesOrDispatchesEachCall) {
  std::vector<std::string> log;
  bridge::FamilyRegistry families;
  for (const char* name : {"path", "event", "webview", "app", "resources", "image", "menu"}) {
    families.add(
        std::make_unique<RecordingFamily>(name, std::set<std::string, std::less<>>{}, log));
  }
  families.add(std::make_unique<RecordingFamily>(
      "window", std::set<std::string, std::less<>>{"inner_size", "title", "set_title"}, log));
  families.add(std::make_unique<RecordingFamily>("__ORVANE_CHANNEL__",
                                                 std::set<std::string, std::less<>>{"fetch"}, log));
  const CommandAuthority authority;
  std::ostringstream diagnostics;
  const bridge::Dispatcher dispatcher(bridge::InvokeKey("key"), authority, families, diagnostics);

  struct Case {
    std::string_view command, url, window, webview, outcome;
  };
  const Case cases[] = {
      {"plugin:window|inner_size", kLocalPage, "main", "main",
       "dispatched to family window with command inner_size"},
      {"plugin:window|inner_size", kRemotePage, "main", "main",
       "Command plugin:window|inner_size not allowed by ACL"},
      {"plugin:window|inner_size", kLocalPage, "settings", "main",
       "Command plugin:window|inner_size not allowed by ACL"},
      {"plugin:window|inner_size", kLocalPage, "main", "any-webview",
       "dispatched to family window with command inner_size"},
      {"plugin:window|set_title", kLocalPage, "main", "main",
       "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:tray|new", kLocalPage, "main", "main", "plugin tray not found"},
      {"plugin:log|log", kLocalPage, "main", "main", "Command plugin:log|log not allowed by ACL"},
      {"plugin:path|join", kLocalPage, "main", "main", "Command join not found"},
      {"plugin:__ORVANE_CHANNEL__|fetch", kLocalPage, "main", "main",
       "dispatched to family __ORVANE_CHANNEL__ with command fetch"},
      {"plugin:__ORVANE_CHANNEL__|fetch", kRemotePage, "main", "main",
       "dispatched to family __ORVANE_CHANNEL__ with command fetch"},
      {"plugin:__ORVANE_CHANNEL__|fetch", "no url", "other", "other",
       "dispatched to family __ORVANE_CHANNEL__ with command fetch"},
      {"my_command", kLocalPage, "main", "main", "Command my_command not found"},
      {"my_command", kLocalPage, "other", "other", "Command my_command not found"},
      {"my_command", kRemotePage, "main", "main", "Command my_command not allowed by ACL"},
      {"plugin:window", kLocalPage, "main", "main", "Command plugin:window not allowed by ACL"},
      {"plugin:", kLocalPage, "main", "main", "Command plugin: not allowed by ACL"},
      {"plugin", kLocalPage, "main", "main", "Command plugin not found"},
      {"plugin:window|title|x", kLocalPage, "main", "main",
       "Command plugin:window|title|x not allowed by ACL"},
      {"plugin:window|inner_size", "orvane://example.com/index.html", "main", "main",
       "Command plugin:window|inner_size not allowed by ACL"},
      {"plugin:window|inner_size", "not a url", "main", "main",
       "Command plugin:window|inner_size not allowed by ACL"},
      {"plugin:window|Inner_Size", kLocalPage, "main", "main",
       "Command plugin:window|Inner_Size not allowed by ACL"},
      {"PLUGIN:window|inner_size", kLocalPage, "main", "main",
       "Command PLUGIN:window|inner_size not found"},
      {"PLUGIN:window|inner_size", kRemotePage, "main", "main",
       "Command PLUGIN:window|inner_size not allowed by ACL"},
      {"plugin:window|inner_size\t\"\xff", kLocalPage, "main", "main",
       "Command plugin:window|inner_size\t\"\xff not allowed by ACL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " from " + std::string(c.url) + " in " +
                 std::string(c.window));
    log.clear();
    bridge::InvokeRequest request;
    request.cmd = c.command;
    request.url = c.url;
    bridge::Resolver resolver([&](bridge::InvokeResponse response) {
      const auto* error = std::get_if<bridge::InvokeResponse::Error>(&response.result);
      ASSERT_NE(error, nullptr);
      log.push_back(std::string(error->value.as_string()));
    });
    const bridge::Caller caller{std::string(c.window), std::string(c.webview)};
    bridge::Authorization decision = dispatcher.authorize(request, caller);
    dispatcher.run(std::move(decision), std::move(request), resolver, caller);
    EXPECT_EQ(log, std::vector<std::string>{std::string(c.outcome)});
  }
}

// --- Caller classification -----------------------------------------------------------------------

TEST(AuthorityClassifyCaller, LocalOnlyForTheLocalContentHostOrTheBaseOrigin) {
  struct Case {
    std::string_view url, base;
    bool local;
  };
  constexpr std::string_view kLocal = config::kLocalContentUrl;
  const Case cases[] = {
      {kLocalPage, kLocal, true},
      {"orvane://localhost", kLocal, true},
      {"orvane://localhost:8080/x?y#z", kLocal, true},
      {"ORVANE://localhost/", kLocal, true},
      {"orvane://localhost/p/q?r=1&s=%2F#f?g", kLocal, true},
      {"orvane://LOCALHOST/", kLocal, false},
      {"orvane://localhost@example.com/", kLocal, false},
      {"orvane://localhost/a b", kLocal, false},
      {"orvane://localhost/%zz", kLocal, false},
      {"orvane://localhost/#a#b", kLocal, false},
      {"orvane://example.com/index.html", kLocal, false},
      {"orvane://localhost.example.com/", kLocal, false},
      {"orvane:localhost", kLocal, false},
      {"http://localhost/", kLocal, false},
      {kRemotePage, kLocal, false},
      {"not a url", kLocal, false},
      {"", kLocal, false},
      {"https://app.example.com/page?q#h", "https://app.example.com/base/", true},
      {"https://APP.example.com:443/", "https://app.example.com", true},
      {"https://app.example.com:8443/", "https://app.example.com", false},
      {"http://app.example.com/", "https://app.example.com", false},
      {"https://other.example.com/", "https://app.example.com", false},
      {"custom://Host/a", "custom://Host/b", true},
      {"custom://host/a", "custom://Host/b", false},
      // A base with an opaque path cannot serve as a base.
      {"mailto:someone@example.com", "mailto:other@example.com", false},
      {"https://app.example.com/", "not a url", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " against " + std::string(c.base));
    const auto context = bridge::classify_caller(c.url, c.base);
    EXPECT_EQ(context.is_local(), c.local);
    EXPECT_EQ(bridge::classify_caller_by_parsing(c.url, c.base).is_local(), c.local);
    if (const auto* remote = std::get_if<config::CallerContext::Remote>(&context.kind)) {
      EXPECT_EQ(remote->url, c.url);
      EXPECT_EQ(remote->pattern, nullptr);
    }
  }
}

// --- Label patterns ------------------------------------------------------------------------------

TEST(LabelPattern, ShellWildcards) {
  struct Case {
    std::string_view pattern, label;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "", false},
      {"", "", true},
      {"*", "anything", true},
      {"*", "", true},
      {"*", "a/b", true},
      {"*", ".hidden", true},
      {"ma*", "main", true},
      {"*in", "main", true},
      {"ma*", "mb", false},
      {"m?in", "main", true},
      {"m?in", "min", false},
      {"?", "/", true},
      {"[a-z]ain", "main", true},
      {"[a-z]ain", "Main", false},
      {"[!x]ain", "main", true},
      {"[!m]ain", "main", false},
      {"[mn]*", "n-1", true},
      {"a\\*", "a*", true},
      {"a\\*", "ab", false},
      {"*", std::string_view("a\0b", 3), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(config::label_matches(c.pattern, c.label), c.matches)
        << "'" << c.pattern << "' vs '" << c.label << "'";
  }
}

// --- URL patterns --------------------------------------------------------------------------------

TEST(UrlPattern, MatchesUrls) {
  struct Case {
    std::string pattern, url;
    bool matches;
  };
  const std::string app = "https://*.example.com/app/:page";
  const Case cases[] = {
      {app, "https://www.example.com/app/home", true},
      {app, "https://a.b.example.com/app/home", true},
      {app, "https://WWW.Example.COM/app/home", true},
      {app, "https://www.example.com/app/home?x=1#top", true},
      {app, "https://www.example.com:443/app/home", true},
      {app, "https://example.com/app/home", false},
      {app, "https://www.example.com/app/", false},
      {app, "https://www.example.com/app/home/more", false},
      {app, "https://www.example.com:8443/app/home", false},
      {app, "http://www.example.com/app/home", false},
      {app, "https://www.example.com/APP/home", false},
      {app, "not a url", false},
      {"https://example.com", "https://example.com:8443/any/path?q#h", true},
      {"https://example.com", "https://example.org/", false},
      {"https://:sub.example.com/*", "https://api.example.com/x", true},
      {"https://:sub.example.com/*", "https://a.b.example.com/x", false},
      {"https://example.com/app/*", "https://example.com/app/../admin", false},
      {"https://example.com/app/*", "https://example.com/app/x/../y", true},
      {"https://example.com/", "https://example.com", true},
      {"https://example.com/a?x=1", "https://example.com/a?x=1#h", true},
      {"https://example.com/a?x=1", "https://example.com/a?x=2", false},
      {"https://example.com/a#top", "https://example.com/a#top", true},
      {"https://example.com/a#top", "https://example.com/a?q#top", false},
      {"https://example.com/*", "https://user:pw@example.com/x", true},
      {"https://user:*@example.com/*", "https://user:pw@example.com/x", true},
      {"https://user:*@example.com/*", "https://other:pw@example.com/x", false},
      {"https://example.com:*/x", "https://example.com:8080/x", true},
      {"*://example.com/*", "ftp://example.com/f", true},
      {"http://[::1]:8080/*", "http://[::1]:8080/x", true},
      {"orvane://localhost/*", "orvane://localhost/index.html", true},
      {"https://example.com/a\\*b", "https://example.com/a*b", true},
      {"https://example.com/a\\*b", "https://example.com/aXb", false},
      {"https://example.com/*a*a*a*a*a*a*a*b", "https://example.com/" + std::string(5000, 'a'),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " vs " + c.url.substr(0, 80));
    const auto pattern = UrlPattern::compile(c.pattern);
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->matches(c.url), c.matches);
  }
}

TEST(UrlPattern, ComponentsMissingFromTheText) {
  struct Case {
    std::string_view pattern;
    std::array<std::string_view, UrlPattern::kComponentCount> components;
  };
  const Case cases[] = {
      {"https://example.com/app", {"https", "*", "*", "example.com", "", "/app", "*", "*"}},
      {"https://example.com:443", {"https", "*", "*", "example.com", "", "*", "*", "*"}},
      {"https://example.com#h", {"https", "*", "*", "example.com", "", "/", "", "h"}},
      {"data:text/*", {"data", "*", "*", "", "", "text/*", "*", "*"}},
      {"http://u:1@h:81/?q", {"http", "u", "1", "h", "81", "/", "q", "*"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const auto pattern = UrlPattern::compile(c.pattern);
    ASSERT_TRUE(pattern);
    for (std::size_t i = 0; i < UrlPattern::kComponentCount; ++i) {
      EXPECT_EQ(pattern->component(static_cast<UrlPattern::Component>(i)), c.components[i]) << i;
    }
  }
}

TEST(UrlPattern, RejectsUnsupportedOrMalformedText) {
  for (const char* text :
       {"", "example.com/app", "/relative", ":https", "ht tp://x", "https://example.com/(\\d+)",
        "https://example.com/:id?", "https://example.com/*?", "https://example.com/{a}",
        "https://example.com/a+", "https://[::1/x", "https://[::1]x/", "https://example.com/\\"}) {
    EXPECT_FALSE(UrlPattern::compile(text)) << text;
  }
}

}  // namespace
}  // namespace kq
