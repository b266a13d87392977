#include "app/drag_events.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "commands/window/window_json.hpp"

namespace kq::app {

DragPageEvent drag_page_event(const native::DragEvent& drag) {
  using Kind = native::DragEvent::Kind;
  switch (drag.kind) {
    case Kind::Enter:
    case Kind::Drop: {
      boost::json::array paths;
      for (const std::string& path : drag.paths) paths.emplace_back(path);
      return {drag.kind == Kind::Enter ? "orvane://drag-enter" : "orvane://drag-drop",
              boost::json::object{{"paths", std::move(paths)},
                                  {"position", commands::cursor_to_json(drag.x, drag.y)}}};
    }
    case Kind::Over:
      return {"orvane://drag-over",
              boost::json::object{{"position", commands::cursor_to_json(drag.x, drag.y)}}};
    case Kind::Leave:
      break;
  }
  return {"orvane://drag-leave", nullptr};
}

}  // namespace kq::app
