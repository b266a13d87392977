#include "native/offline_page.hpp"

#include <gtest/gtest.h>

namespace kq::native {
namespace {

TEST(OfflinePage, SaysWhyAndNamesTheAddressAsText) {
  const std::string address = "https://example.com/?a=1&b=\"><script>alert(1)</script>'";
  const std::string offline = offline_page(OfflineReason::NoConnection, address);
  const std::string unreachable = offline_page(OfflineReason::Unreachable, address);
  EXPECT_NE(offline.find("<h1>No connection</h1>"), std::string::npos);
  EXPECT_NE(unreachable.find("<h1>The service cannot be reached</h1>"), std::string::npos);
  for (const std::string& page : {offline, unreachable}) {
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("https://example.com/?a=1&amp;b=&quot;&gt;&lt;script&gt;alert(1)&lt;/"
                        "script&gt;&#39;"),
              std::string::npos);
    EXPECT_NE(page.find("prefers-color-scheme: dark"), std::string::npos);
    EXPECT_NE(page.find(">Retry</button>"), std::string::npos);
  }
}

TEST(OfflinePage, RetriesBackOffToAMinute) {
  const int expected[] = {2, 4, 8, 16, 32, 60, 60, 60};
  for (unsigned attempt = 0; attempt < std::size(expected); ++attempt)
    EXPECT_EQ(retry_delay(attempt).count(), expected[attempt]) << attempt;
  EXPECT_EQ(retry_delay(1000).count(), 60);
}

}  // namespace
}  // namespace kq::native
