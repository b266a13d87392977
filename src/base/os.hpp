// The operating systems whose conventions the program follows, and the facts that differ between
// them, as data chosen by OS so that every row can be checked on any machine. Tables that belong
// to one user (base directories, accelerator modifiers) stay beside it, keyed by `Os`.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kq {

enum class Os { Linux, MacOS };

// The OS this build runs on.
inline constexpr Os kThisOs =
#ifdef __APPLE__
    Os::MacOS;
#else
    Os::Linux;
#endif

struct OsFacts {
  // The OS name the page scripts are given. They branch on it: "macos" toggles maximisation on
  // the release of a double click and zooms with the Command key; every other name toggles on the
  // second press and zooms with Control.
  std::string_view script_name;
  // The OS as commands name it in their refusals ("... is not supported on Linux").
  std::string_view display_name;
  // The bytes of a thread's name the OS keeps: Linux refuses a longer name (ERANGE); macOS keeps
  // MAXTHREADNAMESIZE - 1.
  std::size_t thread_name_bytes;
};

inline constexpr OsFacts kLinuxFacts{"linux", "Linux", 15};
inline constexpr OsFacts kMacOSFacts{"macos", "macOS", 63};

constexpr const OsFacts& os_facts(Os os) {
  return os == Os::MacOS ? kMacOSFacts : kLinuxFacts;
}

// "<what> is not supported on <where>".
inline std::string not_supported_on(std::string_view what, std::string_view where) {
  return std::string(what) + " is not supported on " + std::string(where);
}

// `name` cut to what `os` keeps of a thread's name.
constexpr std::string_view thread_name_on(Os os, std::string_view name) {
  return name.substr(0, os_facts(os).thread_name_bytes);
}

// "<what> is not supported on <this OS>".
inline std::string not_supported_here(std::string_view what) {
  return not_supported_on(what, os_facts(kThisOs).display_name);
}

}  // namespace kq
