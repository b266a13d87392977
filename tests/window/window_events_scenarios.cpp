// What a page hears of its window: resizes, moves, focus and the desktop's appearance.
#include <gtk/gtk.h>

#include "probe.hpp"

namespace kq::probe {

// Also on the other toolkit's build, where window sizes and events can differ.
KQ_SCENARIO(window_events_resize_and_focus, .other_gtk = true, .window_manager = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  probe.eval(R"(
    const i = window.__ORVANE_INTERNALS__;
    window.seen = [];
    for (const name of ['orvane://resize', 'orvane://move', 'orvane://blur', 'orvane://focus'])
      await i.invoke('plugin:event|listen', {event: name, target: {kind: 'WebviewWindow', label: 'main'},
          handler: i.transformCallback((e) => window.seen.push([e.event, e.payload]))});)");
  probe.on_main([&] { probe.host().window("main")->set_inner_size({1000, 700}); });
  probe.check(probe.wait_until([&] {
    return boost::json::serialize(probe.eval("return window.seen;"))
               .find(R"(["orvane://resize",{"width":1000,"height":700}])") != std::string::npos;
  }),
              "resizing reports the new inner size in pixels");
  probe.on_main([&] { probe.host().window("main")->set_outer_position({120, 90}); });
  if (probe.screen_positions()) {
    probe.check(probe.wait_until([&] {
      return str(probe.eval("return window.seen;")).find(R"(["orvane://move",{"x":120,"y":90}])") !=
             std::string::npos;
    }),
                "moving reports the new position in pixels: " +
                    str(probe.eval("return window.seen;")));
  } else {
    // The compositor places the window: it does not move, and nothing says it did.
    probe.sleep(std::chrono::milliseconds(500));
    probe.check(str(probe.eval("return window.seen;")).find("orvane://move") == std::string::npos,
                "no move under Wayland: " + str(probe.eval("return window.seen;")));
  }
  probe.on_main([&] { probe.host().window("main")->minimize(); });
  probe.on_main([&] { probe.host().window("main")->present(); });
  probe.sleep(std::chrono::milliseconds(500));
  probe.on_main([&] { probe.host().window("main")->close(); });
}

// The appearance is reported when it changes, whichever setting changed it.
// Display-independent: the appearance is read from GtkSettings, which the scenario sets itself.
KQ_SCENARIO(window_events_theme_follows_the_appearance, .display_independent = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  probe.eval(R"(
    const i = window.__ORVANE_INTERNALS__;
    window.themes = [];
    await i.invoke('plugin:event|listen', {event: 'orvane://theme-changed', target: {kind: 'Any'},
        handler: i.transformCallback((e) => window.themes.push(e.payload))});)");
  // The user's settings change, as a desktop's appearance panel changes them.
  auto set = [&](const char* theme, bool prefer_dark) {
    probe.on_main([&] {
      g_object_set(gtk_settings_get_default(), "gtk-theme-name", theme,
                   "gtk-application-prefer-dark-theme", prefer_dark, nullptr);
    });
    Probe::sleep(std::chrono::milliseconds(200));
  };
  set("Adwaita-dark", false);  // dark by the theme's name
  set("Adwaita-dark", true);   // still dark
  set("Adwaita", true);        // still dark, by preference
  set("Adwaita", false);       // light
  probe.check(probe.wait_until([&] {
    return str(probe.eval("return window.themes;")) == R"(["dark","light"])";
  }),
              "one event per change of appearance: " + str(probe.eval("return window.themes;")));
  probe.on_main([&] { probe.host().window("main")->close(); });
}

}  // namespace kq::probe
