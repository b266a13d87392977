// The event family: the page's commands of the event bus.
#pragma once

#include <string_view>

#include "bridge/command_family.hpp"
#include "bridge/command_table.hpp"
#include "commands/event/event_bus.hpp"

namespace kq::commands {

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
