// The event bus: named events with a JSON payload, exchanged between the host and its pages.
//
// A page listens through the event family; the host keeps, per web view and event name, the
// listeners that page registered (their ids, targets and the origin of the page that registered
// them) and delivers an event by evaluating one delivery script in every web view that has
// listeners of that name. Both scripts are calls of page functions the bootstrap scripts define
// (registerListener in src/bridge/scripts/event.js, the event receiver in init.js), with the
// event's values as arguments. Listener ids come from one counter, starting at 0.
//
// Origins. A web view's listener records outlive its navigations, so that a page that navigates
// within its own origin keeps its listeners; but an event must reach only a document of the origin
// that registered the listener, never a page of another origin the web view has navigated to
// since (which may define the page-side receiver itself). The delivery script therefore decides
// in the page, when the web view evaluates it: for each origin with listeners, the call with that
// origin's ids is guarded by the document's own origin (document_guarded, page_document.hpp: read
// from `location.protocol` and `location.host`, properties of the Location object that page
// script cannot redefine, computed from the document's URL, so the same for the program's own
// scheme as for http(s)); in a document of any other origin it does nothing, building not even
// the payload. A navigation that commits just as an event is emitted is so covered too: the
// script runs in whichever document is current when it is evaluated. A listener recorded from a
// URL without a host matches no document.
#pragma once

#include <boost/json/value.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "bridge/page_document.hpp"
#include "bridge/webview_port.hpp"
#include "commands/event/event_name.hpp"
#include "commands/event/event_target.hpp"

namespace kq::commands {

using bridge::WebviewDirectory;
using bridge::WebviewPort;

// --- Scripts evaluated in pages ---------------------------------------------------------------

// The page's event receiver (init.js): called with the event {event, payload} and the ids of the
// listeners it is meant for, it runs the callback of each of them that the page's registry holds.
// Page script cannot replace it, but a document without the bootstrap scripts may define it.
inline constexpr std::string_view kEventReceiver =
    "window.__internal_unstable_listeners_function_id__";

// The call of the page's registerListener(event, id, target, handlerId) (event.js), which creates
// the page's listener registry and the event's entry object when missing and defines the
// listener's entry {target, handlerId} under its id. Nothing in a document without the bootstrap
// scripts. `name` must be a valid event name.
std::string listener_registration_script(std::string_view name, std::uint32_t id,
                                         const EventTarget& target, std::uint32_t handler);

// The origin a listener is recorded with (bridge/page_document.hpp).
using bridge::page_origin;

// The listeners of one origin that an event is meant for.
struct OriginListeners {
  std::string origin;  // as page_origin gives it
  std::vector<std::uint32_t> ids;
};

// In a document whose origin (location.protocol + "//" + location.host) is one of `listeners`'
// origins, calls the page's event receiver with {event: <name>, payload: <payload>} and that
// origin's ids (nothing when the document has no receiver); in any other document, does nothing.
// `name` must be a valid event name; `payload_json` is JSON text, written as a script literal.
std::string event_delivery_script(std::string_view name, std::string_view payload_json,
                                  const std::vector<OriginListeners>& listeners);

// --- The bus -------------------------------------------------------------------------------------

class EventBus {
 public:
  // Nothing on success, or the first error.
  using Done = std::function<void(std::optional<std::string> error)>;
  // The listener's id, or the error when the registration failed (an id taken stays used).
  using ListenDone = std::function<void(std::variant<std::uint32_t, std::string> result)>;

  // `webviews` must outlive the bus.
  explicit EventBus(const WebviewDirectory& webviews) : webviews_(webviews) {}

  // Registers a listener of `webview`'s page, which is at `page_url` (the caller's URL): evaluates
  // the registration script there and, once the page has accepted it, records the listener under
  // (the web view's label, name) with the page's origin. An invalid name takes no id and evaluates
  // nothing; `done` receives kInvalidEventNameMessage.
  void listen(WebviewPort& webview, std::string_view page_url, std::string name, EventTarget target,
              std::uint32_t handler, ListenDone done);
  // Forgets the page listener `id` of event `name`, in every web view. Evaluates nothing: the page
  // keeps its entry, and deliveries no longer name it.
  void unlisten(std::string_view name, std::uint32_t id);

  // Delivers an event to every listener of `name`: one delivery script in each web view that has
  // listeners of that name (with the ids of all of them, by origin). A null `payload` is delivered
  // as null. `done` runs when every web view has reported, with the
  // first evaluation error if any; web views that are gone are skipped.
  void emit(std::string_view name, const boost::json::value& payload, Done done = {});
  // As emit, but each web view's script names only the listeners whose target receives `target`
  // (target_receives); a web view with listeners of that name still gets a script, and a document
  // of an origin with listeners of that name a call, possibly with no ids.
  void emit_to(const EventTarget& target, std::string_view name, const boost::json::value& payload,
               Done done = {});

  // Delivers an event of window `window`'s own: as emit_to, to the listeners that
  // window_event_reaches chooses.
  void emit_to_window(std::string_view window, std::string_view name,
                      const boost::json::value& payload, Done done = {});

  // Whether a page listens for `name` on window `window` itself (listens_on_window) with a
  // listener that an event emitted now would reach: one of a web view that is still there and,
  // when the web view can tell which page it shows (WebviewPort::shown_url), of that page's origin.
  bool has_window_listener(std::string_view name, std::string_view window);

 private:
  // As emit_to, with the listeners that receive it chosen by `accept`.
  void emit_matching(std::string_view name, const boost::json::value& payload,
                     const std::function<bool(const EventTarget&)>& accept, Done done);
  // Whether a page has a listener of `name` whose target satisfies `accept`, as has_window_listener
  // tells for the listeners on one window.
  bool has_page_listener(std::string_view name,
                         const std::function<bool(const EventTarget&)>& accept);

  struct PageListener {
    EventTarget target;
    std::string origin;  // of the page that registered it
  };
  // Event name -> web view label -> listener id -> listener.
  using PageListeners =
      std::unordered_map<std::string,
                         std::unordered_map<std::string, std::map<std::uint32_t, PageListener>>>;

  const WebviewDirectory& webviews_;
  std::atomic<std::uint32_t> next_id_{0};
  std::mutex mutex_;
  PageListeners pages_;
};

}  // namespace kq::commands
