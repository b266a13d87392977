#include "app/close_veto.hpp"

namespace kq::app {

bool answer_close_request(commands::EventBus& events, std::string_view window) {
  // Decided before the event goes out, on the listeners there are when the user asks.
  const bool kept_open = events.has_window_listener(kCloseRequestedEvent, window);
  events.emit_to_window(window, kCloseRequestedEvent, nullptr);
  return !kept_open;
}

}  // namespace kq::app
