// The main window: its size, place and title, its minimum size, and the page drawn in it.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "native/gtk/gtk_test_seam.hpp"
#include "probe.hpp"

namespace kq::probe {

namespace seam = native::gtk::test_seam;

// Also on the other toolkit's build, where window sizes can differ.
// Under a window manager too: its title bar and frame.
KQ_SCENARIO(window_geometry_and_title, .other_gtk = true, .window_manager = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  auto inner = probe.on_main([&] { return probe.host().window("main")->inner_size(); });
  probe.check_eq(inner.width, 1200u, "inner width");
  probe.check_eq(inner.height, 820u, "inner height");
  const auto view = probe.eval("return [innerWidth, innerHeight];");
  probe.check_eq(str(view), "[1200,820]", "the web view fills the content area");

  // Centred on the primary monitor's work area: Xvfb's 1600 by 1000 screen has no panels. Under
  // Wayland the compositor places the window and its position reads as 0.
  auto outer = probe.on_main([&] { return probe.host().window("main")->outer_position(); });
  auto inner_pos = probe.on_main([&] { return probe.host().window("main")->inner_position(); });
  if (probe.screen_positions()) {
    probe.check_eq(outer.x, 200, "centred horizontally");
    probe.check_eq(outer.y, 90, "centred vertically");
  } else {
    probe.check(outer == native::PhysicalPosition{}, "no position under Wayland");
  }
  probe.check(inner_pos.y > outer.y, "the title bar with the menu sits above the content");
  probe.check(probe.on_main([&] {
    return seam::shows_menu_bar(seam::gtk_window_of(*probe.host().window("main")));
  }),
              "the menu bar is drawn");
  // A window manager draws the title bar, with the title; without one the window draws its own.
  const bool window_manager = std::getenv("KQ_WINDOW_MANAGER") != nullptr;
  probe.check_eq(probe.on_main([&] {
    return seam::draws_title_bar(seam::gtk_window_of(*probe.host().window("main")));
  }),
                 !window_manager, "the window draws a title bar only without a window manager");
  if (window_manager) {
    probe.check(run_command("wmctrl -l").find(" KarvelQorva\n") != std::string::npos,
                "the window manager shows the title");
    const auto outer_size =
        probe.on_main([&] { return probe.host().window("main")->outer_size(); });
    probe.check(outer_size.height > inner.height && inner_pos.y - outer.y > 20,
                "the outer size and position are the frame's");
  }

  // WebKitGTK's own user agent, the same under X11 and Wayland.
  const std::string agent = str(probe.eval("return navigator.userAgent;"));
  probe.check(agent.starts_with("Mozilla/5.0 (X11; Linux ") &&
                  agent.find(" AppleWebKit/605.1.15 (KHTML, like Gecko)") != std::string::npos,
              "the user agent: " + agent);

  probe.eval("document.title = 'Changed by the page';");
  probe.sleep(std::chrono::milliseconds(200));
  probe.check_eq(probe.on_main([&] { return probe.host().window("main")->title(); }),
                 std::string("KarvelQorva"), "the title stays");
  close_main_window(probe);
}

KQ_SCENARIO(minimum_size) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  // A request for a smaller window is held at the minimum inner size.
  probe.on_main([&] { probe.host().window("main")->set_inner_size({500, 300}); });
  probe.sleep(std::chrono::milliseconds(500));
  const auto inner = probe.on_main([&] { return probe.host().window("main")->inner_size(); });
  probe.check_eq(inner.width, 960u, "width held at the minimum");
  probe.check_eq(inner.height, 600u, "height held at the minimum");
  probe.on_main([&] { probe.host().window("main")->set_inner_size({1300, 900}); });
  probe.check(probe.wait_until([&] {
    return probe.on_main([&] { return probe.host().window("main")->inner_size(); }) ==
           native::PhysicalSize{1300, 900};
  }),
              "larger sizes are taken as asked");
  close_main_window(probe);
}

KQ_SCENARIO(screenshot_shows_the_page) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  // The whole screen, taken with the display server's own tool: X11 lets any client read the
  // root window; Weston lets its screenshooter (when started with --debug) write the output to
  // the working directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("karvelqorva-shot-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string take = probe.screen_positions()
                               ? "import -window root shot.png"
                               : "weston-screenshooter && mv wayland-screenshot-*.png shot.png";
  // Pixels of the test page's background: most of its 1200 by 820 content area.
  const std::string count = "cd '" + dir.string() + "' && " + take +
                            " 2>/dev/null && convert shot.png -format %c histogram:info:- "
                            "2>/dev/null | grep -i '#204080' | cut -d: -f1";
  // The first frame of a software-rendered page can take a few seconds.
  std::string pixels;
  const bool drawn = probe.wait_until(
      [&] {
        pixels = run_command(count);
        if (!pixels.empty() && pixels.back() == '\n') pixels.pop_back();
        return std::strtol(pixels.c_str(), nullptr, 10) > 500000;
      },
      std::chrono::seconds(30));
  probe.check(drawn, "the page is drawn: " + pixels + " pixels of its background");
  std::filesystem::remove_all(dir);
  close_main_window(probe);
}

}  // namespace kq::probe
