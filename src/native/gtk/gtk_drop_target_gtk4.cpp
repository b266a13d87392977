// File drags over a web view on GTK 4: a drop target in the capture phase.
#include <utility>

#include "native/gtk/gtk_drop_target.hpp"
#include "native/gtk/gtk_object.hpp"

namespace kq::native::gtk {

namespace {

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

// GTK learns a drag's files only as it goes: the page sees it enter once they are known.
void emit_enter_if_ready(GtkDropTarget* t, DragState* s) {
  const GValue* value = gtk_drop_target_get_value(t);
  if (s->entered || value == nullptr) return;
  s->entered = true;
  emit_drag(s, DragEvent::Kind::Enter, paths_of(value), s->x, s->y);
}

}  // namespace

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
          emit_drag(s, DragEvent::Kind::Over, {}, x, y);
        }
        return GDK_ACTION_COPY;
      }),
      state);
  g_signal_connect(target, "drop",
                   G_CALLBACK(+[](GtkDropTarget*, const GValue* value, double x, double y,
                                  DragState* s) -> gboolean {
                     s->dropped = true;
                     emit_drag(s, DragEvent::Kind::Drop, paths_of(value), x, y);
                     return TRUE;
                   }),
                   state);
  g_signal_connect(target, "leave", G_CALLBACK(+[](GtkDropTarget*, DragState* s) {
                     // A drag the page never saw enter (its files not known yet) leaves
                     // unseen too.
                     if (s->entered && !s->dropped)
                       emit_drag(s, DragEvent::Kind::Leave, {}, s->x, s->y);
                     s->entered = false;
                   }),
                   state);
  gtk_widget_add_controller(container, GTK_EVENT_CONTROLLER(target));
}

}  // namespace kq::native::gtk
