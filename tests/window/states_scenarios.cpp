// Maximize, restore and full screen under a window manager, which carries them out, entered and
// left for real: the frame's buttons clicked, the menu bar clicked, keys pressed and the frame's
// corner dragged through the X server (xdotool).
#include <functional>
#include <regex>

#include "native/gtk/gtk_test_seam.hpp"
#include "probe.hpp"

namespace kq::probe {

namespace seam = native::gtk::test_seam;

namespace {

void press(const std::string& window, const std::string& keys) {
  xdotool("windowfocus --sync " + window + " key --clearmodifiers " + keys);
}

std::string point(int x, int y) {
  return std::to_string(x) + " " + std::to_string(y);
}

// The minimum size the window manager is told (WM_NORMAL_HINTS), as "W x H".
std::string hinted_minimum(const std::string& window) {
  const std::string hints = run_command("xprop -id " + window + " WM_NORMAL_HINTS");
  std::smatch m;
  if (!std::regex_search(hints, m, std::regex("minimum size: (\\d+) by (\\d+)"))) return "none";
  return m[1].str() + " x " + m[2].str();
}

std::string size_text(native::PhysicalSize size) {
  return std::to_string(size.width) + " x " + std::to_string(size.height);
}

struct Frame {
  native::PhysicalPosition at;
  native::PhysicalSize size;
};

Frame frame_of(Probe& probe) {
  return probe.on_main([&] {
    const auto main = probe.host().window("main");
    return Frame{main->outer_position(), main->outer_size()};
  });
}

// Openbox's title bar (Clearlooks, buttons "NLIMC") is 20 px high with the close button 11 px
// from its right end and the maximize button 16 px left of it.
void click_maximize_button(Probe& probe) {
  const Frame f = frame_of(probe);
  xdotool("mousemove " + point(f.at.x + static_cast<int>(f.size.width) - 27, f.at.y + 10) +
          " click 1");
}

// Drags the frame's bottom-right grip by (dx, dy), as a person resizing the window.
void drag_corner_by(Probe& probe, int dx, int dy) {
  const Frame f = frame_of(probe);
  const int x = f.at.x + static_cast<int>(f.size.width) - 3;
  const int y = f.at.y + static_cast<int>(f.size.height) - 3;
  xdotool("mousemove " + point(x, y) + " mousedown 1 sleep 0.1 mousemove " +
          point(x + dx / 2, y + dy / 2) + " sleep 0.1 mousemove " + point(x + dx, y + dy) +
          " sleep 0.1 mouseup 1");
}

// Clicks the menu bar's submenu `title`, then its item `item`.
void choose_from_menu(Probe& probe, const std::string& window, const std::string& title,
                      const std::string& item) {
  const auto at = probe.on_main([&] {
    return seam::menu_bar_title_position(seam::gtk_window_of(*probe.host().window("main")), title);
  });
  probe.check(at.first >= 0, "the menu bar shows " + title);
  xdotool("mousemove --window " + window + " " + point(at.first, at.second) + " click 1");
  std::pair<int, int> shown{-1, -1};
  probe.check(probe.wait_until(
                  [&] {
                    shown = probe.on_main([&] { return seam::open_menu_item_position(item); });
                    return shown.first >= 0;
                  },
                  std::chrono::seconds(3)),
              title + " opens, showing " + item);
  xdotool("mousemove " + point(shown.first, shown.second) + " click 1");
}

bool maximized(Probe& probe) {
  return probe.on_main([&] { return probe.host().window("main")->is_maximized(); });
}

bool full_screen(Probe& probe) {
  return probe.on_main([&] { return probe.host().window("main")->is_fullscreen(); });
}

native::PhysicalSize inner(Probe& probe) {
  return probe.on_main([&] { return probe.host().window("main")->inner_size(); });
}

}  // namespace

// The minimum inner size (960 x 600) holds after every way in and out of the compositor-sized
// states: a drag of the corner stops there.
// Only under a window manager, which carries out maximize and full screen, and on the first
// toolkit's build only: it guards GTK 3's state handling (GTK 4 measured no loss), and GTK 4
// under openbox resizes a window that a drag and a maximize went through its own way
// (notes/window-states.md).
KQ_SCENARIO(states_keep_the_minimum_size, .window_manager_only = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const std::string window = program_window();
  const std::string minimum = hinted_minimum(window);
  probe.check(minimum.starts_with("960 x "), "the window manager is told the minimum: " + minimum);
  const auto wait_for = [&](const std::function<bool()>& state, const std::string& what) {
    probe.check(probe.wait_until(state, std::chrono::seconds(5)), what);
  };
  const auto maximize_button = [&] {
    click_maximize_button(probe);
    wait_for([&] { return maximized(probe); }, "the frame's button maximizes");
    click_maximize_button(probe);
    wait_for([&] { return !maximized(probe); }, "and restores");
  };
  const auto zoom = [&] {
    choose_from_menu(probe, window, "Window", "Zoom");
    wait_for([&] { return maximized(probe); }, "Window > Zoom maximizes");
    choose_from_menu(probe, window, "Window", "Zoom");
    wait_for([&] { return !maximized(probe); }, "and restores");
  };
  const auto maximized_full_screen = [&] {
    click_maximize_button(probe);
    wait_for([&] { return maximized(probe); }, "maximized");
    press(window, "F11");
    wait_for([&] { return full_screen(probe); }, "F11 makes it full screen");
    press(window, "F11");
    wait_for([&] { return !full_screen(probe) && maximized(probe); }, "F11 leaves, maximized");
    click_maximize_button(probe);
    wait_for([&] { return !maximized(probe); }, "restored");
  };
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"the frame's maximize button twice", maximize_button},
      {"Window > Zoom twice", zoom},
      {"maximized, full screen and back, restored", maximized_full_screen},
  };
  for (const auto& [way, act] : ways) {
    act();
    probe.check(probe.wait_until([&] { return hinted_minimum(window) == minimum; },
                                 std::chrono::seconds(3)),
                std::string(way) + ": the minimum is told again: " + hinted_minimum(window));
    // From a size above the minimum.
    probe.on_main([&] { probe.host().window("main")->set_inner_size({1200, 825}); });
    probe.check(probe.wait_until(
                    [&] {
                      return inner(probe) == native::PhysicalSize{1200, 825};
                    },
                    std::chrono::seconds(3)),
                std::string(way) + ": resized to 1200 x 825: " + size_text(inner(probe)));
    drag_corner_by(probe, -450, -350);
    probe.check(probe.wait_until(
                    [&] {
                      return inner(probe) == native::PhysicalSize{960, 600};
                    },
                    std::chrono::seconds(3)),
                std::string(way) +
                    ": the corner dragged in stops at the minimum: " + size_text(inner(probe)));
  }
  probe.on_main([&] { probe.host().window("main")->close(); });
}

