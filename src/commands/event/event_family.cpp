/*
 * Connects a page's event commands to the event bus. The table pairs each command's arguments with
 * a handler, and make_call gives the handler an EventCall carrying the bus and the web views.
 * listen, emit and emit_to answer through a resolver held by the callback they pass to the bus,
 * while unlisten is done when its handler returns.
 */
#include "commands/event/event_family.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace kq::commands {

using namespace kq::bridge;
namespace json = boost::json;

// One call of an event command, with the bus and the web views it reaches.
class EventCall : public CommandCall {
 public:
  EventCall(Invocation& invocation, EventBus& events, const WebviewDirectory& views)
      : CommandCall(invocation), bus(events), webviews(views) {}

  // Answers null once the bus has delivered, or with the first delivery error.
  EventBus::Done answer_null_when_done() {
    // The callback owns the resolver because the bus may run it after the handler has returned.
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

void listen(EventCall& call, EventName event, EventTarget target, std::uint32_t handler) {
  const std::shared_ptr<WebviewPort> webview = call.webviews.find(call.caller().webview_label);
  // Thrown before answer_later() is called below, so no resolver is left without an answer.
  if (!webview) throw Failure("failed to acquire webview reference");
  call.bus.listen(
      *webview, call.request().url, std::move(event.value), std::move(target), handler,
      [resolver = call.answer_later()](std::variant<std::uint32_t, std::string> result) {
        // Tests the pointer and not the id, so the first id, 0, still resolves.
        if (auto* id = std::get_if<std::uint32_t>(&result))
          resolver.resolve(InvokeResponse::ok_value(json::value(*id)));
        else
          resolver.reject(std::get<std::string>(std::move(result)));
      });
}

void unlisten(EventCall& call, const EventName& event, std::uint32_t id) {
  call.bus.unlisten(event.value, id);
}

void emit(EventCall& call, const EventName& event, const std::optional<json::value>& payload) {
  // A missing payload becomes JSON null, so the page's event object has a `payload` either way.
  call.bus.emit(event.value, payload.value_or(nullptr), call.answer_null_when_done());
}

void emit_to(EventCall& call, const EventTarget& target, const EventName& event,
             const std::optional<json::value>& payload) {
  call.bus.emit_to(target, event.value, payload.value_or(nullptr), call.answer_null_when_done());
}

}  // namespace

EventFamily::EventFamily(EventBus& bus, const WebviewDirectory& webviews)
    : bus_(bus), webviews_(webviews) {}

EventCall EventFamily::make_call(Invocation& invocation) {
  return EventCall(invocation, bus_, webviews_);
}

const CommandTable<EventCall>& EventFamily::table() const {
  // Built once, on first use, and shared by all families; this works because the bus comes from
  // the EventCall and not from the table. The arguments of each command must stand in the order of
  // its handler's parameters.
  static const CommandTable<EventCall> table(
      {
          command("listen", required<EventName>("event"), required<EventTarget>("target"),
                  required<std::uint32_t>("handler"))
              .answers(listen),
          command("unlisten", required<EventName>("event"), required<std::uint32_t>("eventId"))
              .answers(unlisten),
          command("emit", required<EventName>("event"), optional<json::value>("payload"))
              .answers(emit),
          command("emit_to", required<EventTarget>("target"), required<EventName>("event"),
                  optional<json::value>("payload"))
              .answers(emit_to),
      },
      Thread::Any);
  return table;
}

}  // namespace kq::commands

template class kq::bridge::TableFamily<kq::commands::EventCall>;
