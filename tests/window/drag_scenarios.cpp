// File drags over the main window and the events a page then receives. On GTK 3 real drags go
// through the X server, from a drag source window of the test's moved by xdotool; on GTK 4 they
// are synthesised at the window's drop target as GTK would deliver them.
#include <gtk/gtk.h>

#include "native/gtk/gtk_test_seam.hpp"
#include "probe.hpp"

namespace kq::probe {

namespace seam = native::gtk::test_seam;

namespace {

#if GTK_MAJOR_VERSION >= 4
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
#else
void give_files(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  char* uris[] = {g_filename_to_uri("/tmp/kq drop/a.txt", nullptr, nullptr),
                  g_filename_to_uri("/tmp/b.png", nullptr, nullptr), nullptr};
  gtk_selection_data_set_uris(data, uris);
  g_free(uris[0]);
  g_free(uris[1]);
}

// A window of the test's on the left of the screen whose whole content is a drag source of two
// files.
GtkWidget* show_drag_source() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "kq drag source");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 80, 80);
  gtk_window_move(GTK_WINDOW(window), 0, 400);
  GtkWidget* source = gtk_event_box_new();
  static const GtkTargetEntry kUris[] = {{const_cast<char*>("text/uri-list"), 0, 0}};
  gtk_drag_source_set(source, GDK_BUTTON1_MASK, kUris, 1, GDK_ACTION_COPY);
  g_signal_connect(source, "drag-data-get", G_CALLBACK(&give_files), nullptr);
  gtk_container_add(GTK_CONTAINER(window), source);
  gtk_widget_show_all(window);
  return window;
}

std::string at(int x, int y) {
  return " " + std::to_string(x) + " " + std::to_string(y);
}

// A drag from (sx, sy) to (x, y) of the screen, as a hand makes it: pressed, moved in steps,
// held, then dropped there or taken back to the source and let go.
void drag(int sx, int sy, int x, int y, bool drop) {
  xdotool("mousemove" + at(sx, sy) + " mousedown 1 sleep 0.2 mousemove" + at(sx + 20, sy + 20) +
          " sleep 0.2 mousemove" + at(sx + 50, sy + 50) + " sleep 0.2 mousemove" +
          at(x - 10, y - 10) + " sleep 0.3 mousemove" + at(x, y) + " sleep 0.5");
  // A drag let go where nothing takes it slides back to its source first.
  xdotool(drop ? "mouseup 1 sleep 0.3"
               : "mousemove" + at(sx, sy) + " sleep 0.3 mouseup 1 sleep 1.5");
}
#endif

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
  const int scale =
      static_cast<int>(probe.on_main([&] { return probe.host().window("main")->scale_factor(); }));
#if GTK_MAJOR_VERSION >= 4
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
  // The first drag never entered for the page, so it does not leave either.
  const std::string expected_kinds = "drop";
#else
  // A drag that passes over the page and goes back; then one that drops at (56, 78) of the page.
  // The main window moves to the top of the screen, which it overfills at scale 2.
  probe.on_main([&] { probe.host().window("main")->set_outer_position({100, 0}); });
  GtkWidget* source = probe.on_main([] { return show_drag_source(); });
  Probe::sleep(std::chrono::milliseconds(500));
  const auto [x, y] = probe.on_main([&] {
    GtkWindow* window = seam::gtk_window_of(*probe.host().window("main"));
    const auto origin = seam::webview_origin(window);
    int wx = 0, wy = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &wx, &wy);
    return std::pair((wx + origin.first) * scale, (wy + origin.second) * scale);
  });
  const int sx = 40 * scale, sy = 440 * scale;  // the middle of the source
  drag(sx, sy, x + 12 * scale, y + 34 * scale, false);
  drag(sx, sy, x + 56 * scale, y + 78 * scale, true);
  probe.on_main([source] { gtk_widget_destroy(source); });
  // The page sees each drag enter, with its files, once they are known, then move, and leave or
  // drop; a drop is not followed by a leave.
  const std::string expected_kinds = "enter over leave enter over drop";
#endif
  // Positions are in device pixels (the test also runs at scale 2).
  const boost::json::value paths = boost::json::parse(R"(["/tmp/kq drop/a.txt","/tmp/b.png"])");
  const boost::json::value drop = boost::json::parse(
      R"({"paths":["/tmp/kq drop/a.txt","/tmp/b.png"],"position":{"x":)" +
      std::to_string(56 * scale) + R"(,"y":)" + std::to_string(78 * scale) + "}}");
  std::string seen;
  probe.check(probe.wait_until([&] {
    seen = boost::json::serialize(probe.eval("return window.seen;"));
    return seen.find("drag-drop") != std::string::npos;
  }),
              "the drop reaches the page's listener");
  probe.sleep(std::chrono::milliseconds(300));  // a leave would have arrived by now
  seen = boost::json::serialize(probe.eval("return window.seen;"));
  // The kinds in order, a run of moves as one; what entered and what dropped.
  std::string kinds;
  bool entered_with_the_files = true;
  boost::json::value dropped;
  const boost::json::value events = boost::json::parse(seen);
  for (const auto& event : events.as_array()) {
    std::string kind(event.at(0).as_string());
    kind = kind.substr(kind.rfind('-') + 1);
    if (kind == "enter") entered_with_the_files &= event.at(1).at("paths") == paths;
    if (kind == "drop") dropped = event.at(1);
    if (kind == "over" && kinds.ends_with("over")) continue;
    kinds += (kinds.empty() ? "" : " ") + kind;
  }
  probe.check_eq(kinds, expected_kinds, "drag events: " + seen);
  probe.check(entered_with_the_files, "a drag enters with its files: " + seen);
  probe.check(dropped == drop, "the drop's files and place: " + seen);
  probe.on_main([&] { probe.host().window("main")->close(); });
}

}  // namespace kq::probe