// Full screen is left by the key the menu shows (F11), whether the menu or the page's full-screen
// API entered it, in a page that takes F11 for its own full screen as web editors do; outside full
// screen the page keeps the key. Escape leaves the page's full screen.
// Only under a window manager, which carries out full screen, on both toolkits.
KQ_SCENARIO(states_full_screen_leaves_by_its_key, .other_gtk = true, .window_manager_only = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const std::string window = program_window();
  probe.eval(R"(
    window.keys = [];
    window.addEventListener('keydown', (e) => {
      if (e.key !== 'F11' && e.key !== 'Escape') return;
      window.keys.push(e.key);
      if (e.key !== 'F11') return;
      e.preventDefault();
      if (document.fullscreenElement) document.exitFullscreen();
      else document.documentElement.requestFullscreen();
    });)");
  const auto states = [&] {
    return std::string(full_screen(probe) ? "window full screen" : "window not full screen") +
           ", page " + str(probe.eval("return [!!document.fullscreenElement, window.keys];"));
  };
  const auto expect = [&](const std::string& want, const std::string& what) {
    probe.check(probe.wait_until([&] { return states() == want; }, std::chrono::seconds(5)),
                what + ": " + states());
  };

  // The page's own full screen takes the window with it; the key leaves both, and the page does
  // not get it then (it would enter its full screen again).
  press(window, "F11");
  expect(R"(window full screen, page [true,["F11"]])", "the page's F11 enters its full screen");
  press(window, "F11");
  expect(R"(window not full screen, page [false,["F11"]])", "F11 leaves it, window and page");

  // Entered from the menu: the page's handler is not given the key that leaves.
  choose_from_menu(probe, window, "View", "Toggle Full Screen");
  expect(R"(window full screen, page [false,["F11"]])", "View > Toggle Full Screen");
  press(window, "F11");
  expect(R"(window not full screen, page [false,["F11"]])", "F11 leaves the menu's full screen");

  // Outside full screen the key is the page's again (the menu gave the keyboard back to it);
  // Escape leaves the page's full screen.
  press(window, "F11");
  expect(R"(window full screen, page [true,["F11","F11"]])", "the page has F11 again");
  press(window, "Escape");
  expect(R"(window not full screen, page [false,["F11","F11"]])", "Escape leaves it");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

}  // namespace kq::probe
