// Keys pressed on the real keyboard (xdotool through the X server): the page gets every key
// first, and a menu accelerator acts only for a key the page left alone.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "native/gtk/gtk_test_seam.hpp"
#include "probe.hpp"

namespace kq::probe {

namespace seam = native::gtk::test_seam;

namespace {

// Presses `keys` (xdotool's names, e.g. "ctrl+z") in the focused window.
void press(const std::string& window, const std::string& keys) {
  xdotool("windowfocus --sync " + window + " key --clearmodifiers " + keys);
  Probe::sleep(std::chrono::milliseconds(150));
}

std::string field(Probe& probe) {
  return str(probe.eval("return document.getElementById('field').value;"));
}

}  // namespace

// Also on the other toolkit's build, where page-first keys and accelerators can differ.
// X11 only: input goes in through the X server (xdotool); a headless compositor has no seat.
KQ_SCENARIO(keys_reach_the_page_first, .other_gtk = true, .x11_only = true,
            .window_manager = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const std::string window = program_window();
  probe.check(!window.empty(), "the window is found");
  // The page records every key with Ctrl and prevents the ones listed in window.prevent. (The
  // press of Ctrl itself reaches it too on WebKitGTK 4.1, as in browsers; it is not recorded.)
  probe.eval(R"(
    window.keys = [];
    window.prevent = [];
    window.addEventListener('keydown', (e) => {
      if (!e.ctrlKey || e.key === 'Control') return;
      window.keys.push(e.key);
      if (window.prevent.includes(e.key)) e.preventDefault();
    });
    const f = document.getElementById('field'); f.focus(); f.select();)");

  // Left alone, the edit keys do what they do in a text field, once each.
  press(window, "ctrl+c");
  probe.eval("const f = document.getElementById('field'); f.setSelectionRange(7, 7);");
  press(window, "ctrl+v");
  probe.check_eq(field(probe), std::string("copy mecopy me"), "copy and paste, once");
  press(window, "ctrl+z");
  probe.check(probe.wait_until([&] { return field(probe) == "copy me"; }),
              "undo left to the menu: " + field(probe));

  // A page with its own undo and its own Ctrl+W keeps them; Ctrl+H is the page's on Linux.
  probe.eval("window.prevent = ['z', 'w'];");
  press(window, "ctrl+v");
  press(window, "ctrl+z");
  press(window, "ctrl+w");
  press(window, "ctrl+h");
  probe.check_eq(field(probe), std::string("copy mecopy me"), "a prevented undo does nothing");
  probe.check(probe.host().window("main") != nullptr, "a prevented Ctrl+W leaves the window open");
  probe.check(!probe.on_main([&] { return probe.host().window("main")->is_minimized(); }),
              "Ctrl+H does not minimise the window");
  probe.check_eq(str(probe.eval("return window.keys;")),
                 std::string(R"(["c","v","z","v","z","w","h"])"), "the page saw every key first");

  // A page's own menu: its accelerator reaches the item's handler, the replaced menu's Quit
  // accelerator is gone.
  probe.eval(R"(
    const i = window.__ORVANE_INTERNALS__;
    window.clicks = [];
    const handler = '__CHANNEL__:' + i.transformCallback((m) => window.clicks.push(m.message), false);
    const [item] = await i.invoke('plugin:menu|new',
        {kind: 'MenuItem', options: {id: 'snake_case', text: 'snake_case', accelerator: 'CmdOrCtrl+K'}, handler});
    const [sub] = await i.invoke('plugin:menu|new',
        {kind: 'Submenu', options: {text: 'Tools', items: [[item, 'MenuItem']]}, handler});
    const [menu] = await i.invoke('plugin:menu|new', {kind: 'Menu', options: {items: [[sub, 'Submenu']]}, handler});
    await i.invoke('plugin:menu|set_as_app_menu', {rid: menu});)");
  press(window, "ctrl+k");
  probe.check(probe.wait_until(
                  [&] { return str(probe.eval("return window.clicks;")) == R"(["snake_case"])"; }),
              "the page menu's accelerator reaches its handler: " +
                  str(probe.eval("return window.clicks;")));
  probe.eval("window.prevent = ['k'];");
  press(window, "ctrl+k");
  press(window, "ctrl+q");
  probe.check_eq(str(probe.eval("return window.clicks;")), std::string(R"(["snake_case"])"),
                 "a prevented accelerator does nothing");
  probe.check(probe.host().window("main") != nullptr, "Ctrl+Q does not quit without a Quit item");
  const std::string menu =
      probe.on_main([&] { return seam::describe_app_menu(probe.host().platform()); });
  probe.check(menu.find("Tools\n  snake__case [<Control>k]\n") != std::string::npos,
              "the label keeps its underscore: " + menu);
  probe.on_main([&] { probe.host().window("main")->close(); });
}

}  // namespace kq::probe

namespace kq::probe {

// X11 only: input goes in through the X server (xdotool); a headless compositor has no seat.
KQ_SCENARIO(keys_closing_asks_the_page_first, .x11_only = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const std::string window = program_window();
  // Half-filled form: typed for real, so the page has had the user's attention.
  probe.eval(R"(
    const f = document.getElementById('field'); f.focus(); f.setSelectionRange(7, 7);
    window.addEventListener('beforeunload', (e) => { if (window.unsaved) e.preventDefault(); });
    window.unsaved = true;)");
  press(window, "a b c");
  probe.check_eq(field(probe), std::string("copy meabc"), "typed into the form");

  // Close Window and Quit ask the page; the user answers "stay" (Escape) to its dialog.
  for (const char* keys : {"ctrl+w", "ctrl+q"}) {
    press(window, keys);
    // Longer than the host waits for a page that does not answer at all.
    Probe::sleep(std::chrono::milliseconds(3500));
    probe.check(probe.host().window("main") != nullptr,
                std::string(keys) + ": the window waits for the user's answer");
    press(window, "Escape");
    Probe::sleep(std::chrono::milliseconds(500));
    probe.check(probe.host().window("main") != nullptr && field(probe) == "copy meabc",
                std::string(keys) + ": staying keeps the window and the form");
  }

  // Saved: closing goes at once.
  probe.eval("window.unsaved = false;");
  press(window, "ctrl+w");
  probe.check(probe.wait_until([&] { return probe.host().window("main") == nullptr; },
                               std::chrono::seconds(5)),
              "with nothing unsaved the window closes");
}

}  // namespace kq::probe

namespace kq::probe {

// Also on the other toolkit's build, where accelerators can differ.
// X11 only: input goes in through the X server (xdotool); a headless compositor has no seat.
KQ_SCENARIO(keys_close_window_closes_the_key_window, .other_gtk = true, .x11_only = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  // The About dialog opens over the main window and takes the keyboard.
  probe.on_main(
      [&] { seam::activate_predefined(probe.host().platform(), native::PredefinedKind::About); });
  std::string about;
  probe.check(probe.wait_until([&] {
    about = run_command("xdotool search --onlyvisible --name '^About' 2>/dev/null");
    return !about.empty();
  }),
              "the About dialog is shown");
  press(about.substr(0, about.find('\n')), "ctrl+w");
  probe.check(probe.wait_until([&] {
    return run_command("xdotool search --onlyvisible --name '^About' 2>/dev/null").empty();
  }),
              "Close Window's key closes the About dialog");
  probe.check(probe.host().window("main") != nullptr, "and leaves the main window open");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

}  // namespace kq::probe
