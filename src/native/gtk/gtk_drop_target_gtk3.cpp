// File drags over a web view on GTK 3: the web view's own drag signals, taken first.
#include <utility>

#include "native/gtk/gtk_drop_target.hpp"
#include "native/gtk/gtk_object.hpp"

namespace kq::native::gtk {

namespace {

constexpr GtkTargetEntry kFileList[] = {{const_cast<char*>("text/uri-list"), 0, 0}};

// The files of a drag's data: local paths of its URIs.
std::vector<std::string> paths_of(GtkSelectionData* data) {
  std::vector<std::string> paths;
  char** uris = data != nullptr ? gtk_selection_data_get_uris(data) : nullptr;
  for (char** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
    if (const GCharPtr path{g_filename_from_uri(*uri, nullptr, nullptr)})
      paths.emplace_back(path.get());
  }
  g_strfreev(uris);
  return paths;
}

// A drag of files from outside, and only such a drag, is taken from the page. A drag that
// started in this program (a page's own drag, which may well carry a file list) stays with the
// web view.
bool taken_from_page(GtkWidget* widget, GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context) != nullptr) return false;
  const auto targets = gtk_target_list_new(kFileList, 1);
  const bool files = gtk_drag_dest_find_target(widget, context, targets) != GDK_NONE;
  gtk_target_list_unref(targets);
  return files;
}

}  // namespace

// GTK 3 delivers a drag to the web view's own drag handlers; these run first and stop them for
// drags of files. The files are asked for as the drag enters, so the page sees it enter once
// they are known, and again at the drop.
void GtkWebviewImpl::install_drop_target(GtkWidget*) {
  GtkWidget* view = GTK_WIDGET(view_.get());
  auto* state = new DragState{this};
  g_object_set_data_full(G_OBJECT(view), data_key::kDrag, state,
                         [](gpointer p) { delete static_cast<DragState*>(p); });
  g_signal_connect(view, "drag-motion",
                   G_CALLBACK(+[](GtkWidget* w, GdkDragContext* context, int x, int y, guint time,
                                  DragState* s) -> gboolean {
                     if (!taken_from_page(w, context)) return FALSE;
                     gdk_drag_status(context, GDK_ACTION_COPY, time);
                     s->leaving = false;
                     s->x = x;
                     s->y = y;
                     if (s->entered) {
                       emit_drag(s, DragEvent::Kind::Over, {}, x, y);
                     } else if (!std::exchange(s->asked, true)) {
                       gtk_drag_get_data(w, context, gdk_atom_intern_static_string("text/uri-list"),
                                         time);
                     }
                     return TRUE;
                   }),
                   state);
  // GTK 3 leaves before a drop too: a leave counts once the turn has shown no drop followed.
  g_signal_connect(view, "drag-leave",
                   G_CALLBACK(+[](GtkWidget* w, GdkDragContext* context, guint, DragState* s) {
                     if (!taken_from_page(w, context)) return;
                     g_signal_stop_emission_by_name(w, "drag-leave");
                     s->leaving = true;
                     g_idle_add_full(
                         G_PRIORITY_DEFAULT,
                         +[](gpointer widget) -> gboolean {
                           auto* d = static_cast<DragState*>(
                               g_object_get_data(G_OBJECT(widget), data_key::kDrag));
                           if (d == nullptr || !d->leaving) return G_SOURCE_REMOVE;
                           if (d->entered && !d->dropped)
                             emit_drag(d, DragEvent::Kind::Leave, {}, d->x, d->y);
                           *d = DragState{d->webview};
                           return G_SOURCE_REMOVE;
                         },
                         g_object_ref(w), g_object_unref);
                   }),
                   state);
  g_signal_connect(view, "drag-drop",
                   G_CALLBACK(+[](GtkWidget* w, GdkDragContext* context, int x, int y, guint time,
                                  DragState* s) -> gboolean {
                     if (!taken_from_page(w, context)) return FALSE;
                     s->leaving = false;
                     s->dropped = true;
                     s->x = x;
                     s->y = y;
                     gtk_drag_get_data(w, context, gdk_atom_intern_static_string("text/uri-list"),
                                       time);
                     return TRUE;
                   }),
                   state);
  g_signal_connect(view, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget* w, GdkDragContext* context, int, int,
                                  GtkSelectionData* data, guint, guint time, DragState* s) {
                     if (!taken_from_page(w, context)) return;
                     g_signal_stop_emission_by_name(w, "drag-data-received");
                     if (s->dropped) {
                       emit_drag(s, DragEvent::Kind::Drop, paths_of(data), s->x, s->y);
                       gtk_drag_finish(context, TRUE, FALSE, time);
                       *s = DragState{s->webview};
                     } else if (!s->entered) {
                       s->entered = true;
                       emit_drag(s, DragEvent::Kind::Enter, paths_of(data), s->x, s->y);
                     }
                   }),
                   state);
}

}  // namespace kq::native::gtk
