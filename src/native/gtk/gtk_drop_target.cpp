// File drags over a web view, taken from the page and reported to the host.
#include <utility>

#include "native/gtk/gtk_object.hpp"
#include "native/gtk/gtk_webview.hpp"

namespace kq::native::gtk {

namespace {

// The drag over one drop target; the target owns it.
struct DragState {
  GtkWebviewImpl* webview;
  bool entered = false;
  bool dropped = false;
  bool asked = false;    // GTK 3: the drag's files were asked for
  bool leaving = false;  // GTK 3: left, unless a drop follows
  double x = 0, y = 0;
};

#if KQ_GTK4
std::vector<std::string> paths_of(const GValue* value) {
  std::vector<std::string> paths;
  if (value == nullptr || !G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return paths;
  auto* list = static_cast<GdkFileList*>(g_value_get_boxed(value));
  GSList* files = gdk_file_list_get_files(list);
  for (GSList* f = files; f != nullptr; f = f->next) {
    if (const GCharPtr path{g_file_get_path(G_FILE(f->data))}) paths.emplace_back(path.get());
  }
  g_slist_free(files);
  return paths;
}

#endif

// Positions go to the page in device pixels.
void emit(DragState* s, DragEvent::Kind kind, std::vector<std::string> paths, double x, double y) {
  const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(s->webview->view()));
  s->webview->desc().on_drag({kind, std::move(paths), x * scale, y * scale});
}

#if KQ_GTK4
// GTK learns a drag's files only as it goes: the page sees it enter once they are known.
void emit_enter_if_ready(GtkDropTarget* t, DragState* s) {
  const GValue* value = gtk_drop_target_get_value(t);
  if (s->entered || value == nullptr) return;
  s->entered = true;
  emit(s, DragEvent::Kind::Enter, paths_of(value), s->x, s->y);
}
#endif

}  // namespace

#if KQ_GTK4

void GtkWebviewImpl::install_drop_target(GtkWidget* container) {
  // Drags of files from outside over the web view are taken from the page and reported to the
  // host instead.
  GtkDropTarget* target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
  gtk_drop_target_set_preload(target, TRUE);
  // A drag that started in this program (a page's own drag, which may well carry a file list)
  // is left to the web view: GTK then offers it to the web view's own drop target. The first
  // answer to "accept" is the one taken, so this one also makes the target's usual choice.
  g_signal_connect(target, "accept",
                   G_CALLBACK(+[](GtkDropTarget* t, GdkDrop* drop, gpointer) -> gboolean {
                     return gdk_drop_get_drag(drop) == nullptr &&
                            (gdk_drop_get_actions(drop) & gtk_drop_target_get_actions(t)) != 0 &&
                            gdk_content_formats_match(gtk_drop_target_get_formats(t),
                                                      gdk_drop_get_formats(drop));
                   }),
                   nullptr);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
  auto* state = new DragState{this};
  g_object_set_data_full(G_OBJECT(target), data_key::kDrag, state,
                         [](gpointer p) { delete static_cast<DragState*>(p); });

  g_signal_connect(
      target, "enter",
      G_CALLBACK(+[](GtkDropTarget* t, double x, double y, DragState* s) -> GdkDragAction {
        *s = DragState{s->webview};
        s->x = x;
        s->y = y;
        emit_enter_if_ready(t, s);
        return GDK_ACTION_COPY;
      }),
      state);
  g_signal_connect(target, "notify::value", G_CALLBACK(+[](GObject* t, GParamSpec*, DragState* s) {
                     emit_enter_if_ready(GTK_DROP_TARGET(t), s);
                   }),
                   state);
  g_signal_connect(
      target, "motion",
      G_CALLBACK(+[](GtkDropTarget* t, double x, double y, DragState* s) -> GdkDragAction {
        s->x = x;
        s->y = y;
        if (!s->entered) {
          emit_enter_if_ready(t, s);
        } else {
          emit(s, DragEvent::Kind::Over, {}, x, y);
        }
        return GDK_ACTION_COPY;
      }),
      state);
  g_signal_connect(target, "drop",
                   G_CALLBACK(+[](GtkDropTarget*, const GValue* value, double x, double y,
                                  DragState* s) -> gboolean {
                     s->dropped = true;
                     emit(s, DragEvent::Kind::Drop, paths_of(value), x, y);
                     return TRUE;
                   }),
                   state);
  g_signal_connect(target, "leave", G_CALLBACK(+[](GtkDropTarget*, DragState* s) {
                     // A drag the page never saw enter (its files not known yet) leaves
                     // unseen too.
                     if (s->entered && !s->dropped) emit(s, DragEvent::Kind::Leave, {}, s->x, s->y);
                     s->entered = false;
                   }),
                   state);
  gtk_widget_add_controller(container, GTK_EVENT_CONTROLLER(target));
}

#else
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
                       emit(s, DragEvent::Kind::Over, {}, x, y);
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
                             emit(d, DragEvent::Kind::Leave, {}, d->x, d->y);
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
                       emit(s, DragEvent::Kind::Drop, paths_of(data), s->x, s->y);
                       gtk_drag_finish(context, TRUE, FALSE, time);
                       *s = DragState{s->webview};
                     } else if (!s->entered) {
                       s->entered = true;
                       emit(s, DragEvent::Kind::Enter, paths_of(data), s->x, s->y);
                     }
                   }),
                   state);
}
#endif

}  // namespace kq::native::gtk
