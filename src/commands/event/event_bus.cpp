/*
 * Turns listener registrations and emitted events into scripts that web views evaluate, and keeps
 * the host's record of which page listens for what. A registration takes an id, evaluates its
 * script and enters `pages_` from the evaluation's callback, so an emit before that callback does
 * not name it. An emit serializes the payload once, picks ids from `pages_` by web view and
 * origin, and gathers the evaluation results in a Join. `mutex_` guards `pages_`, while ids come
 * from an atomic counter.
 */
#include "commands/event/event_bus.hpp"

#include <boost/json/serialize.hpp>

#include <memory>
#include <utility>

#include "bridge/arguments.hpp"
#include "bridge/callback_script.hpp"

namespace kq::commands {
namespace json = boost::json;

namespace {

// Collects the answers of several evaluations into one: `done` runs once all have reported, with
// the first error. One share is held by the issuer until it has issued every evaluation, so `done`
// never runs while the issuer still holds the bus's lock.
class Join {
 public:
  explicit Join(EventBus::Done done) : done_(std::move(done)) {}

  // Must come before the evaluation it counts: a report that arrived first would use up the
  // issuer's share and finish the join early.
  void expect() {
    std::lock_guard lock(mutex_);
    ++pending_;
  }
  // Needs one call for each expect() and one for the issuer. With two web views `pending_` rises
  // from 1 to 3, and the third report, whichever it is, runs `done_`.
  void report(std::optional<std::string> error) {
    std::optional<std::string> result;
    {
      std::lock_guard lock(mutex_);
      // First means first to arrive, not first in web view order; later errors are dropped.
      if (error && !error_) error_ = std::move(error);
      if (--pending_ != 0) return;
      // Moved out under the lock so that `done_` can run without it.
      result = std::move(error_);
    }
    if (done_) done_(std::move(result));
  }

