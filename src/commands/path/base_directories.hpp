// The well-known folders the "path" family names by number, as one data table per OS.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/failure.hpp"
#include "base/os.hpp"
#include "bridge/arguments.hpp"

namespace kq::commands::path {

enum class BaseDirectory : std::uint32_t {
  Audio = 1,
  Cache = 2,
  Config = 3,
  Data = 4,
  LocalData = 5,
  Document = 6,
  Download = 7,
  Picture = 8,
  Public = 9,
  Video = 10,
  Resource = 11,
  Temp = 12,
  AppConfig = 13,
  AppData = 14,
  AppLocalData = 15,
  AppCache = 16,
  AppLog = 17,
  Desktop = 18,
  Executable = 19,
  Font = 20,
  Home = 21,
  Runtime = 22,
  Template = 23,
};

inline constexpr std::uint32_t kFirstBaseDirectory = 1;
inline constexpr std::uint32_t kLastBaseDirectory = 23;

// What the folders are derived from; the process's own values come from `process_environment`.
struct DirEnvironment {
  std::optional<std::string> home;
  // An environment variable's value; nothing when unset.
  std::function<std::optional<std::string>(std::string_view)> env;
  // The text of the user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs) when present.
  std::optional<std::string> user_dirs;
  // The folder of the running executable.
  std::optional<std::string> executable_dir;
};

DirEnvironment process_environment();

// The value of `key` in a user-dirs file text (lines KEY="$HOME/dir" or KEY="/abs/dir"), with
// $HOME expanded; nothing when absent, unusable, or when a $HOME value has no home to expand.
std::optional<std::string> user_dir_entry(std::string_view text, std::string_view key,
                                          const std::optional<std::string>& home);

// The folder for `dir` on `os`; nothing when it cannot be determined ("unknown path").
std::optional<std::string> base_directory(Os os, BaseDirectory dir, const DirEnvironment& env,
                                          std::string_view identifier);

// resolve_directory: the folder, joined with `path` when given (rewritten component by component
// for the resource folder). Throws Failure("unknown path").
std::string resolve_directory(Os os, BaseDirectory dir, const std::optional<std::string>& path,
                              const DirEnvironment& env, std::string_view identifier);

}  // namespace kq::commands::path

namespace kq::bridge {
// A base directory number; outside 1 to 23 the reason lists the accepted numbers.
template <>
struct ArgType<commands::path::BaseDirectory> {
  static commands::path::BaseDirectory decode(const boost::json::value& v);
};
}  // namespace kq::bridge
