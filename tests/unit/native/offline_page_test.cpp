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

TEST(OfflinePage, AnUntrustedCertificateSaysSoAndOffersNoWayPast) {
  const std::string page = offline_page(OfflineReason::Untrusted, "https://example.com/&");
  EXPECT_NE(page.find("<h1>The connection is not secure</h1>"), std::string::npos);
  EXPECT_NE(page.find("certificate of KarvelQorva's service is not trusted"), std::string::npos);
  EXPECT_NE(page.find("<p class=\"address\">https://example.com/&amp;</p>"), std::string::npos);
  EXPECT_NE(page.find("prefers-color-scheme: dark"), std::string::npos);
  // One button, which only loads the address again: under the system's trust as before.
  EXPECT_NE(page.find(">Retry</button>"), std::string::npos);
  EXPECT_EQ(page.find("<button"), page.rfind("<button"));
  EXPECT_EQ(page.find("cannot be reached"), std::string::npos);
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
// "offline URL [SHOWN]" (no connection), "untrusted URL [SHOWN]" (its certificate is not trusted),
// "crash URL" (the content process keeps ending), "end SECONDS URL" (the content process of the
// page at URL ended, SECONDS after the start), "memory SECONDS URL" (the same, ended for its
// memory), "ask" (a leave dialog comes up: noted as "asked"
// when the person would be asked), or one of "commit", "finish", "timer", "network", "press",
// "gone".
std::vector<std::string> actions_after(const std::vector<std::string>& events) {
  std::vector<std::string> actions;
  OfflineRetry retry({
      .start_timer =
          [&](std::chrono::seconds delay) {
            actions.push_back("timer " + std::to_string(delay.count()));
          },
      .cancel_timer = [&] { actions.emplace_back("cancel"); },
      .load = [&](const std::string& url) { actions.push_back("load " + url); },
      .reload = [&] { actions.emplace_back("reload"); },
      .show_own_page =
          [&](OfflineReason reason, const std::string& url) {
            const char* page = reason == OfflineReason::NoConnection    ? "offline "
                               : reason == OfflineReason::Unreachable   ? "unreachable "
                               : reason == OfflineReason::Untrusted     ? "untrusted "
                               : reason == OfflineReason::KeepsCrashing ? "crashing "
                                                                        : "memory ";
            actions.push_back(page + url);
          },
  });
  for (const std::string& event : events) {
    std::istringstream words(event);
    std::string kind, url, shown;
    words >> kind >> url >> shown;
    if (kind == "fail" || kind == "offline" || kind == "untrusted") {
      retry.load_failed(url,
                        kind == "fail"      ? OfflineReason::Unreachable
                        : kind == "offline" ? OfflineReason::NoConnection
                                            : OfflineReason::Untrusted,
                        shown);
    } else if (kind == "end" || kind == "memory") {
      // "end SECONDS URL": the words read as url and shown.
      retry.process_ended(CrashReloads::Clock::time_point{} + std::chrono::seconds(std::stoi(url)),
                          shown, kind == "memory");
    } else if (kind == "press") {
      retry.pressed();
    } else if (kind == "ask") {
      if (!retry.own_page_pending()) actions.emplace_back("asked");
    } else if (kind == "crash") {
      retry.keeps_crashing(url);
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
      {"a page ended for its memory: its page, at the first end, never retried by itself",
       {"commit", "finish", "memory 0 a", "commit", "network", "timer"},
       {"memory a"}},
      {"and that end counts towards the crash loop",
       {"commit", "finish", "memory 0 a", "commit", "commit", "finish", "end 1 a", "commit",
        "finish", "end 2 a"},
       {"memory a", "reload", "crashing a"}},
      {"the view goes: nothing more",
       {"fail a", "commit", "gone", "network", "fail a", "crash a", "memory 0 a"},
       {"unreachable a", "timer 2", "cancel"}},
  };
  for (const Case& c : cases) EXPECT_EQ(actions_after(c.events), c.actions) << c.name;
}

TEST(OfflineRetry, ARetryIsOnItsWayWheneverTheOwnPageShows) {
  struct Case {
    const char* name;
    std::vector<std::string> events;
    std::vector<std::string> actions;
  };
  const Case cases[] = {
      // Measured: a second leave dialog held the own page's commit past the 2 s retry, which
      // found nothing to replace, and nothing was tried for 45-120 s after the service came back.
      {"the own page commits after the retry fell due: another is scheduled",
       {"fail a a", "timer", "commit", "finish", "timer"},
       {"unreachable a", "timer 2", "timer 4", "load a"}},
      {"and the back-off goes on from there",
       {"fail a", "timer", "commit", "timer", "fail a a", "commit", "timer"},
       {"unreachable a", "timer 2", "timer 4", "load a", "unreachable a", "timer 8", "load a"}},
      {"the reload after a crash fails: the offline page, retried",
       {"commit", "finish", "end 0 a", "fail a a", "commit", "timer"},
       {"reload", "unreachable a", "timer 2", "load a"}},
      {"an untrusted certificate: its own page, retried on the same schedule",
       {"untrusted a", "commit", "timer", "untrusted a", "commit", "timer", "commit", "finish"},
       {"untrusted a", "timer 2", "load a", "untrusted a", "timer 4", "load a"}},
      {"the page that replaces a failed load is not asked about again",
       {"commit", "finish", "ask", "fail a a", "ask", "commit", "ask"},
       {"asked", "unreachable a", "timer 2", "asked"}},
  };
  for (const Case& c : cases) EXPECT_EQ(actions_after(c.events), c.actions) << c.name;
}

TEST(OfflineRetry, AnEndOverTheOwnPageStartsNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> events;
    std::vector<std::string> actions;
  };
  const Case cases[] = {
      {"reloaded twice, then the own page",
       {"commit", "finish", "end 0 a", "end 1 a", "end 2 a"},
       {"reload", "reload", "crashing a"}},
      // Measured: every process killed as it started, the own page shown again and again started
      // 52 content processes in 30 s.
      {"the own page's process ends as it starts, again: nothing more, until a press",
       {"commit", "finish", "end 0 a", "end 1 a", "end 2 a", "end 3 a", "end 70 a", "end 140 a",
        "network", "timer", "press", "press"},
       {"reload", "reload", "crashing a", "load a"}},
      {"the offline page's process ends: no more retries, a press loads the address",
       {"fail a", "commit", "end 5 a", "timer", "network", "press", "fail a a", "commit", "timer"},
       {"unreachable a", "timer 2", "cancel", "load a", "unreachable a", "timer 2", "load a"}},
      {"a press over a page that lives does nothing",
       {"commit", "finish", "press", "fail a a", "commit", "press"},
       {"unreachable a", "timer 2"}},
      {"the own page on its way is as good as shown",
       {"fail a", "end 0 a", "press", "end 1 a", "end 2 a", "end 3 a", "press"},
       {"unreachable a", "timer 2", "cancel", "load a", "reload", "crashing a", "load a"}},
      {"a page back after a press counts its ends on from before",
       {"end 0 a", "end 1 a", "end 2 a", "end 3 a", "press", "commit", "finish", "end 4 a",
        "end 65 a"},
       {"reload", "reload", "crashing a", "load a", "crashing a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(actions_after(c.events), c.actions) << c.name;
}

}  // namespace
}  // namespace kq::native
