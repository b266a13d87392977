#include "native/info_plist.hpp"

#include <utility>

#include "base/text_encoding.hpp"

namespace kq::native {

namespace {

void string_entry(std::string& out, std::string_view key, std::string_view value) {
  out +=
      "\t<key>" + escape_markup(key) + "</key>\n\t<string>" + escape_markup(value) + "</string>\n";
}

// A plist boolean is an empty element named for its value, not text inside one. The parentheses
// around the conditional are needed, since + binds tighter than ?:.
void bool_entry(std::string& out, std::string_view key, bool value) {
  out += "\t<key>" + escape_markup(key) + "</key>\n\t" + (value ? "<true/>" : "<false/>") + "\n";
}

}  // namespace

BundleInfo bundle_info(const config::Configuration& config, std::string executable,
                       std::string icon_file) {
  // minimum_system_version is not assigned below, so it keeps the default from its declaration.
  BundleInfo info;
  info.identifier = config.identifier;
  // Only an absent product name falls back to the identifier; one that is present but empty is
  // kept as it is.
  info.name = config.product_name.value_or(config.identifier);
  info.executable = std::move(executable);
  info.version = config.version.value_or("0.0.0");
  info.icon_file = std::move(icon_file);
  info.copyright = config.bundle.copyright;
  return info;
}

std::string info_plist(const BundleInfo& info) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n";
  string_entry(out, "CFBundleDevelopmentRegion", "en");
  string_entry(out, "CFBundleExecutable", info.executable);
  string_entry(out, "CFBundleIdentifier", info.identifier);
  string_entry(out, "CFBundleInfoDictionaryVersion", "6.0");
  string_entry(out, "CFBundleName", info.name);
  string_entry(out, "CFBundleDisplayName", info.name);
  string_entry(out, "CFBundlePackageType", "APPL");
  string_entry(out, "CFBundleShortVersionString", info.version);
  string_entry(out, "CFBundleVersion", info.version);
  string_entry(out, "CFBundleIconFile", info.icon_file);
  string_entry(out, "LSMinimumSystemVersion", info.minimum_system_version);
  string_entry(out, "NSPrincipalClass", "NSApplication");
  bool_entry(out, "NSHighResolutionCapable", true);
  bool_entry(out, "NSSupportsAutomaticGraphicsSwitching", true);
  if (info.copyright) string_entry(out, "NSHumanReadableCopyright", *info.copyright);
  // What the system shows when it asks the user to let a page use the camera, the microphone or
  // the location. Without the first two a process that reaches the device is ended by the system
  // the moment a page asks. NSLocationUsageDescription is macOS's location key; Core Location's
  // when-in-use request reads the other.
  string_entry(out, "NSCameraUsageDescription",
               info.name + " uses the camera when a page you have open asks for it.");
  string_entry(out, "NSMicrophoneUsageDescription",
               info.name + " uses the microphone when a page you have open asks for it.");
  const std::string location =
      info.name + " uses your location when a page you have open asks for it.";
  string_entry(out, "NSLocationUsageDescription", location);
  string_entry(out, "NSLocationWhenInUseUsageDescription", location);
  out += "</dict>\n</plist>\n";
  return out;
}

}  // namespace kq::native
