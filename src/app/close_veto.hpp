// Closing a window that the user asked to close: a page that listens for the request on that
// window keeps it open, and closes it itself when it decides to.
#pragma once

#include <string_view>

#include "commands/event/event_bus.hpp"

namespace kq::app {

inline constexpr std::string_view kCloseRequestedEvent = "orvane://close-requested";

// Answers the user's request to close window `window`: whether it closes now. It does not when a
// page listens for kCloseRequestedEvent on that window itself (EventBus::has_window_listener); a
// listener of Any does not keep it open. Either way the event is then emitted as the window's own
// (EventBus::emit_to_window), with a null payload.
bool answer_close_request(commands::EventBus& events, std::string_view window);

}  // namespace kq::app
