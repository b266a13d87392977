#include "native/offline_page.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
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

TEST(OfflinePage, APageEndedForItsMemorySaysSoAndOffersAReload) {
  const std::string page = offline_page(OfflineReason::TooMuchMemory, "https://example.com/<b>");
  EXPECT_NE(page.find("<h1>The page used too much memory</h1>"), std::string::npos);
  EXPECT_NE(page.find("so KarvelQorva stopped it"), std::string::npos);
  EXPECT_NE(page.find("data-address=\"https://example.com/&lt;b&gt;\""), std::string::npos);
  EXPECT_NE(page.find("<button id=\"reload\""), std::string::npos);
  EXPECT_NE(page.find(">Reload</button>"), std::string::npos);
  EXPECT_NE(page.find("prefers-color-scheme: dark"), std::string::npos);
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

// Feeds `events` to an OfflineRetry and returns what it asked of the backend. An event is
// "fail URL [SHOWN]" (the service did not answer; SHOWN is the address of the page shown),
// "offline URL [SHOWN]" (no connection), "crash URL" (the content process keeps ending), "memory
// URL" (the content process was ended for its memory), or one of
// "commit", "finish", "timer", "network", "gone".
std::vector<std::string> actions_after(const std::vector<std::string>& events) {
  std::vector<std::string> actions;
  OfflineRetry retry({
      .start_timer =
          [&](std::chrono::seconds delay) {
            actions.push_back("timer " + std::to_string(delay.count()));
          },
      .cancel_timer = [&] { actions.emplace_back("cancel"); },
      .load = [&](const std::string& url) { actions.push_back("load " + url); },
      .show_own_page =
          [&](OfflineReason reason, const std::string& url) {
            const char* page = reason == OfflineReason::NoConnection    ? "offline "
                               : reason == OfflineReason::Unreachable   ? "unreachable "
                               : reason == OfflineReason::KeepsCrashing ? "crashing "
                                                                        : "memory ";
            actions.push_back(page + url);
          },
  });
  for (const std::string& event : events) {
    std::istringstream words(event);
    std::string kind, url, shown;
    words >> kind >> url >> shown;
    if (kind == "fail" || kind == "offline") {
      retry.load_failed(
          url, kind == "fail" ? OfflineReason::Unreachable : OfflineReason::NoConnection, shown);
    } else if (kind == "crash") {
      retry.keeps_crashing(url);
    } else if (kind == "memory") {
      retry.ended_for_memory(url);
    } else if (kind == "commit") {
      retry.committed();
    } else if (kind == "finish") {
      retry.finished();
    } else if (kind == "timer") {
      retry.timer_fired();
    } else if (kind == "network") {
      retry.network_back();
    } else if (kind == "gone") {
      retry.view_gone();
    } else {
      ADD_FAILURE() << "no such event: " << event;
    }
  }
  return actions;
}

TEST(OfflineRetry, StandsInForTheFailedPageAndTriesItAgain) {
  struct Case {
    const char* name;
    std::vector<std::string> events;
    std::vector<std::string> actions;
  };
  const Case cases[] = {
      {"the first page fails: the offline page, retried later and later",
       {"fail a", "commit", "timer", "fail a", "commit", "timer", "offline a", "commit", "timer"},
       {"unreachable a", "timer 2", "load a", "unreachable a", "timer 4", "load a", "offline a",
        "timer 8", "load a"}},
      {"the network comes back: retried at once; a page loads: the back-off starts over",
       {"fail a", "commit", "timer", "fail a", "commit", "network", "commit", "finish", "fail a a"},
       {"unreachable a", "timer 2", "load a", "unreachable a", "timer 4", "cancel", "load a",
        "unreachable a", "timer 2"}},
      {"the offline page itself loading is no page loaded",
       {"fail a", "commit", "finish", "timer"},
       {"unreachable a", "timer 2", "load a"}},
      {"a failure while the retry waits replaces it",
       {"fail a", "fail a"},
       {"unreachable a", "timer 2", "unreachable a", "cancel", "timer 4"}},
      {"once a page is shown, only its own reload that fails gives way",
       {"commit", "finish", "fail b a", "offline a a"},
       {"offline a", "timer 2"}},
      {"the crash page never retries; the user's reload that loads starts over",
       {"fail a", "commit", "crash a", "commit", "finish", "network", "commit", "finish",
        "fail a a"},
       {"unreachable a", "timer 2", "cancel", "crashing a", "unreachable a", "timer 2"}},
      {"the memory page never retries either, not even when the network comes back",
       {"fail a", "commit", "memory a", "commit", "network", "commit", "finish", "fail a a"},
       {"unreachable a", "timer 2", "cancel", "memory a", "unreachable a", "timer 2"}},
      {"the view goes: nothing more",
       {"fail a", "commit", "gone", "network", "fail a", "crash a", "memory a"},
       {"unreachable a", "timer 2", "cancel"}},
  };
  for (const Case& c : cases) EXPECT_EQ(actions_after(c.events), c.actions) << c.name;
}

}  // namespace
}  // namespace kq::native
