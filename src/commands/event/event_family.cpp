#include "commands/event/event_family.hpp"

#include <memory>
#include <utility>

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