 private:
  std::mutex mutex_;
  std::size_t pending_ = 1;  // the issuer's share
  std::optional<std::string> error_;
  EventBus::Done done_;
};

}  // namespace

std::string listener_registration_script(std::string_view name, std::uint32_t id,
                                         const EventTarget& target, std::uint32_t handler) {
  // The `?.` makes the lookup give undefined instead of throwing when the internals object is
  // undefined.
  return bridge::page_function_call(std::string(bridge::kInternalsObject) + "?.registerListener",
                                    {bridge::json_string_literal(name), std::to_string(id),
                                     json::serialize(target.to_json()), std::to_string(handler)},
                                    bridge::PageCall::WhenDefined);
}

std::string event_delivery_script(std::string_view name, std::string_view payload_json,
                                  const std::vector<OriginListeners>& listeners) {
  // The receiver's event object, {event, payload}, as a literal.
  std::string event = "{\"event\":";
  event.append(bridge::json_string_literal(name)).append(",\"payload\":");
  // Inserted verbatim, so it must already be valid JSON: name "a" with payload 1 gives
  // {"event":"a","payload":1}.
  event.append(payload_json).append("}");
  std::string script;
  for (const OriginListeners& group : listeners) {
    // Ids 3 and 7 become [3,7]; a group without ids becomes [] and its call is still written.
    std::string ids = "[";
    for (std::size_t i = 0; i < group.ids.size(); ++i) {
      if (i != 0) ids += ',';
      ids += std::to_string(group.ids[i]);
    }
    ids += ']';
    // The document's origin as location gives it chooses the one call that runs.
    script += bridge::document_guarded(
        group.origin,
        bridge::page_function_call(kEventReceiver, {event, ids}, bridge::PageCall::WhenDefined));
  }
  return script;
}

void EventBus::listen(WebviewPort& webview, std::string_view page_url, std::string name,
                      EventTarget target, std::uint32_t handler, ListenDone done) {
  if (!is_valid_event_name(name)) {
    if (done) done(std::string(kInvalidEventNameMessage));
    return;
  }
  const std::uint32_t id = next_id_.fetch_add(1);
  // Built before the callback below moves `name` and `target` away. That callback uses `this`, so
  // the bus must still exist when the evaluation reports.
  std::string script = listener_registration_script(name, id, target, handler);
  // The record is added only once the page has accepted its entry.
  auto record = [this, id, label = webview.label(), name = std::move(name),
                 listener = PageListener{std::move(target), page_origin(page_url)},
                 done = std::move(done)](std::optional<std::string> error) mutable {
    if (error) {
      if (done) done(std::move(*error));
      return;
    }
    {
      std::lock_guard lock(mutex_);
      pages_[name][label].emplace(id, std::move(listener));
    }
    // Runs after the lock's scope has ended, so `done` may call the bus again; `mutex_` is not
    // recursive.
    if (done) done(id);
  };
  webview.evaluate_script(std::move(script), std::move(record));
}

// Ids are unique across web views, so at most one of them holds `id`. An unknown name or id
// changes nothing.
void EventBus::unlisten(std::string_view name, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  const auto event = pages_.find(std::string(name));
  if (event == pages_.end()) return;
  for (auto webview = event->second.begin(); webview != event->second.end();) {
    webview->second.erase(id);
    // Drops a web view left without listeners, since emit_matching evaluates a script for each
    // label it finds here. The erase returns the next iterator because the erased one cannot be
    // advanced.
    webview = webview->second.empty() ? event->second.erase(webview) : std::next(webview);
  }
  if (event->second.empty()) pages_.erase(event);
}

void EventBus::emit(std::string_view name, const json::value& payload, Done done) {
  emit_to(EventTarget::any(), name, payload, std::move(done));
}

void EventBus::emit_to(const EventTarget& target, std::string_view name, const json::value& payload,
                       Done done) {
  // Capturing `target` by reference is enough, as `accept` is used only until emit_matching
  // returns.
  emit_matching(
      name, payload,
      [&target](const EventTarget& listener) { return target_receives(target, listener); },
      std::move(done));
}

void EventBus::emit_to_window(std::string_view window, std::string_view name,
                              const json::value& payload, Done done) {
  emit_matching(
      name, payload,
      [window](const EventTarget& listener) { return window_event_reaches(window, listener); },
      std::move(done));
}

void EventBus::emit_matching(std::string_view name, const json::value& payload,
                             const std::function<bool(const EventTarget&)>& accept, Done done) {
  if (!is_valid_event_name(name)) {
    if (done) done(std::string(kInvalidEventNameMessage));
    return;
  }
  const std::string payload_json = json::serialize(payload);
  // Taken before the bus's lock, so the directory's own lock is never taken inside it.
  const std::vector<std::shared_ptr<WebviewPort>> views = webviews_.all();
  const auto join = std::make_shared<Join>(std::move(done));
  {
    std::lock_guard lock(mutex_);
    if (const auto event = pages_.find(std::string(name)); event != pages_.end()) {
      for (const auto& view : views) {
        const auto records = event->second.find(view->label());
        if (records == event->second.end()) continue;
        // Every origin with listeners of the event, with the ids of those `accept` chooses.
        std::map<std::string, std::vector<std::uint32_t>> by_origin;
        for (const auto& [id, listener] : records->second) {
          // The lookup creates the origin's entry even if `accept` then refuses the listener. If
          // origin A has ids 1 and 4 and only 4 is accepted, and B has only a refused 2, the
          // groups are A with [4] and B with [].
          std::vector<std::uint32_t>& ids = by_origin[listener.origin];
          if (accept(listener.target)) ids.push_back(id);
        }
        std::vector<OriginListeners> listeners;
        for (auto& [origin, ids] : by_origin) listeners.push_back({origin, std::move(ids)});
        join->expect();
        view->evaluate_script(
            event_delivery_script(name, payload_json, listeners),
            [join](std::optional<std::string> error) { join->report(std::move(error)); });
      }
    }
  }
  // Gives back the issuer's share once the lock is released. If no web view had listeners, this
  // takes the count from 1 to 0 and `done` runs here, without an error.
  join->report(std::nullopt);
}

bool EventBus::has_window_listener(std::string_view name, std::string_view window) {
  // Uses listens_on_window, not window_event_reaches, so a listener with target Any does not
  // count.
  return has_page_listener(
      name, [window](const EventTarget& listener) { return listens_on_window(window, listener); });
}

bool EventBus::has_page_listener(std::string_view name,
                                 const std::function<bool(const EventTarget&)>& accept) {
  // Taken before the bus's lock, as in emit_matching; the shown origin of each web view too.
  std::vector<std::pair<std::string, std::optional<std::string>>> shown;
  for (const auto& view : webviews_.all()) {
    const std::optional<std::string> url = view->shown_url();
    shown.emplace_back(view->label(), url ? std::optional(page_origin(*url)) : std::nullopt);
  }
  std::lock_guard lock(mutex_);
  const auto event = pages_.find(std::string(name));
  if (event == pages_.end()) return false;
  for (const auto& [label, origin] : shown) {
    const auto records = event->second.find(label);
    if (records == event->second.end()) continue;
    for (const auto& [id, listener] : records->second) {
      // An empty `origin` means the web view could not tell its page, and then a listener of any
      // origin counts.
      if ((!origin || listener.origin == *origin) && accept(listener.target)) return true;
    }
  }
  return false;
}

}  // namespace kq::commands
