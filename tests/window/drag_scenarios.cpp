// Drags over the main window and the events a page then receives: real drags through the X
// server, moved by xdotool, of files from another program's drag source and of a page's own.
#include <gtk/gtk.h>

#include <cmath>

#include "native/gtk/gtk_test_seam.hpp"
#include "probe.hpp"

namespace kq::probe {

namespace seam = native::gtk::test_seam;

namespace {

// Another program's window on the left of the screen whose whole content is a drag source of two
// files; its process id.
std::string show_drag_source() {
  const std::string pid = run_command(std::string(KQ_DRAG_SOURCE) +
                                      " 0 400 '/tmp/kq drop/a.txt' /tmp/b.png >/dev/null 2>&1 & "
                                      "echo -n $!");
  run_command("xdotool search --sync --onlyvisible --name '^kq drag source$'");
  return pid;
}

// Where the X window `window` is on the screen.
std::pair<int, int> screen_position(const std::string& window) {
  int x = -1, y = -1;
  std::istringstream(
      run_command("xdotool getwindowgeometry " + window +
                  " | sed -n 's/ *Position: \\([0-9]*\\),\\([0-9]*\\).*/\\1 \\2/p'")) >>
      x >> y;
  return {x, y};
}

// " x y", of the screen or, after "--window <id>" in `of`, of that X window.
std::string at(int x, int y, const std::string& of = "") {
  return " " + of + std::to_string(x) + " " + std::to_string(y);
}

// A drag from (sx, sy) to (x, y), as a hand makes it: pressed, moved in steps, held, then
// dropped there or taken back to the source and let go.
void drag(int sx, int sy, int x, int y, bool drop, const std::string& of = "") {
  xdotool("mousemove" + at(sx, sy, of) + " mousedown 1 sleep 0.2 mousemove" +
          at(sx + 20, sy + 20, of) + " sleep 0.2 mousemove" + at(sx + 50, sy + 50, of) +
          " sleep 0.2 mousemove" + at(x - 10, y - 10, of) + " sleep 0.3 mousemove" + at(x, y, of) +
          " sleep 0.5");
  // A drag let go where nothing takes it slides back to its source first.
  xdotool(drop ? "mouseup 1 sleep 0.3"
               : "mousemove" + at(sx, sy, of) + " sleep 0.3 mouseup 1 sleep 1.5");
}

// The page notes the host's drag events in `window.seen`.
void listen_to_drags(Probe& probe) {
  probe.eval(R"(
    const i = window.__ORVANE_INTERNALS__;
    window.seen = [];
    for (const name of ['orvane://drag-enter', 'orvane://drag-over', 'orvane://drag-drop',
                        'orvane://drag-leave'])
      await i.invoke('plugin:event|listen', {event: name, target: {kind: 'Any'},
          handler: i.transformCallback((e) => window.seen.push([e.event, e.payload]))});)");
}

}  // namespace

// Also on the other toolkit's build, where file drags can differ.
// X11 only: real drags go through the X server (xdotool).
KQ_SCENARIO(window_events_file_drag, .other_gtk = true, .x11_only = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  listen_to_drags(probe);
  // The page itself sees none of it. (On GTK 4 the web view still hears of each drag's enter,
  // and the page gets a dragenter, but none of its moves or its drop.)
#if GTK_MAJOR_VERSION >= 4
  probe.eval("window.pageDragEvents = ['dragover', 'drop'];");
#else
  probe.eval("window.pageDragEvents = ['dragenter', 'dragover', 'drop'];");
#endif
  probe.eval(R"(
    window.pageSaw = [];
    for (const name of window.pageDragEvents)
      document.addEventListener(name, (e) => window.pageSaw.push(e.type), true);)");
  const int scale =
      static_cast<int>(probe.on_main([&] { return probe.host().window("main")->scale_factor(); }));
  // A drag that passes over the page and goes back; then one that drops at (56, 78) of the page.
  // The main window moves to the top of the screen, which it overfills at scale 2.
  probe.on_main([&] { probe.host().window("main")->set_outer_position({100, 0}); });
  const std::string source = show_drag_source();
  const auto [ox, oy] = probe.on_main(
      [&] { return seam::webview_origin(seam::gtk_window_of(*probe.host().window("main"))); });
  const auto [wx, wy] = screen_position(program_window());
  const int x = wx + ox * scale, y = wy + oy * scale;
  const int sx = 40 * scale, sy = 440 * scale;  // the middle of the source
  drag(sx, sy, x + 12 * scale, y + 34 * scale, false);
  drag(sx, sy, x + 56 * scale, y + 78 * scale, true);
  run_command("kill " + source);
  // The page sees each drag enter, with its files, once they are known, then move, and leave or
  // drop; a drop is not followed by a leave. GTK 4 learns the files only as the drag goes on
  // (here not before the last move, 0.3 s after the drag came in), so it may report no move
  // after the enter: moves are not counted there.
#if GTK_MAJOR_VERSION >= 4
  const bool count_moves = false;
  const std::string expected_kinds = "enter leave enter drop";
#else
  const bool count_moves = true;
  const std::string expected_kinds = "enter over leave enter over drop";
#endif
  // Positions are in device pixels (the test also runs at scale 2).
  const boost::json::value paths = boost::json::parse(R"(["/tmp/kq drop/a.txt","/tmp/b.png"])");
  // GTK 4 measures in floats: 78 comes as 78.0000076.
  const auto near = [](const boost::json::value& v, int expected) {
    return v.is_number() && std::abs(v.to_number<double>() - expected) < 0.01;
  };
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
    if (kind == "over" && (!count_moves || kinds.ends_with("over"))) continue;
    kinds += (kinds.empty() ? "" : " ") + kind;
  }
  probe.check_eq(kinds, expected_kinds, "drag events: " + seen);
  probe.check(entered_with_the_files, "a drag enters with its files: " + seen);
  probe.check(dropped.is_object() && dropped.as_object().size() == 2 &&
                  dropped.at("paths") == paths && dropped.at("position").as_object().size() == 2 &&
                  near(dropped.at("position").at("x"), 56 * scale) &&
                  near(dropped.at("position").at("y"), 78 * scale),
              "the drop's files and place: " + seen);
  probe.check_eq(str(probe.eval("return window.pageSaw;")), std::string("[]"),
                 "the page itself sees no drag");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

// A drag that starts in the page and carries a file list, as an editor's file tree gives it
// (text/uri-list and a type of its own): the page's drop zone receives it, and the host reports
// no file drag.
// Also on the other toolkit's build, where drags can differ.
// X11 only: real drags go through the X server (xdotool).
KQ_SCENARIO(window_events_page_drag_stays_in_the_page, .other_gtk = true, .x11_only = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  listen_to_drags(probe);
  probe.eval(R"(
    document.body.insertAdjacentHTML('beforeend',
        '<div id="item" draggable="true" style="position:fixed;left:20px;top:200px;' +
        'width:120px;height:40px;background:#fa0">a.txt</div><div id="zone" style="' +
        'position:fixed;left:300px;top:200px;width:200px;height:150px;background:#0a4"></div>');
    window.dropped = null;
    document.getElementById('item').addEventListener('dragstart', (e) => {
      e.dataTransfer.setData('text/uri-list', 'orvane://localhost/test/notes.txt');
      e.dataTransfer.setData('application/x-kq-tree', '["a.txt"]');
    });
    const zone = document.getElementById('zone');
    zone.addEventListener('dragover', (e) => e.preventDefault());
    zone.addEventListener('drop', (e) => {
      e.preventDefault();
      window.dropped = [e.dataTransfer.getData('text/uri-list'),
                        e.dataTransfer.getData('application/x-kq-tree')];
    });)");
  const std::string window = program_window();
  const auto [ox, oy] = probe.on_main(
      [&] { return seam::webview_origin(seam::gtk_window_of(*probe.host().window("main"))); });
  const int scale =
      static_cast<int>(probe.on_main([&] { return probe.host().window("main")->scale_factor(); }));
  // From the middle of the item to the middle of the zone, in the X window's pixels.
  drag((ox + 80) * scale, (oy + 220) * scale, (ox + 400) * scale, (oy + 275) * scale, true,
       "--window " + window + " ");
  probe.check(probe.wait_until([&] { return !probe.eval("return window.dropped;").is_null(); },
                               std::chrono::seconds(3)),
              "the page's drop zone receives the drag");
  probe.check_eq(str(probe.eval("return window.dropped;")),
                 std::string(R"(["orvane://localhost/test/notes.txt","[\"a.txt\"]"])"),
                 "the drop carries the page's data");
  probe.sleep(std::chrono::milliseconds(300));  // a host drag event would have arrived by now
  probe.check_eq(str(probe.eval("return window.seen;")), std::string("[]"), "no host drag events");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

}  // namespace kq::probe
