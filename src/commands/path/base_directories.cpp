#include "commands/path/base_directories.hpp"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/os_calls.hpp"
#include "commands/path/path_rules.hpp"

namespace kq::commands::path {

namespace {

// How one folder is found.
struct DirRule {
  enum class From {
    Unknown,   // none on this OS
    Home,      // home + `rel`
    XdgVar,    // $`var` when absolute, else home + `rel`
    UserDir,   // `var` from the user-dirs file, else home + `rel`
    EnvOnly,   // $`var` when absolute, else unknown
    Resource,  // executable folder + `rel`, normalized
    Temp,      // $TMPDIR, else /tmp
    Base,      // the folder `base` + `rel`
  };
  From from = From::Unknown;
  std::string_view var;
  std::string_view rel;
  BaseDirectory base = BaseDirectory::Home;
  bool identifier = false;  // followed by the application identifier
};

using From = DirRule::From;
using Table = std::array<DirRule, kLastBaseDirectory>;  // index = number - 1

constexpr DirRule home(std::string_view rel, bool identifier = false) {
  return {From::Home, {}, rel, BaseDirectory::Home, identifier};
}
constexpr DirRule app(BaseDirectory base, std::string_view rel = {}) {
  return {From::Base, {}, rel, base, true};
}
constexpr DirRule of(BaseDirectory base, std::string_view rel) {
  return {From::Base, {}, rel, base, false};
}
constexpr DirRule xdg(std::string_view var, std::string_view rel) {
  return {From::XdgVar, var, rel, BaseDirectory::Home, false};
}
constexpr DirRule user_dir(std::string_view key, std::string_view rel) {
  return {From::UserDir, key, rel, BaseDirectory::Home, false};
}
constexpr DirRule unknown() {
  return {};
}

constexpr Table kMacOS = {{
    home("Music"),                                    // 1 audio
    home("Library/Caches"),                           // 2 cache
    home("Library/Application Support"),              // 3 config
    home("Library/Application Support"),              // 4 data
    home("Library/Application Support"),              // 5 local data
    home("Documents"),                                // 6 document
    home("Downloads"),                                // 7 download
    home("Pictures"),                                 // 8 picture
    home("Public"),                                   // 9 public
    home("Movies"),                                   // 10 video
    {From::Resource, {}, "../Resources", {}, false},  // 11 resource
    {From::Temp, {}, {}, {}, false},                  // 12 temp
    app(BaseDirectory::Config),                       // 13 app config
    app(BaseDirectory::Data),                         // 14 app data
    app(BaseDirectory::LocalData),                    // 15 app local data
    app(BaseDirectory::Cache),                        // 16 app cache
    home("Library/Logs", true),                       // 17 app log
    home("Desktop"),                                  // 18 desktop
    unknown(),                                        // 19 executable
    home("Library/Fonts"),                            // 20 font
    home(""),                                         // 21 home
    unknown(),                                        // 22 runtime
    unknown(),                                        // 23 template
}};

constexpr Table kLinux = {{
    user_dir("XDG_MUSIC_DIR", "Music"),                     // 1 audio
    xdg("XDG_CACHE_HOME", ".cache"),                        // 2 cache
    xdg("XDG_CONFIG_HOME", ".config"),                      // 3 config
    xdg("XDG_DATA_HOME", ".local/share"),                   // 4 data
    xdg("XDG_DATA_HOME", ".local/share"),                   // 5 local data
    user_dir("XDG_DOCUMENTS_DIR", "Documents"),             // 6 document
    user_dir("XDG_DOWNLOAD_DIR", "Downloads"),              // 7 download
    user_dir("XDG_PICTURES_DIR", "Pictures"),               // 8 picture
    user_dir("XDG_PUBLICSHARE_DIR", "Public"),              // 9 public
    user_dir("XDG_VIDEOS_DIR", "Videos"),                   // 10 video
    {From::Resource, {}, "../lib/karvelqorva", {}, false},  // 11 resource
    {From::Temp, {}, {}, {}, false},                        // 12 temp
    app(BaseDirectory::Config),                             // 13 app config
    app(BaseDirectory::Data),                               // 14 app data
    app(BaseDirectory::LocalData),                          // 15 app local data
    app(BaseDirectory::Cache),                              // 16 app cache
    of(BaseDirectory::AppData, "logs"),                     // 17 app log
    user_dir("XDG_DESKTOP_DIR", "Desktop"),                 // 18 desktop
    xdg("XDG_BIN_HOME", ".local/bin"),                      // 19 executable
    of(BaseDirectory::Data, "fonts"),                       // 20 font
    home(""),                                               // 21 home
    {From::EnvOnly, "XDG_RUNTIME_DIR", {}, {}, false},      // 22 runtime
    user_dir("XDG_TEMPLATES_DIR", "Templates"),             // 23 template
}};

const Table& table_for(Os os) {
  return os == Os::MacOS ? kMacOS : kLinux;
}

std::optional<std::string> absolute_env(const DirEnvironment& env, std::string_view var) {
  if (!env.env) return std::nullopt;
  auto value = env.env(var);
  if (!value || !is_absolute(*value)) return std::nullopt;
  return value;
}

std::optional<std::string> under_home(const DirEnvironment& env, std::string_view rel) {
  if (!env.home || env.home->empty()) return std::nullopt;
  std::string out = *env.home;
  if (!rel.empty()) push(out, rel);
  return out;
}

std::optional<std::string> lookup(Os os, BaseDirectory dir, const DirEnvironment& env,
                                  std::string_view identifier, int depth) {
  const DirRule& rule = table_for(os)[static_cast<std::size_t>(dir) - 1];
  std::optional<std::string> out;
  switch (rule.from) {
    case From::Unknown:
      return std::nullopt;
    case From::Home:
      out = under_home(env, rule.rel);
      break;
    case From::XdgVar:
      out = absolute_env(env, rule.var);
      if (!out) out = under_home(env, rule.rel);
      break;
    case From::UserDir:
      if (env.user_dirs) out = user_dir_entry(*env.user_dirs, rule.var, env.home);
      if (!out) out = under_home(env, rule.rel);
      break;
    case From::EnvOnly:
      out = absolute_env(env, rule.var);
      break;
    case From::Resource:
      if (!env.executable_dir || !is_absolute(*env.executable_dir)) return std::nullopt;
      out = *env.executable_dir;
      push(*out, rule.rel);
      out = normalize_components(*out);
      break;
    case From::Temp:
      out = absolute_env(env, "TMPDIR");
      if (!out) out = "/tmp";
      break;
    case From::Base:
      if (depth > 2) return std::nullopt;  // the tables nest at most twice
      out = lookup(os, rule.base, env, identifier, depth + 1);
      if (out && !rule.rel.empty()) push(*out, rule.rel);
      break;
  }
  if (out && rule.identifier) push(*out, identifier);
  return out;
}

std::string unquote(std::string_view v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) ++i;
    out.push_back(v[i]);
  }
  return out;
}

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> user_dir_entry(std::string_view text, std::string_view key,
                                          const std::optional<std::string>& home) {
  std::optional<std::string> found;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos || trim(line.substr(0, eq)) != key) continue;
    const std::string value = unquote(trim(line.substr(eq + 1)));
    if (value == "$HOME" || value.starts_with("$HOME/")) {
      if (!home || home->empty()) continue;
      std::string dir = *home;
      const std::string_view rest = std::string_view(value).substr(5);
      if (rest.size() > 1) push(dir, rest.substr(1));
      found = dir;
    } else if (is_absolute(value)) {
      found = value;
    }
  }
  return found;
}

