// File drags over the main window, synthesised at the window's drop target as GTK would deliver
// them, and the events a page then receives.
#include <gtk/gtk.h>

#include "native/gtk/gtk_test_seam.hpp"
#include "probe.hpp"

namespace kq::probe {

namespace seam = native::gtk::test_seam;

namespace {

GtkDropTarget* find_drop_target(GtkWidget* widget) {
  GListModel* controllers = gtk_widget_observe_controllers(widget);
  GtkDropTarget* found = nullptr;
  for (guint i = 0; found == nullptr && i < g_list_model_get_n_items(controllers); ++i) {
    auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
    if (GTK_IS_DROP_TARGET(controller)) found = GTK_DROP_TARGET(controller);
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  for (GtkWidget* child = gtk_widget_get_first_child(widget); found == nullptr && child != nullptr;
       child = gtk_widget_get_next_sibling(child))
    found = find_drop_target(child);
  return found;
}

}  // namespace

KQ_SCENARIO(window_events_file_drag) {
  probe.check(probe.wait_for_page("orvane://localhost/test/index.html"), "the test page loads");
  probe.eval(R"(
    const i = window.__ORVANE_INTERNALS__;
    window.seen = [];
    for (const name of ['orvane://drag-enter', 'orvane://drag-over', 'orvane://drag-drop',
                        'orvane://drag-leave'])
      await i.invoke('plugin:event|listen', {event: name, target: {kind: 'Any'},
          handler: i.transformCallback((e) => window.seen.push([e.event, e.payload]))});)");
  const bool synthesised = probe.on_main([&] {
    const auto window = probe.host().window("main");
    GtkDropTarget* target =
        window ? find_drop_target(GTK_WIDGET(seam::gtk_window_of(*window))) : nullptr;
    if (target == nullptr) return false;
    GFile* files[] = {g_file_new_for_path("/tmp/kq drop/a.txt"), g_file_new_for_path("/tmp/b.png")};
    GValue value = G_VALUE_INIT;
    g_value_init(&value, GDK_TYPE_FILE_LIST);
    g_value_take_boxed(&value, gdk_file_list_new_from_array(files, 2));
    GdkDragAction action{};
    // A drag that passes over and leaves; then one that drops. GTK learns the files of a drag
    // only as it goes, and until then the window reports no enter or motion: here the files are
    // only known at the drop.
    g_signal_emit_by_name(target, "enter", 12.0, 34.0, &action);
    g_signal_emit_by_name(target, "leave");
    g_signal_emit_by_name(target, "enter", 12.0, 34.0, &action);
    g_signal_emit_by_name(target, "motion", 20.0, 30.0, &action);
    gboolean taken = FALSE;
    g_signal_emit_by_name(target, "drop", &value, 56.0, 78.0, &taken);
    // GTK ends every drag with a leave; after a drop it reports nothing more.
    g_signal_emit_by_name(target, "leave");
    g_value_unset(&value);
    for (GFile* f : files) g_object_unref(f);
    return taken == TRUE;
  });
  probe.check(synthesised, "the window's drop target takes the files");
  // The first drag never entered for the page, so it does not leave either; positions are in
  // device pixels (the test also runs at scale 2).
  const int scale =
      static_cast<int>(probe.on_main([&] { return probe.host().window("main")->scale_factor(); }));
  const std::string expected =
      R"([["orvane://drag-drop",{"paths":["/tmp/kq drop/a.txt","/tmp/b.png"],)"
      R"("position":{"x":)" +
      std::to_string(56 * scale) + R"(,"y":)" + std::to_string(78 * scale) + "}}]]";
  std::string seen;
  probe.check(probe.wait_until([&] {
    seen = boost::json::serialize(probe.eval("return window.seen;"));
    return seen.find("drag-drop") != std::string::npos;
  }),
              "the drop reaches the page's listener");
  probe.sleep(std::chrono::milliseconds(300));  // a leave would have arrived by now
  seen = boost::json::serialize(probe.eval("return window.seen;"));
  probe.check(boost::json::parse(seen) == boost::json::parse(expected), "drag events: " + seen);
  probe.on_main([&] { probe.host().window("main")->close(); });
}

}  // namespace kq::probe
