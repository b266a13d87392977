#include "commands/event/event_bus.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "bridge/unicode_letters.hpp"

namespace kq::commands {

using namespace kq::bridge;
namespace json = boost::json;

namespace {

bool is_name_ascii(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '/' || c == ':' || c == '_';
}

// The code point that starts at `i`, advancing `i` past it; nothing for bytes that are not UTF-8
// (overlong forms, surrogates and values past U+10FFFF included).
std::optional<char32_t> next_code_point(std::string_view s, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t length = 0;
  char32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07u;
  } else {
    return std::nullopt;
  }
  if (s.size() - i < length) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<unsigned char>(s[i + k]);
    if ((byte & 0xC0u) != 0x80u) return std::nullopt;
    c = (c << 6) | (byte & 0x3Fu);
  }
  const char32_t smallest = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
  if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  i += length;
  return c;
}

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

// Collects the answers of several evaluations into one: `done` runs once all have reported, with
// the first error. One share is held by the issuer until it has issued every evaluation, so `done`
// never runs while the issuer still holds the bus's lock.
class Join {
 public:
  explicit Join(EventBus::Done done) : done_(std::move(done)) {}

  void expect() {
    std::lock_guard lock(mutex_);
    ++pending_;
  }
  void report(std::optional<std::string> error) {
    std::optional<std::string> result;
    {
      std::lock_guard lock(mutex_);
      if (error && !error_) error_ = std::move(error);
      if (--pending_ != 0) return;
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

bool is_valid_event_name(std::string_view name) {
  std::size_t i = 0;
  while (i < name.size()) {
    if (static_cast<unsigned char>(name[i]) < 0x80) {
      if (!is_name_ascii(name[i++])) return false;
      continue;
    }
    const std::optional<char32_t> c = next_code_point(name, i);
    if (!c || !is_letter_or_number(*c)) return false;
  }
  return true;
}

}  // namespace kq::commands

namespace kq::bridge {

commands::EventName ArgType<commands::EventName>::decode(const boost::json::value& v) {
  using namespace commands;
  const json::string* s = v.if_string();
  if (!s) throw invalid_type(v, "a string");
  if (!is_valid_event_name(*s)) throw ArgReason(std::string(kInvalidEventNameMessage));
  return {std::string(*s)};
}

}  // namespace kq::bridge

namespace kq::commands {

std::variant<EventTarget, std::string> EventTarget::from_json(const json::value& v) {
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

}  // namespace kq::commands

namespace kq::bridge {

commands::EventTarget ArgType<commands::EventTarget>::decode(const boost::json::value& v) {
  using namespace commands;
  auto target = EventTarget::from_json(v);
  if (auto* reason = std::get_if<std::string>(&target)) throw ArgReason(*reason);
  return std::get<EventTarget>(std::move(target));
}

}  // namespace kq::bridge

namespace kq::commands {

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

bool window_event_reaches(std::string_view window, const EventTarget& listener) {
  return listener.kind == EventTarget::Kind::Any || listens_on_window(window, listener);
}

std::string listener_registration_script(std::string_view name, std::uint32_t id,
                                         const EventTarget& target, std::uint32_t handler) {
  const std::string quoted = "'" + std::string(name) + "'";
  std::string script =
      "(function () { const key = '__internal_unstable_listeners_object_id__'; "
      "if (window[key] === undefined) "
      "Object.defineProperty(window, key, { value: Object.create(null) }); "
      "const registry = window[key]; ";
  script += "if (registry[" + quoted + "] === undefined) ";
  script += "Object.defineProperty(registry, " + quoted + ", { value: Object.create(null) }); ";
  script += "Object.defineProperty(registry[" + quoted + "], '" + std::to_string(id) + "', ";
  script += "{ value: { target: " + json::serialize(target.to_json());
  script += ", handlerId: " + std::to_string(handler) + " }, configurable: true }); })()";
  return script;
}

std::string event_delivery_script(std::string_view name, std::string_view payload_json,
                                  const std::vector<OriginListeners>& listeners) {
  // The document's origin as location gives it; the ids are chosen by it alone.
  std::string script = "(function () { const origin = ";
  script.append(kDocumentOriginExpression).append("; let ids; ");
  for (const OriginListeners& group : listeners) {
    script += "if (origin === " + json_string_literal(group.origin) + ") ids = [";
    for (std::size_t i = 0; i < group.ids.size(); ++i) {
      if (i != 0) script += ',';
      script += std::to_string(group.ids[i]);
    }
    script += "]; else ";
  }
  script +=
      "return; const fn = window['__internal_unstable_listeners_function_id__']; "
      "fn && fn({event: '";
  script += name;
  script += "', payload: ";
  script += payload_json;
  script += "}, ids) })()";
  return script;
}

void EventBus::listen(WebviewPort& webview, std::string_view page_url, std::string name,
                      EventTarget target, std::uint32_t handler, ListenDone done) {
  if (!is_valid_event_name(name)) {
    if (done) done(std::string(kInvalidEventNameMessage));
    return;
  }
  const std::uint32_t id = next_id_.fetch_add(1);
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
    if (done) done(id);
  };
  webview.evaluate_script(std::move(script), std::move(record));
}

void EventBus::unlisten(std::string_view name, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  const auto event = pages_.find(std::string(name));
  if (event == pages_.end()) return;
  for (auto webview = event->second.begin(); webview != event->second.end();) {
    webview->second.erase(id);
    webview = webview->second.empty() ? event->second.erase(webview) : std::next(webview);
  }
  if (event->second.empty()) pages_.erase(event);
}

void EventBus::emit(std::string_view name, const json::value& payload, Done done) {
  emit_to(EventTarget::any(), name, payload, std::move(done));
}

void EventBus::emit_to(const EventTarget& target, std::string_view name, const json::value& payload,
                       Done done) {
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
  join->report(std::nullopt);
}

bool EventBus::has_window_listener(std::string_view name, std::string_view window) {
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
      if ((!origin || listener.origin == *origin) && accept(listener.target)) return true;
    }
  }
  return false;
}

// --- The command family ---------------------------------------------------------------------

// One call of an event command, with the bus and the web views it reaches.
class EventCall : public CommandCall {
 public:
  EventCall(Invocation& invocation, EventBus& events, const WebviewDirectory& views)
      : CommandCall(invocation), bus(events), webviews(views) {}