std::optional<std::string> base_directory(Os os, BaseDirectory dir, const DirEnvironment& env,
                                          std::string_view identifier) {
  return lookup(os, dir, env, identifier, 0);
}

std::string resolve_directory(Os os, BaseDirectory dir, const std::optional<std::string>& path,
                              const DirEnvironment& env, std::string_view identifier) {
  auto folder = base_directory(os, dir, env, identifier);
  if (!folder) throw Failure("unknown path");
  if (!path) return *folder;
  if (dir != BaseDirectory::Resource) {
    push(*folder, *path);
    return *folder;
  }
  // Inside the resource folder, roots and parent references become plain names so that the
  // result never leaves it.
  std::string rewritten;
  for (const Component& c : components(*path)) {
    switch (c.kind) {
      case Component::Kind::Root:
        push(rewritten, "_root_");
        break;
      case Component::Kind::ParentDir:
        push(rewritten, "_up_");
        break;
      case Component::Kind::CurDir:
        break;
      case Component::Kind::Normal:
        push(rewritten, c.name);
        break;
    }
  }
  push(*folder, rewritten);
  return *folder;
}

DirEnvironment process_environment() {
  DirEnvironment env;
  env.env = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
  env.home = env.env("HOME");
  if (env.home && env.home->empty()) env.home.reset();
  std::string config_home;
  if (auto xdg_config = env.env("XDG_CONFIG_HOME"); xdg_config && is_absolute(*xdg_config)) {
    config_home = *xdg_config;
  } else if (env.home) {
    config_home = *env.home + "/.config";
  }
  if (!config_home.empty()) {
    std::ifstream in(config_home + "/user-dirs.dirs", std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      env.user_dirs = text.str();
    }
  }
  if (const auto exe = executable_path()) env.executable_dir = exe->parent_path().string();
  return env;
}

}  // namespace kq::commands::path

namespace kq::bridge {

commands::path::BaseDirectory ArgType<commands::path::BaseDirectory>::decode(
    const boost::json::value& v) {
  using commands::path::kFirstBaseDirectory;
  using commands::path::kLastBaseDirectory;
  const std::uint32_t n = ArgType<std::uint32_t>::decode(v);
  if (n < kFirstBaseDirectory || n > kLastBaseDirectory) {
    std::string reason = "invalid value: " + std::to_string(n) + ", expected one of: ";
    for (std::uint32_t i = kFirstBaseDirectory; i <= kLastBaseDirectory; ++i) {
      if (i != kFirstBaseDirectory) reason += ", ";
      reason += std::to_string(i);
    }
    throw ArgReason(reason);
  }
  return static_cast<commands::path::BaseDirectory>(n);
}

}  // namespace kq::bridge
