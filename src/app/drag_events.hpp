// The events pages are sent for a file drag over a web view.
#pragma once

#include <boost/json/value.hpp>

#include <string_view>

#include "native/platform.hpp"

namespace kq::app {

struct DragPageEvent {
  std::string_view name;
  boost::json::value payload;
};

// The event of one step of a drag, with the pointer's position as the web view gives it:
//   Enter  "orvane://drag-enter"  {"paths": [...], "position": {"x", "y"}}
//   Over   "orvane://drag-over"   {"position": {"x", "y"}}
//   Drop   "orvane://drag-drop"   {"paths": [...], "position": {"x", "y"}}
//   Leave  "orvane://drag-leave"  null
DragPageEvent drag_page_event(const native::DragEvent& drag);

}  // namespace kq::app
