#include "native/info_plist.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kq::native {
namespace {

// The plist's top-level entries: a key and the text of its <string> or "true"/"false". Fails the
// test on anything else, so that a malformed list does not pass unread.
std::map<std::string, std::string> entries_of(const std::string& plist) {
  std::map<std::string, std::string> out;
  const std::string open = "<dict>\n", close = "</dict>\n";
  const auto begin = plist.find(open);
  const auto end = plist.rfind(close);
  EXPECT_NE(begin, std::string::npos);
  EXPECT_NE(end, std::string::npos);
  if (begin == std::string::npos || end == std::string::npos) return out;
  std::size_t at = begin + open.size();
  auto take = [&](std::string_view prefix, std::string_view suffix) -> std::optional<std::string> {
    if (plist.compare(at, prefix.size(), prefix) != 0) return std::nullopt;
    const auto stop = plist.find(suffix, at + prefix.size());
    if (stop == std::string::npos) return std::nullopt;
    std::string text = plist.substr(at + prefix.size(), stop - at - prefix.size());
    at = stop + suffix.size();
    return text;
  };
  while (at < end) {
    const auto key = take("\t<key>", "</key>\n");
    if (!key) {
      ADD_FAILURE() << "no key at " << plist.substr(at);
      return out;
    }
    auto value = take("\t<string>", "</string>\n");
    if (!value && take("\t<true/>", "\n")) value = "true";
    if (!value && take("\t<false/>", "\n")) value = "false";
    if (!value) {
      ADD_FAILURE() << "no value for " << *key;
      return out;
    }
    EXPECT_TRUE(out.emplace(*key, *value).second) << "repeated key " << *key;
  }
  return out;
}

TEST(InfoPlist, NamesTheBundleAsTheConfigurationDoes) {
  config::Configuration config = config::make_configuration();
  config.bundle.copyright = "© 2026 Karvel";
  const auto entries = entries_of(info_plist(bundle_info(config, "karvelqorva", "icon.icns")));
  const std::map<std::string, std::string> expected = {
      {"CFBundleDevelopmentRegion", "en"},
      {"CFBundleExecutable", "karvelqorva"},
      {"CFBundleIdentifier", "ai.karvel.qorva"},
      {"CFBundleInfoDictionaryVersion", "6.0"},
      {"CFBundleName", "KarvelQorva"},
      {"CFBundleDisplayName", "KarvelQorva"},
      {"CFBundlePackageType", "APPL"},
      {"CFBundleShortVersionString", "1.0.0"},
      {"CFBundleVersion", "1.0.0"},
      {"CFBundleIconFile", "icon.icns"},
      {"LSMinimumSystemVersion", "11.0"},
      {"NSPrincipalClass", "NSApplication"},
      {"NSHighResolutionCapable", "true"},
      {"NSSupportsAutomaticGraphicsSwitching", "true"},
      {"NSHumanReadableCopyright", "© 2026 Karvel"},
      {"NSCameraUsageDescription",
       "KarvelQorva uses the camera when a page you have open asks for it."},
      {"NSMicrophoneUsageDescription",
       "KarvelQorva uses the microphone when a page you have open asks for it."},
      {"NSLocationUsageDescription",
       "KarvelQorva uses your location when a page you have open asks for it."},
      {"NSLocationWhenInUseUsageDescription",
       "KarvelQorva uses your location when a page you have open asks for it."},
  };
  EXPECT_EQ(entries, expected);
}

TEST(InfoPlist, MissingValues) {
  config::Configuration config;
  config.identifier = "org.example.bare";
  const BundleInfo info = bundle_info(config, "bare", "bare.icns");
  EXPECT_EQ(info.name, "org.example.bare");
  EXPECT_EQ(info.version, "0.0.0");
  const auto entries = entries_of(info_plist(info));
  EXPECT_EQ(entries.count("NSHumanReadableCopyright"), 0U);
  EXPECT_EQ(entries.at("CFBundleName"), "org.example.bare");
}

TEST(InfoPlist, EscapesText) {
  BundleInfo info;
  info.identifier = "org.example.app";
  info.name = "Tom & Jerry <Beta>";
  info.executable = "app";
  info.version = "2.1.0";
  info.icon_file = "app.icns";
  info.minimum_system_version = "12.3";
  info.copyright = "\"A\" & 'B'";
  const std::string plist = info_plist(info);
  EXPECT_NE(plist.find("<string>Tom &amp; Jerry &lt;Beta&gt;</string>"), std::string::npos);
  const auto entries = entries_of(plist);
  EXPECT_EQ(entries.at("CFBundleName"), "Tom &amp; Jerry &lt;Beta&gt;");
  EXPECT_EQ(entries.at("LSMinimumSystemVersion"), "12.3");
  EXPECT_EQ(
      entries.at("NSMicrophoneUsageDescription"),
      "Tom &amp; Jerry &lt;Beta&gt; uses the microphone when a page you have open asks for it.");
  EXPECT_EQ(entries.at("NSHumanReadableCopyright"), "&quot;A&quot; &amp; &#39;B&#39;");
  EXPECT_TRUE(plist.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
  EXPECT_TRUE(plist.ends_with("</dict>\n</plist>\n"));
}

}  // namespace
}  // namespace kq::native
