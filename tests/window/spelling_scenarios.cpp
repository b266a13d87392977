// What a person meets using a real web application in the window, with real input through the X
// server (xdotool): links that ask for a new window, the context menu's spelling suggestions, the
// About panel.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "native/gtk/gtk_test_seam.hpp"
#include "probe.hpp"

namespace kq::probe {

namespace seam = native::gtk::test_seam;

namespace {

constexpr const char* kTestPage = "orvane://localhost/test/index.html";

// Covers the page with one link (or button) that does `html` asks, and clicks it.
void click_overlay(Probe& probe, const std::string& window, const std::string& element) {
  probe.eval(R"(
    document.getElementById('overlay')?.remove();
    const holder = document.createElement('div');
    holder.innerHTML = )" +
             boost::json::serialize(boost::json::string(element)) +
             R"(;
    const e = holder.firstElementChild;
    e.id = 'overlay';
    e.textContent = 'open';
    e.style.cssText = 'position:fixed;inset:0;z-index:9;display:block;background:#204080';
    document.body.appendChild(e);)");
  xdotool("mousemove --window " + window + " 600 500 sleep 0.2 click 1");
}

}  // namespace

KQ_SCENARIO(new_window_links_go_to_the_browser) {
  const std::string opened = home() + "/links-opened";
  std::filesystem::remove(opened);
  install_link_handler(opened, {"http", "https", "mailto"});
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const std::string window = program_window();
  // Starting a handler takes the desktop a few seconds here: wait for what is expected, then long
  // enough for anything more to show.
  auto handed = [&](const std::string& expected) {
    probe.wait_until([&] { return read_file(opened) == expected; }, std::chrono::seconds(15));
    Probe::sleep(std::chrono::milliseconds(3000));
    return read_file(opened);
  };

  // Script without a gesture opens nothing.
  probe.eval("setTimeout(() => window.open('https://example.com/timer'), 1500);");
  Probe::sleep(std::chrono::milliseconds(5000));
  probe.check(!std::filesystem::exists(opened), "a timer's window.open reaches no program");

  click_overlay(probe, window,
                R"(<a href="http://127.0.0.1:48765/elsewhere" target="_blank"></a>)");
  probe.check_eq(handed("http://127.0.0.1:48765/elsewhere\n"),
                 std::string("http://127.0.0.1:48765/elsewhere\n"),
                 "a target=_blank link goes to the browser, once");

  click_overlay(probe, window,
                R"html(<button onclick="window.open('https://example.com/a?b=1');
                                       window.open('https://example.com/again')"></button>)html");
  probe.check_eq(handed("http://127.0.0.1:48765/elsewhere\nhttps://example.com/a?b=1\n"),
                 std::string("http://127.0.0.1:48765/elsewhere\nhttps://example.com/a?b=1\n"),
                 "a click's window.open goes to the browser, one per click");

  click_overlay(
      probe, window,
      R"(<a href="mailto:a@example.com?attach=/etc/passwd&amp;subject=Hi" target="_blank"></a>)");
  const std::string three =
      "http://127.0.0.1:48765/elsewhere\nhttps://example.com/a?b=1\n"
      "mailto:a@example.com?subject=Hi\n";
  probe.check_eq(handed(three), three, "a mail link for a new window goes to the mail program");

  click_overlay(probe, window, R"(<a href="ftp://example.com/file" target="_blank"></a>)");
  click_overlay(probe, window, R"(<a href="file:///etc/passwd" target="_blank"></a>)");
  probe.check_eq(handed(three), three, "no other scheme is handed out");

  probe.check_eq(probe.host().all().size(), std::size_t{1}, "no web view of ours was made");
  probe.check(probe.wait_for_page(kTestPage), "and the page stays where it was");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

KQ_SCENARIO(spelling_suggestion_keeps_the_keyboard_in_the_page) {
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

KQ_SCENARIO(about_shows_the_programs_icon) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  probe.on_main(
      [&] { seam::activate_predefined(probe.host().platform(), native::PredefinedKind::About); });
  probe.check(probe.wait_until(
                  [&] { return probe.on_main([] { return seam::about_dialog_shows_an_icon(); }); },
                  std::chrono::seconds(5)),
              "the About panel shows an icon, not the missing-image one, run from the build tree");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

}  // namespace kq::probe
