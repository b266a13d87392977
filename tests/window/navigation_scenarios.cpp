// Where the page cannot go: new windows and downloads are refused, navigations that fail leave the
// page as it is, and links for a new window or another scheme go to the desktop's programs, on a
// person's click only (real clicks through the X server, xdotool).
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "probe.hpp"

namespace kq::probe {
namespace {

constexpr const char* kOrigin = "http://127.0.0.1:48765/";

// Clicks the middle of the window's lower half, where the web view is.
void click_in_page(Probe& probe) {
  const std::string id = run_command("xdotool search --sync --onlyvisible --pid " +
                                     std::to_string(getpid()) + " | head -n 1");
  const std::string geometry = run_command("xdotool getwindowgeometry --shell " + id);
  auto number = [&](const char* name) {
    const auto at = geometry.find(name);
    return at == std::string::npos ? 0 : std::stoi(geometry.substr(at + std::strlen(name)));
  };
  const int x = number("WIDTH=") / 2, y = number("HEIGHT=") * 3 / 4;
  run_command("xdotool mousemove --window " + id.substr(0, id.find('\n')) + " " +
              std::to_string(x) + " " + std::to_string(y) + " click 1");
  (void)probe;
}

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

// Display-independent: local content, navigations and the web view's refusals are WebKit's
// loader and network process.
KQ_SCENARIO(new_windows_and_downloads_refused, .display_independent = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const auto opened =
      probe.eval("return window.open('orvane://localhost/test/sub/frame.html') === null;");
  probe.check_eq(str(opened), "true", "window.open opens nothing");
  probe.eval("document.getElementById('blank').click();");
  probe.eval("document.getElementById('download').click();");
  probe.sleep(std::chrono::milliseconds(1500));
  probe.check_eq(probe.host().all().size(), std::size_t{1}, "still one web view");
  probe.check(probe.wait_for_page(kTestPage), "the page stays where it was");
  const char* home = std::getenv("HOME");
  bool saved = false;
  if (home != nullptr && std::filesystem::exists(home)) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(home))
      saved = saved || e.path().filename() == "data.bin";
  }
  probe.check(!saved, "no file was saved");
  close_main_window(probe);
}

// Also on the other toolkit's build, where a failed load can differ.
// X11 only: input goes in through the X server (xdotool); a headless compositor has no seat.
KQ_SCENARIO(navigations_that_fail_keep_the_page, .other_gtk = true, .x11_only = true) {
  const std::string opened = home() + "/mailto-opened";
  std::filesystem::remove(opened);
  install_link_handler(opened, {"mailto"});
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  // Everything the page holds shows whether it was replaced.
  probe.eval("window.kept = 'still here';");
  auto still_here = [&] {
    Probe::sleep(std::chrono::milliseconds(700));
    const auto v = probe.eval("return [window.kept, location.href, document.title];");
    return boost::json::serialize(v) ==
           R"(["still here","orvane://localhost/test/index.html","Local test page"])";
  };

  // Script the host evaluates counts as the user's; a timer's does not.
  probe.eval("setTimeout(() => { location.href = 'mailto:nobody@example.com'; }, 1100);");
  Probe::sleep(std::chrono::milliseconds(1100));
  probe.check(still_here(), "a mail link the user did not follow leaves the page");
  probe.check(!std::filesystem::exists(opened), "and opens no mail program");

  probe.eval(std::string("location.href = '") + kOrigin + "archive.zip';");
  probe.check(still_here(), "a response the view cannot show leaves the page");

  probe.eval("location.href = 'http://127.0.0.1:9/';");
  probe.check(still_here(), "a navigation to an unreachable address leaves the page");

  // A mail link the user clicks goes to the desktop's mail program.
  probe.eval(R"(
    const a = document.createElement('a');
    a.href = 'mailto:someone@example.com?subject=Hello';
    a.textContent = 'write';
    a.style.cssText = 'position:fixed;inset:0;z-index:9;background:#204080';
    document.body.appendChild(a);)");
  click_in_page(probe);
  probe.check(
      probe.wait_until([&] { return std::filesystem::exists(opened); }, std::chrono::seconds(10)),
      "the click opens the mail program");
  probe.check_eq(read_file(opened), std::string("mailto:someone@example.com?subject=Hello\n"),
                 "with the link's address");
  probe.check(still_here(), "and the page stays");

  // One click that a page turns into many mail links, hidden frames and a timer among them, and
  // asks for files to be attached: one mail program, given the message's fields only.
  probe.eval(R"(
    const a = document.querySelector('a[href^="mailto:"]');
    a.href = '#';
    a.onclick = (e) => {
      e.preventDefault();
      location.href = 'mailto:a@example.com?attach=/etc/passwd&attachment=file:///etc/shadow&subject=Hi';
      for (let n = 0; n < 10; ++n) {
        const f = document.createElement('iframe');
        f.style.display = 'none';
        f.src = 'mailto:frame' + n + '@example.com?attach=/etc/passwd&subject=Hi';
        document.body.appendChild(f);
      }
      setTimeout(() => { location.href = 'mailto:timer@example.com'; }, 300);
    };)");
  click_in_page(probe);
  // Starting the mail program takes the desktop a few seconds: wait for the first, then long
  // enough for any more to show.
  probe.wait_until(
      [&] {
        return read_file(opened).size() >
               std::string_view("mailto:someone@example.com?subject=Hello\n").size();
      },
      std::chrono::seconds(15));
  Probe::sleep(std::chrono::milliseconds(3000));
  // (WebKitGTK does not tell a frame's navigation from the page's: the first of the gesture goes.)
  const std::string handed = read_file(opened);
  const std::string first = "mailto:someone@example.com?subject=Hello\n";
  const std::string second = handed.substr(std::min(first.size(), handed.size()));
  probe.check(handed.starts_with(first) && (second == "mailto:a@example.com?subject=Hi\n" ||
                                            second == "mailto:frame0@example.com?subject=Hi\n"),
              "one click, one mail program, no attachment: " + handed);
  probe.check(still_here(), "and the page stays");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

// X11 only: input goes in through the X server (xdotool); a headless compositor has no seat.
KQ_SCENARIO(new_window_links_go_to_the_browser, .x11_only = true) {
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

}  // namespace kq::probe
