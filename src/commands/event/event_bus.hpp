// The event bus: named events with a JSON payload, exchanged between the host and its pages.
//
// A page listens through the event family; the host keeps, per web view and event name, the
// listeners that page registered (their ids, targets and the origin of the page that registered
// them) and delivers an event by evaluating one delivery script in every web view that has
// listeners of that name. Listener ids come from one counter, starting at 0.
//
// Origins. A web view's listener records outlive its navigations, so that a page that navigates
// within its own origin keeps its listeners; but an event must reach only a document of the origin
// that registered the listener, never a page of another origin the web view has navigated to
// since (which may define the page-side receiver itself). The delivery script therefore decides
// in the page, when the web view evaluates it: it reads the document's own origin from
// `location.protocol` and `location.host` (properties of the Location object that page script
// cannot redefine, computed from the document's URL, so the same for the program's own scheme as
// for http(s)) and calls the receiver only with the ids recorded for that origin; in a document of
// any other origin it does nothing, building not even the payload. A navigation that commits just
// as an event is emitted is so covered too: the script runs in whichever document is current when
// it is evaluated. A listener recorded from a URL without a host matches no document.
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

#include "bridge/arguments.hpp"
#include "bridge/command_family.hpp"
#include "bridge/command_table.hpp"
#include "bridge/page_document.hpp"
#include "bridge/webview_port.hpp"

namespace kq::commands {

using bridge::WebviewDirectory;
using bridge::WebviewPort;

// --- Event names ---------------------------------------------------------------------------------

inline constexpr std::string_view kInvalidEventNameMessage =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Whether every character of `name` (UTF-8) is a letter or a number, or one of "-", "/", ":" and
// "_". Letters and numbers are those of Unicode: the Alphabetic property (letters, letter numbers
// and the marks that are part of letters, as the vowel signs of Indic scripts) and the Number
// categories (Nd, Nl, No), from a table built into the program, so the answer is the same on every
// platform. The empty name is valid; text that is not UTF-8 is not. A valid name contains no
// quote, backslash or line break, so it can be written between quotes in a script unescaped.
bool is_valid_event_name(std::string_view name);

// An event name argument: a string that is a valid event name.
struct EventName {
  std::string value;
};

}  // namespace kq::commands

template <>
struct kq::bridge::ArgType<kq::commands::EventName> {
  static commands::EventName decode(const boost::json::value& v);
};

namespace kq::commands {

// --- Event targets -------------------------------------------------------------------------------

struct EventTarget {
  enum class Kind { Any, AnyLabel, App, Window, Webview, WebviewWindow };

  Kind kind = Kind::Any;
  std::string label;  // empty for Any and App

  static EventTarget any() { return {}; }
  static EventTarget app() { return {Kind::App, {}}; }
  static EventTarget any_label(std::string l) { return {Kind::AnyLabel, std::move(l)}; }
  static EventTarget window(std::string l) { return {Kind::Window, std::move(l)}; }
  static EventTarget webview(std::string l) { return {Kind::Webview, std::move(l)}; }
  static EventTarget webview_window(std::string l) { return {Kind::WebviewWindow, std::move(l)}; }

  // Reads {"kind": <kind name>, "label": <string>}, `label` only for the kinds that have one;
  // other members are ignored. On failure, the reason: "invalid type: <found>, expected a map"
  // (or "... expected a string" for `kind` and `label`), "missing field `kind`", "missing field
  // `label`", "unknown variant `<kind>`, expected one of `Any`, `AnyLabel`, `App`, `Window`,
  // `Webview`, `WebviewWindow`".
  static std::variant<EventTarget, std::string> from_json(const boost::json::value& v);
  boost::json::value to_json() const;

  friend bool operator==(const EventTarget&, const EventTarget&) = default;
};

}  // namespace kq::commands

template <>
struct kq::bridge::ArgType<kq::commands::EventTarget> {
  static commands::EventTarget decode(const boost::json::value& v);
};

namespace kq::commands {

// Whether a listener registered with target `listener` receives an event emitted to `emitted`.
// Labels compare as exact strings.
//
//   emitted \ listener   Any  AnyLabel L  Window L  Webview L  WebviewWindow L  App
//   Any                  yes  yes         yes       yes        yes              yes
//   AnyLabel L           yes  yes         yes       yes        yes              no
//   App                  yes  no          no        no         no               yes
//   Window L             yes  yes         yes       no         no               no
//   Webview L            yes  yes         no        yes        no               no
//   WebviewWindow L      yes  yes         no        no         yes              no
bool target_receives(const EventTarget& emitted, const EventTarget& listener);

// A window's own events (it was resized, moved, focused, asked to close, destroyed) are emitted
// for its label and reach the listeners of Any and those that listen on that window itself: of
// Window or WebviewWindow with its label. Listeners of AnyLabel, Webview and App do not hear them.
//
//   listener             Any  AnyLabel W  Window W  Webview W  WebviewWindow W  App  Window other
//   reaches              yes  no          yes       no         yes              no   no
//   listens_on_window    no   no          yes       no         yes              no   no
bool window_event_reaches(std::string_view window, const EventTarget& listener);
bool listens_on_window(std::string_view window, const EventTarget& listener);

// --- Scripts evaluated in pages ---------------------------------------------------------------

// Creates the page's listener registry and the event's entry object when missing, and defines the
// listener's entry {target, handlerId} under its id. `name` must be a valid event name.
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
// origins, calls the page's event receiver with the event and that origin's ids; in any other
// document, does nothing. `name` must be a valid event name; `payload_json` is JSON text.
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

// --- The command family --------------------------------------------------------------------------

// "plugin:event|<command>": listen {event, target, handler} -> the listener id; unlisten {event,
// eventId} -> null; emit {event, payload?} -> null; emit_to {target, event, payload?} -> null.
// Its commands run on any thread (Thread::Any).
class EventCall;

}  // namespace kq::commands

// Instantiated where the call type is complete.
extern template class kq::bridge::TableFamily<kq::commands::EventCall>;

namespace kq::commands {

class EventFamily final : public bridge::TableFamily<EventCall> {
 public:
  // `bus` and `webviews` must outlive the family.
  EventFamily(EventBus& bus, const WebviewDirectory& webviews);

  std::string_view name() const override { return "event"; }

 private:
  const bridge::CommandTable<EventCall>& table() const override;
  EventCall make_call(bridge::Invocation& invocation) override;

  EventBus& bus_;
  const WebviewDirectory& webviews_;
};

}  // namespace kq::commands
