// File drags over a web view, taken from the page and reported to the host: what the drop target
// of each toolkit (gtk_drop_target_gtk3.cpp, gtk_drop_target_gtk4.cpp) shares.
#pragma once

#include <string>
#include <vector>

#include "native/gtk/gtk_webview.hpp"

namespace kq::native::gtk {

// The drag over one drop target; the target owns it.
struct DragState {
  GtkWebviewImpl* webview;
  bool entered = false;
  bool dropped = false;
  bool asked = false;    // GTK 3: the drag's files were asked for
  bool leaving = false;  // GTK 3: left, unless a drop follows
  double x = 0, y = 0;
};

// Reports a drag event to the web view's host; positions go to the page in device pixels.
void emit_drag(DragState* s, DragEvent::Kind kind, std::vector<std::string> paths, double x,
               double y);

}  // namespace kq::native::gtk
