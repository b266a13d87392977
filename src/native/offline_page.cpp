#include "native/offline_page.hpp"

#include <algorithm>
#include <utility>

#include "base/text_encoding.hpp"

namespace kq::native {

namespace {

constexpr std::string_view kHead = R"(<!doctype html>
<html><head><meta charset="utf-8"><meta name="color-scheme" content="light dark">
<title>KarvelQorva</title>
<style>
  :root { color-scheme: light dark; --bg: #f6f6f8; --fg: #1d1d22; --muted: #5d5d66; --accent: #3a5bd9; }
  @media (prefers-color-scheme: dark) {
    :root { --bg: #1c1c21; --fg: #ececf1; --muted: #a4a4ae; --accent: #8aa2ff; }
  }
  html, body { height: 100%; margin: 0; }
  body { display: flex; align-items: center; justify-content: center; background: var(--bg);
         color: var(--fg); font: 15px/1.5 system-ui, sans-serif; }
  main { max-width: 30em; padding: 2em; text-align: center; }
  h1 { font-size: 1.4em; font-weight: 600; margin: 0 0 .5em; }
  p { margin: 0 0 1em; color: var(--muted); }
  .address { font-family: ui-monospace, monospace; word-break: break-all; color: var(--fg); }
  button { font: inherit; padding: .45em 1.4em; border-radius: 6px; border: 1px solid var(--accent);
           background: var(--accent); color: var(--bg); cursor: pointer; }
</style></head><body><main>
)";

// Whether the page for `reason` tries the address again by itself: not after the page's process
// ended, since the page would only end it again.
bool retries_by_itself(OfflineReason reason) {
  return reason == OfflineReason::NoConnection || reason == OfflineReason::Unreachable ||
         reason == OfflineReason::Untrusted;
}

}  // namespace

std::string offline_page(OfflineReason reason, std::string_view address) {
  const std::string shown = escape_markup(address);
  std::string page(kHead);
  switch (reason) {
    case OfflineReason::NoConnection:
      page +=
          "<h1>No connection</h1>\n<p>KarvelQorva needs the internet. Check that this "
          "computer is connected; the page comes back by itself when it is.</p>\n";
      break;
    case OfflineReason::Unreachable:
      page +=
          "<h1>The service cannot be reached</h1>\n<p>KarvelQorva could not reach its "
          "service. It tries again by itself in a moment.</p>\n";
      break;
    case OfflineReason::Untrusted:
      page +=
          "<h1>The connection is not secure</h1>\n<p>The certificate of KarvelQorva's service is "
          "not trusted by this computer, so the connection to it is not secure and nothing of it "
          "is shown. A network that signs you in first, or a proxy, can cause this. It tries "
          "again by itself in a moment.</p>\n";
      break;
    case OfflineReason::KeepsCrashing:
      page +=
          "<h1>The page keeps stopping</h1>\n<p>The page stopped unexpectedly several times "
          "in a row, so KarvelQorva no longer loads it again by itself.</p>\n";
      break;
    case OfflineReason::TooMuchMemory:
      page +=
          "<h1>The page used too much memory</h1>\n<p>The page used more memory than this "
          "computer can spare, so KarvelQorva stopped it. It is not loaded again by "
          "itself.</p>\n";
      break;
  }
  page += "<p class=\"address\">" + shown + "</p>\n";
  const bool crashed = !retries_by_itself(reason);
  // The address goes into the script as a string attribute value, read back by the script.
  page += std::string("<button id=\"") + (crashed ? "reload" : "retry") + "\" data-address=\"" +
          shown + "\" onclick=\"location.href = this.dataset.address\">" +
          (crashed ? "Reload" : "Retry") + "</button>\n";
  page += "</main></body></html>\n";
  return page;
}

std::chrono::seconds retry_delay(unsigned attempt) {
  return std::chrono::seconds(std::min(2L << std::min(attempt, 5u), 60L));
}

bool CrashReloads::reload_after_crash(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= kSpan) recent_.pop_front();
  recent_.push_back(now);
  return recent_.size() < kLimit;
}

void OfflineRetry::load_failed(const std::string& url, OfflineReason reason,
                               std::string_view shown) {
  if (gone_) return;
  // Once a page was shown, a navigation elsewhere that fails leaves it where it is; the first
  // page, or the page shown loaded again, that fails gives way to the offline page.
  if (page_shown_ && url != shown) return;
  show_own_page(reason, url);
  if (timer_running_) actions_.cancel_timer();
  start_timer();
}

void OfflineRetry::committed() {
  showing_own_ = std::exchange(own_pending_, false);
  ended_ = false;
  // The own page can commit long after the load failed (a leave dialog answered late): a retry
  // that fell due meanwhile found nothing to replace, and is scheduled again now.
  if (showing_own_ && !retry_url_.empty() && !timer_running_ && !gone_) start_timer();
}

void OfflineRetry::finished() {
  if (gone_ || showing_own_) return;
  page_shown_ = true;
  stop_retrying();
}

void OfflineRetry::timer_fired() {
  timer_running_ = false;
  retry();
}

void OfflineRetry::network_back() {
  retry();
}

void OfflineRetry::process_ended(CrashReloads::Clock::time_point now, const std::string& url,
                                 bool for_memory) {
  ended(now, url, for_memory ? OfflineReason::TooMuchMemory : OfflineReason::KeepsCrashing);
}

void OfflineRetry::keeps_crashing(const std::string& url) {
  if (gone_) return;
  stop_retrying();
  show_own_page(OfflineReason::KeepsCrashing, url);
}

void OfflineRetry::pressed() {
  if (gone_ || !ended_) return;
  ended_ = false;
  actions_.load(own_url_);
}

void OfflineRetry::ended(CrashReloads::Clock::time_point now, const std::string& url,
                         OfflineReason reason) {
  if (gone_) return;
  const bool reload = crashes_.reload_after_crash(now);
  if (own_pending_ || showing_own_ || ended_) {
    // Nothing runs in the view now; the person decides when to try again.
    stop_retrying();
    own_pending_ = showing_own_ = false;
    retry_url_.clear();
    ended_ = true;
    return;
  }
  if (reload && reason != OfflineReason::TooMuchMemory) return actions_.reload();
  stop_retrying();
  show_own_page(reason, url);
}

void OfflineRetry::view_gone() {
  stop_retrying();
  gone_ = true;
}

void OfflineRetry::show_own_page(OfflineReason reason, const std::string& url) {
  own_pending_ = true;
  ended_ = false;
  own_url_ = url;
  retry_url_ = retries_by_itself(reason) ? url : std::string();
  actions_.show_own_page(reason, url);
}

void OfflineRetry::start_timer() {
  timer_running_ = true;
  actions_.start_timer(retry_delay(attempts_++));
}

void OfflineRetry::retry() {
  if (timer_running_) actions_.cancel_timer();
  timer_running_ = false;
  if (!gone_ && showing_own_ && !retry_url_.empty()) actions_.load(retry_url_);
}

void OfflineRetry::stop_retrying() {
  if (timer_running_) actions_.cancel_timer();
  timer_running_ = false;
  attempts_ = 0;
}

}  // namespace kq::native
