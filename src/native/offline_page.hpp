// The page shown in place of the product's when it cannot be loaded: no connection, the service
// cannot be reached, its certificate is not trusted, or the page's content process keeps ending. It
// is shown as the failed address's own content, so it is a page of that address with no more rights
// than the product's page, and needs none: its button only loads the address again.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace kq::native {

enum class OfflineReason {
  NoConnection,   // the computer is offline, or the address's host cannot be resolved
  Unreachable,    // the service did not answer
  Untrusted,      // the service's certificate is not one the system trusts: nothing of it is shown
  KeepsCrashing,  // the page's content process ended again and again (see CrashReloads)
  TooMuchMemory,  // the page's content process was ended for the memory it held (PageMemoryWatch)
};

// The page's HTML, light or dark as the system prefers, naming `address`.
std::string offline_page(OfflineReason reason, std::string_view address);

// How long to wait before the `attempt`-th automatic retry (from 0): 2 s, doubling, at most 60 s.
std::chrono::seconds retry_delay(unsigned attempt);

// Whether to load a page again after its content process ended. It is, unless the process ended
// kLimit times within kSpan: a page that takes its process down on every load, or a process that
// is killed again and again, would otherwise be reloaded forever. The page then gives way to
// offline_page(KeepsCrashing), and the user decides when to try again.
class CrashReloads {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kLimit = 3;
  static constexpr std::chrono::seconds kSpan{60};

  // Records an end of the content process at `now`; whether to reload.
  bool reload_after_crash(Clock::time_point now);

 private:
  std::deque<Clock::time_point> recent_;  // the ends within kSpan of the latest, oldest first
};

// When the program's own page stands in for the page, and when it tries the page again: the
// policy both backends follow. A backend reports what happened to the main frame's loads and to
// its content process, and supplies the few things it does. After a failed load of the first
// page, or of the page shown loaded again, the offline page stands in and the address is tried
// again after retry_delay(n) for the n-th retry in a row, or at once when the network comes back;
// whenever the own page shows (it may commit long after the load failed), a retry is on its way.
// Retrying stops when a page has loaded, and when the view goes. The KeepsCrashing and
// TooMuchMemory pages never retry by themselves, and once any own page stands in, an end of the
// content process starts nothing by itself: the person's next press in the view loads the
// address again.
class OfflineRetry {
 public:
  // What the backend does, on the main thread.
  struct Actions {
    // Starts the one-shot timer, whose firing the backend reports with timer_fired(). Asked only
    // when the timer is not running.
    std::function<void(std::chrono::seconds delay)> start_timer;
    // Stops the running timer, which then never fires.
    std::function<void()> cancel_timer;
    std::function<void(const std::string& url)> load;
    // Loads the page shown again (after its content process ended).
    std::function<void()> reload;
    // Loads offline_page(reason, url) in place of `url`; its commit comes later as committed().
    std::function<void(OfflineReason reason, const std::string& url)> show_own_page;
  };

  explicit OfflineRetry(Actions actions) : actions_(std::move(actions)) {}

  // The main frame's load of `url` failed, for `reason` (NoConnection, Unreachable or Untrusted);
  // `shown` is the address of the page the view shows. Not for a load that the next one or a policy
  // stopped.
  void load_failed(const std::string& url, OfflineReason reason, std::string_view shown);
  // The main frame's current load committed.
  void committed();
  // The main frame's current load finished without failing.
  void finished();
  void timer_fired();
  // The network is available again.
  void network_back();
  // The content process of the page at `url` ended at `now`; `for_memory`: it was ended for the
  // memory it held (PageMemoryWatch, or WebKit's own limit). The page loads again unless it keeps
  // ending (CrashReloads), when the KeepsCrashing page stands in, or it was ended for its memory,
  // when the TooMuchMemory page does (it would only grow again); the user decides when to try
  // again. Either end counts towards the crash loop. An end while an own page stands in (shown,
  // or on its way) counts as well but starts nothing: measured with every content process killed
  // as it started, re-showing the page started 52 processes in 30 s.
  void process_ended(CrashReloads::Clock::time_point now, const std::string& url,
                     bool for_memory = false);
  // The page's content process keeps ending: the KeepsCrashing page stands in for `url`, and the
  // user decides when to try again.
  void keeps_crashing(const std::string& url);
  // The person pressed a key or button in the view. After an end that started nothing, the
  // address the own page stood in for loads again.
  void pressed();
  // The own page is on its way in place of a page whose load failed: a leave dialog that page
  // raises now is not to be asked, as the person has already agreed to leave it (the failed load
  // was let go) or was never asked.
  bool own_page_pending() const { return own_pending_; }
  // The view goes: nothing is tried again.
  void view_gone();

 private:
  void show_own_page(OfflineReason reason, const std::string& url);
  void start_timer();
  void retry();
  void stop_retrying();
  // An end of the content process: reloads, gives way to the own page for `reason` once the page
  // keeps ending, or, over an own page, starts nothing.
  void ended(CrashReloads::Clock::time_point now, const std::string& url, OfflineReason reason);

  Actions actions_;
  CrashReloads crashes_;      // when the page's content process ended lately
  std::string own_url_;       // what the own page stands in for
  std::string retry_url_;     // what the own page stands in for; empty: no automatic retry
  unsigned attempts_ = 0;     // automatic retries since the offline page was first shown
  bool own_pending_ = false;  // the own page is about to commit
  bool showing_own_ = false;  // the page shown is the own page
  bool page_shown_ = false;   // a page has loaded without failing
  bool timer_running_ = false;
  bool ended_ = false;  // the own page's process ended, and nothing was started since
  bool gone_ = false;
};

}  // namespace kq::native
