// Event targets: whom an event is emitted to and whom a listener listens on, in their JSON form,
// and which listeners an emitted event reaches.
#pragma once

#include <boost/json/value.hpp>

#include <string>
#include <string_view>
#include <variant>

#include "bridge/arguments.hpp"

namespace kq::commands {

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

}  // namespace kq::commands

template <>
struct kq::bridge::ArgType<kq::commands::EventTarget> {
  static commands::EventTarget decode(const boost::json::value& v);
};
