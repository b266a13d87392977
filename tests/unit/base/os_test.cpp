#include "base/os.hpp"

#include <gtest/gtest.h>

namespace kq {
namespace {

TEST(Os, EveryRow) {
  EXPECT_EQ(os_facts(Os::Linux).script_name, "linux");
  EXPECT_EQ(os_facts(Os::Linux).display_name, "Linux");
  EXPECT_EQ(os_facts(Os::MacOS).script_name, "macos");
  EXPECT_EQ(os_facts(Os::MacOS).display_name, "macOS");
}

TEST(Os, ThreadNames) {
  constexpr std::string_view name = "generated orvane context creation";
  EXPECT_EQ(thread_name_on(Os::Linux, name), "generated orvan");
  EXPECT_EQ(thread_name_on(Os::MacOS, name), name);
  EXPECT_EQ(thread_name_on(Os::MacOS, std::string(70, 'x')), std::string(63, 'x'));
  EXPECT_EQ(thread_name_on(Os::Linux, "short"), "short");
}

TEST(Os, Refusals) {
  EXPECT_EQ(not_supported_on("set_position", "Wayland"),
            "set_position is not supported on Wayland");
#if defined(__linux__)
  EXPECT_EQ(kThisOs, Os::Linux);
  EXPECT_EQ(not_supported_here("the dock"), "the dock is not supported on Linux");
#endif
}

}  // namespace
}  // namespace kq