  // Answers null once the bus has delivered, or with the first delivery error.
  EventBus::Done answer_null_when_done() {
    return [resolver = answer_later()](std::optional<std::string> error) {
      if (error)
        resolver.reject(std::move(*error));
      else
        resolver.resolve(InvokeResponse::ok_json("null"));
    };
  }

  EventBus& bus;
  const WebviewDirectory& webviews;
};

namespace {

json::value listen(EventCall& call) {
  EventName event = call.args().required<EventName>("event");
  EventTarget target = call.args().required<EventTarget>("target");
  const auto handler = call.args().required<std::uint32_t>("handler");
  const std::shared_ptr<WebviewPort> webview = call.webviews.find(call.caller().webview_label);
  if (!webview) throw Failure("failed to acquire webview reference");
  call.bus.listen(
      *webview, call.request().url, std::move(event.value), std::move(target), handler,
      [resolver = call.answer_later()](std::variant<std::uint32_t, std::string> result) {
        if (auto* id = std::get_if<std::uint32_t>(&result))
          resolver.resolve(InvokeResponse::ok_value(json::value(*id)));
        else
          resolver.reject(std::get<std::string>(std::move(result)));
      });
  return nullptr;
}

json::value unlisten(EventCall& call) {
  const EventName event = call.args().required<EventName>("event");
  const auto id = call.args().required<std::uint32_t>("eventId");
  call.bus.unlisten(event.value, id);
  call.answer(InvokeResponse::ok_json("null"));
  return nullptr;
}

json::value emit(EventCall& call) {
  const EventName event = call.args().required<EventName>("event");
  const json::value payload = call.args().optional<json::value>("payload").value_or(nullptr);
  call.bus.emit(event.value, payload, call.answer_null_when_done());
  return nullptr;
}

json::value emit_to(EventCall& call) {
  const EventTarget target = call.args().required<EventTarget>("target");
  const EventName event = call.args().required<EventName>("event");
  const json::value payload = call.args().optional<json::value>("payload").value_or(nullptr);
  call.bus.emit_to(target, event.value, payload, call.answer_null_when_done());
  return nullptr;
}

}  // namespace

EventFamily::EventFamily(EventBus& bus, const WebviewDirectory& webviews)
    : bus_(bus), webviews_(webviews) {}

EventCall EventFamily::make_call(Invocation& invocation) {
  return EventCall(invocation, bus_, webviews_);
}

const CommandTable<EventCall>& EventFamily::table() const {
  static const CommandTable<EventCall> table(
      {
          {"listen", listen},
          {"unlisten", unlisten},
          {"emit", emit},
          {"emit_to", emit_to},
      },
      Thread::Any);
  return table;
}

}  // namespace kq::commands

template class kq::bridge::TableFamily<kq::commands::EventCall>;
