// The page shown in place of the product's when it cannot be loaded: no connection, the service
// cannot be reached, or the page's content process keeps ending. It is shown as the failed
// address's own content, so it is a page of that address with no more rights than the product's
// page, and needs none: its button only loads the address again.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <string_view>

namespace kq::native {

enum class OfflineReason {
  NoConnection,   // the computer is offline, or the address's host cannot be resolved
  Unreachable,    // the service did not answer
  KeepsCrashing,  // the page's content process ended again and again (see CrashReloads)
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

}  // namespace kq::native
