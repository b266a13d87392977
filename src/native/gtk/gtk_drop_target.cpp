// File drags over a web view: what both toolkits' drop targets report.
#include "native/gtk/gtk_drop_target.hpp"

#include <utility>

namespace kq::native::gtk {

void emit_drag(DragState* s, DragEvent::Kind kind, std::vector<std::string> paths, double x,
               double y) {
  const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(s->webview->view()));
  s->webview->desc().on_drag({kind, std::move(paths), x * scale, y * scale});
}

}  // namespace kq::native::gtk
