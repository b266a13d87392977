// The Info.plist of the macOS application bundle, made from the configuration record so that the
// bundle names itself as the running program does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/configuration.hpp"

namespace kq::native {

// The oldest macOS the program supports.
inline constexpr std::string_view kMinimumMacOSVersion = "11.0";

struct BundleInfo {
  std::string identifier;  // CFBundleIdentifier
  std::string name;        // CFBundleName, CFBundleDisplayName
  std::string executable;  // CFBundleExecutable: the file in Contents/MacOS
  std::string version;     // CFBundleShortVersionString and CFBundleVersion
  std::string icon_file;   // CFBundleIconFile: the .icns in Contents/Resources
  std::string minimum_system_version = std::string(kMinimumMacOSVersion);
  std::optional<std::string> copyright;  // NSHumanReadableCopyright
};

// The bundle of a configuration: its identifier, product name (the identifier without one),
// version ("0.0.0" without one) and copyright, with the given executable and icon file names.
BundleInfo bundle_info(const config::Configuration& config, std::string executable,
                       std::string icon_file);

// The property list, XML format 1.0, text escaped as XML wants it.
std::string info_plist(const BundleInfo& info);

}  // namespace kq::native
