#include "native/offline_page.hpp"

#include <gtest/gtest.h>

#include <vector>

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

TEST(OfflinePage, ACrashLoopOffersAReloadAndNoAutomaticRetry) {
  const std::string page = offline_page(OfflineReason::KeepsCrashing, "https://example.com/a");
  EXPECT_NE(page.find("<h1>The page keeps stopping</h1>"), std::string::npos);
  EXPECT_NE(page.find("no longer loads it again by itself"), std::string::npos);
  EXPECT_NE(page.find("data-address=\"https://example.com/a\""), std::string::npos);
  EXPECT_NE(page.find(">Reload</button>"), std::string::npos);
  EXPECT_EQ(page.find("Retry"), std::string::npos);
}

TEST(CrashReloads, StopsAtTheThirdEndWithinAMinute) {
  using std::chrono::seconds;
  const CrashReloads::Clock::time_point t0{};
  struct Case {
    std::vector<int> ends;  // seconds from t0
    std::vector<bool> reloads;
  };
  const Case cases[] = {
      {{0, 10, 20}, {true, true, false}},
      {{0, 10, 20, 30}, {true, true, false, false}},  // a user's reload that crashes again
      {{0, 30, 60, 90}, {true, true, true, true}},    // never three within a minute
      {{0, 1, 59, 61}, {true, true, false, true}},    // the first two have gone by
  };
  for (const Case& c : cases) {
    CrashReloads guard;
    for (std::size_t i = 0; i < c.ends.size(); ++i)
      EXPECT_EQ(guard.reload_after_crash(t0 + seconds(c.ends[i])), c.reloads[i])
          << "end " << i << " at " << c.ends[i] << " s";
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
