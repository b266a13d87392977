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
