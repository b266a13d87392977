/*
 * Converts event targets to and from JSON and decides which listeners an event reaches. Reading
 * and writing share kKindNames and has_label, so both agree on names and on which kinds carry a
 * label. from_json returns its errors as text, and decode throws them as ArgReason.
 */
#include "commands/event/event_target.hpp"

#include <boost/json/object.hpp>

#include <algorithm>
#include <array>
#include <utility>

namespace kq::commands {
namespace json = boost::json;

namespace {

// A new kind needs a row here and a mention in from_json's error text, which lists the names
// separately.
constexpr std::array<std::pair<EventTarget::Kind, std::string_view>, 6> kKindNames = {{
    {EventTarget::Kind::Any, "Any"},
    {EventTarget::Kind::AnyLabel, "AnyLabel"},
    {EventTarget::Kind::App, "App"},
    {EventTarget::Kind::Window, "Window"},
    {EventTarget::Kind::Webview, "Webview"},
    {EventTarget::Kind::WebviewWindow, "WebviewWindow"},
}};

bool has_label(EventTarget::Kind kind) {
  return kind != EventTarget::Kind::Any && kind != EventTarget::Kind::App;
}

std::string_view kind_name(EventTarget::Kind kind) {
  for (const auto& [k, name] : kKindNames) {
    if (k == kind) return name;
  }
  return {};
}

}  // namespace

std::variant<EventTarget, std::string> EventTarget::from_json(const json::value& v) {
  using bridge::invalid_type;
  const json::object* object = v.if_object();
  if (!object) return invalid_type(v, "a map").what();
  const json::value* kind = object->if_contains("kind");
  if (!kind) return std::string("missing field `kind`");
  if (!kind->is_string()) return invalid_type(*kind, "a string").what();

  EventTarget target;
  const auto known = std::find_if(kKindNames.begin(), kKindNames.end(), [&](const auto& entry) {
    return entry.second == kind->get_string();
  });
  if (known == kKindNames.end()) {
    return "unknown variant `" + std::string(kind->get_string()) +
           "`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`";
  }
  target.kind = known->first;
  // A label sent with Any or App is ignored, whatever its type, and `target.label` keeps its
  // initial value.
  if (has_label(target.kind)) {
    const json::value* label = object->if_contains("label");
    if (!label) return std::string("missing field `label`");
    if (!label->is_string()) return invalid_type(*label, "a string").what();
    target.label = label->get_string();
  }
  return target;
}

json::value EventTarget::to_json() const {
  json::object out;
  out["kind"] = kind_name(kind);
  if (has_label(kind)) out["label"] = label;
  return out;
}

// Goes from the widest kinds to the narrowest. Once Any and App are settled both sides carry
// labels, which must be equal, and the kinds must match unless one is AnyLabel. Window "main" thus
// reaches Window "main" and AnyLabel "main", but not Webview "main".
bool target_receives(const EventTarget& emitted, const EventTarget& listener) {
  using Kind = EventTarget::Kind;
  if (emitted.kind == Kind::Any || listener.kind == Kind::Any) return true;
  if (emitted.kind == Kind::App || listener.kind == Kind::App) return emitted.kind == listener.kind;
  if (emitted.label != listener.label) return false;
  return emitted.kind == Kind::AnyLabel || listener.kind == Kind::AnyLabel ||
         emitted.kind == listener.kind;
}

bool listens_on_window(std::string_view window, const EventTarget& listener) {
  using Kind = EventTarget::Kind;
  return (listener.kind == Kind::Window || listener.kind == Kind::WebviewWindow) &&
         listener.label == window;
}

// Narrower than target_receives for AnyLabel and wider for WebviewWindow: an event of window
// "main" reaches WebviewWindow "main" but not AnyLabel "main".
bool window_event_reaches(std::string_view window, const EventTarget& listener) {
  return listener.kind == EventTarget::Kind::Any || listens_on_window(window, listener);
}

}  // namespace kq::commands

kq::commands::EventTarget kq::bridge::ArgType<kq::commands::EventTarget>::decode(
    const boost::json::value& v) {
  auto target = commands::EventTarget::from_json(v);
  if (auto* reason = std::get_if<std::string>(&target)) throw ArgReason(*reason);
  return std::get<commands::EventTarget>(std::move(target));
}
