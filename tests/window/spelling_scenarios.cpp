// The context menu's spelling suggestions, picked with real input through the X server
// (xdotool): the keyboard stays in the page.
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "native/gtk/gtk_test_seam.hpp"
#include "probe.hpp"

namespace kq::probe {

namespace seam = native::gtk::test_seam;

// Also on the other toolkit's build, where spell checking's context menu can differ.
// X11 only: input goes in through the X server (xdotool); a headless compositor has no seat.
KQ_SCENARIO(spelling_suggestion_keeps_the_keyboard_in_the_page, .other_gtk = true,
            .x11_only = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const std::string window = program_window();
  // Dictionaries load a second after the first page.
  Probe::sleep(std::chrono::milliseconds(1500));
  probe.eval("const f = document.getElementById('field'); f.value = ''; f.focus();");
  xdotool("windowfocus --sync " + window + " type --delay 30 'Thiss is wrongg'");
  probe.check(probe.wait_until([&] {
    return str(probe.eval("return document.getElementById('field').value;")) == "Thiss is wrongg";
  }),
              "typed into the field");
  Probe::sleep(std::chrono::milliseconds(500));
  // A right click on "Thiss", the first word of the field.
  const auto origin = probe.on_main(
      [&] { return seam::webview_origin(seam::gtk_window_of(*probe.host().window("main"))); });
  const auto rect = probe.eval(R"(
    const r = document.getElementById('field').getBoundingClientRect();
    return [Math.round(r.left), Math.round(r.top + r.height / 2)];)");
  const int x = origin.first + static_cast<int>(rect.at(0).to_number<double>()) + 14;
  const int y = origin.second + static_cast<int>(rect.at(1).to_number<double>());
  xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
          " sleep 0.3 click 3");
  Probe::sleep(std::chrono::milliseconds(800));
  // The first entry of the menu is a suggestion: a click on it, as a person picks it. The menu is
  // a window of its own (a popup surface), the one shown now that is not the main window.
  std::string menu;
  for (const auto& line : [&] {
         std::vector<std::string> ids;
         std::istringstream in(run_command("xdotool search --onlyvisible --pid " +
                                           std::to_string(getpid()) + " 2>/dev/null"));
         for (std::string id; std::getline(in, id);) ids.push_back(id);
         return ids;
       }())
    if (line != window) menu = line;
  probe.check(!menu.empty(), "the context menu is shown");
  const std::string geometry = run_command("xdotool getwindowgeometry --shell " + menu);
  auto number = [&](const char* name) {
    const auto at = geometry.find(name);
    return at == std::string::npos ? 0 : std::stoi(geometry.substr(at + std::strlen(name)));
  };
  xdotool("mousemove --window " + menu + " " + std::to_string(number("WIDTH=") / 2) +
          " 24 sleep 0.3 click 1");
  Probe::sleep(std::chrono::milliseconds(600));
  xdotool("type --delay 30 ' XYZ'");
  std::string value;
  probe.check(probe.wait_until([&] {
    value = str(probe.eval("return document.getElementById('field').value;"));
    return value.find(" XYZ") != std::string::npos;
  }),
              "typing after the suggestion goes on in the field: " + value);
  probe.check(!value.starts_with("Thiss"), "the suggestion replaced the word: " + value);
  probe.check(run_command("xdotool search --onlyvisible --name '^About' 2>/dev/null").empty(),
              "no menu or dialog took the keys");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

// The dictionaries wait for a pause in typing: keys typed from before the second after the first
// page until after it do not wait for them to load (about 25 ms of the main thread).
// Also on the other toolkit, whose key events reach the view another way. X11 only: the keys go
// in through the X server (xdotool).
KQ_SCENARIO(spelling_dictionaries_wait_for_a_pause_in_typing, .other_gtk = true, .x11_only = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const std::string window = program_window();
  probe.eval("const f = document.getElementById('field'); f.value = ''; f.focus();");
  // 25 keys over 2 s from just after the page has loaded, on past the second after it.
  xdotool("windowfocus --sync " + window + " type --delay 160 'typing on without a pause'");
  probe.check(!probe.on_main([&] { return seam::spell_checking_on(probe.host().platform()); }),
              "no dictionaries loaded while the keys came");
  probe.check(probe.wait_until([&] {
    return probe.on_main([&] { return seam::spell_checking_on(probe.host().platform()); });
  }),
              "they load once the keys have paused");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

}  // namespace kq::probe
