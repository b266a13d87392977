// The main window, its web view and the application menu, in a real window.
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "native/gtk/gtk_test_seam.hpp"
#include "native/page_memory.hpp"
#include "probe.hpp"

namespace kq::probe {

namespace seam = native::gtk::test_seam;

namespace {

constexpr const char* kTestPage = "orvane://localhost/test/index.html";
constexpr const char* kOrigin = "http://127.0.0.1:48765/";

// Closes the main window through the close flow; the program then ends by the last-window rule.
void close_main_window(Probe& probe) {
  probe.on_main([&] { probe.host().window("main")->close(); });
}

// The web content processes started by this process.
std::vector<pid_t> web_processes() {
  std::vector<pid_t> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    const std::string comm = line.substr(line.find('(') + 1, close - line.find('(') - 1);
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (state == 'Z') continue;  // killed, not yet reaped
    // The web process is started through a sandbox helper: look one level further down too.
    if (comm.starts_with("WebKitWebProces")) {
      pid_t p = ppid;
      for (int depth = 0; depth < 4 && p > 1; ++depth) {
        if (p == getpid()) {
          out.push_back(std::stoi(name));
          break;
        }
        std::ifstream parent("/proc/" + std::to_string(p) + "/stat");
        std::string pl;
        std::getline(parent, pl);
        const auto pc = pl.rfind(')');
        if (pc == std::string::npos) break;
        std::istringstream pr(pl.substr(pc + 2));
        char ps;
        pr >> ps >> p;
      }
    }
  }
  return out;
}

// The peak resident memory (VmHWM) of each web content process of this program, read every
// 10 ms on a thread of its own while the object lives.
class PeakMemory {
 public:
  PeakMemory() : thread_([this] { run(); }) {}
  ~PeakMemory() {
    stop_ = true;
    thread_.join();
  }
  PeakMemory(const PeakMemory&) = delete;
  PeakMemory& operator=(const PeakMemory&) = delete;

  // The peaks above `bytes`, one per process, in the order of their pids.
  std::vector<std::uint64_t> above(std::uint64_t bytes) {
    const std::lock_guard lock(mutex_);
    std::vector<std::uint64_t> out;
    for (const auto& [pid, peak] : peaks_)
      if (peak > bytes) out.push_back(peak);
    return out;
  }

 private:
  void run() {
    std::vector<pid_t> pids;
    std::chrono::steady_clock::time_point listed{};
    while (!stop_) {
      if (std::chrono::steady_clock::now() - listed > std::chrono::milliseconds(100)) {
        pids = web_processes();
        listed = std::chrono::steady_clock::now();
      }
      for (const pid_t pid : pids) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);) {
          if (!line.starts_with("VmHWM:")) continue;
          const std::uint64_t peak = std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
          const std::lock_guard lock(mutex_);
          peaks_[pid] = std::max(peaks_[pid], peak);
        }
      }
      Probe::sleep(std::chrono::milliseconds(10));
    }
  }

  std::mutex mutex_;
  std::map<pid_t, std::uint64_t> peaks_;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // last: it starts once the rest is there
};

std::string mebibytes(const std::vector<std::uint64_t>& bytes) {
  std::string out;
  for (const std::uint64_t b : bytes)
    out += (out.empty() ? "" : ", ") + std::to_string(b / native::kMebibyte) + " MiB";
  return out;
}

}  // namespace

KQ_SCENARIO(window_geometry_and_title) {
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

KQ_SCENARIO(local_content_answers) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const auto r = probe.eval(R"(
    const out = {};
    for (const path of ['', '/', '/index.html', '/test/notes.txt', '/missing.js', '/?x=1#top',
                        '/test/data.bin', '/test/sub', '/test%2Fnotes.txt']) {
      const res = await fetch('orvane://localhost' + path);
      const body = await res.text();
      out[path] = [res.status, res.headers.get('content-type'),
                   res.headers.get('access-control-allow-origin'), body.slice(0, 15)];
    }
    return out;)");
  probe.check(r.is_object(), "fetches answered: " + str(r));
  if (!r.is_object()) return close_main_window(probe);
  const auto& o = r.as_object();
  auto row = [&](const char* path) { return o.contains(path) ? str(o.at(path)) : "missing"; };
  const std::string page = R"("orvane://localhost","<!doctype html>"])";
  probe.check_eq(row(""), "[200,\"text/html\"," + page, "bare origin");
  probe.check_eq(row("/"), "[200,\"text/html\"," + page, "root");
  probe.check_eq(row("/index.html"), "[200,\"text/html\"," + page, "index.html");
  probe.check_eq(row("/?x=1#top"), "[200,\"text/html\"," + page, "query and fragment ignored");
  probe.check_eq(row("/missing.js"), "[200,\"text/html\"," + page, "fallback to the built-in page");
  probe.check_eq(row("/test/notes.txt"),
                 R"([200,"text/plain","orvane://localhost","plain text asse"])", "a text asset");
  probe.check(row("/test/data.bin").starts_with(R"([200,"application/octet-stream")"),
              "a binary asset: " + row("/test/data.bin"));
  probe.check(row("/test/sub").starts_with(R"([200,"text/html")"),
              "a directory: " + row("/test/sub"));
  probe.check_eq(row("/test%2Fnotes.txt"),
                 R"([200,"text/plain","orvane://localhost","plain text asse"])",
                 "percent-decoded before lookup");
  close_main_window(probe);
}

KQ_SCENARIO(builtin_page_redirects_to_origin) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const auto before = probe.eval("return history.length;");
  probe.eval("location.href = 'orvane://localhost/';");
  probe.check(probe.wait_for_page(kOrigin), "the built-in page sends the view on to the origin");
  probe.check_eq(str(probe.eval("return document.title;")), std::string("Product origin"),
                 "the origin's page is shown");
  const auto after = probe.eval("return history.length;");
  probe.check(before.is_int64() && after.is_int64() && after.as_int64() == before.as_int64() + 1,
              "one history entry for the origin, none for the built-in page: " + str(before) +
                  " -> " + str(after));
  probe.eval("history.back();");
  probe.check(probe.wait_for_page(kTestPage), "going back skips the built-in page");
  close_main_window(probe);
}

KQ_SCENARIO(new_windows_and_downloads_refused) {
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

KQ_SCENARIO(killed_web_process_reloads) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  probe.eval("window.marker = 'before';");
  const auto pids = web_processes();
  probe.check(!pids.empty(), "found the web content process");
  for (pid_t pid : pids) kill(pid, SIGKILL);
  probe.check(probe.wait_until([&] {
    const auto v = probe.eval("return [document.readyState, typeof window.marker];");
    return str(v) == R"(["complete","undefined"])";
  }),
              "the page is loaded again in a new process");
  probe.check(probe.wait_for_page(kTestPage), "at the same address");
  close_main_window(probe);
}

KQ_SCENARIO(crash_loop_ends_on_the_programs_page) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  // A content process that ends on every load: reloaded twice, then no more.
  for (int end = 1; end <= 3; ++end) {
    probe.eval("window.marker = 'loaded';");
    const auto pids = web_processes();
    probe.check(!pids.empty(), "found the web content process " + std::to_string(end));
    for (pid_t pid : pids) kill(pid, SIGKILL);
    if (end == 3) break;
    probe.check(probe.wait_until([&] {
      return str(probe.eval("return [document.readyState, typeof window.marker];")) ==
             R"(["complete","undefined"])";
    }),
                "reloaded after end " + std::to_string(end));
  }
  auto heading = [&] {
    return str(probe.eval("return document.querySelector('h1')?.textContent ?? '';"));
  };
  probe.check(probe.wait_until([&] { return heading() == "The page keeps stopping"; }),
              "the third end within a minute shows the program's page");
  Probe::sleep(std::chrono::milliseconds(2500));
  probe.check_eq(heading(), std::string("The page keeps stopping"),
                 "which does not reload by itself");
  probe.check(web_processes().size() == 1, "and no further process is started");

  // The user chooses Reload: a real key press on the focused button.
  const std::string window = run_command("xdotool search --sync --onlyvisible --pid " +
                                         std::to_string(getpid()) + " 2>/dev/null | head -n 1");
  probe.eval("document.getElementById('reload').focus();");
  run_command("xdotool windowfocus --sync " + window.substr(0, window.find('\n')) +
              " key --clearmodifiers Return");
  probe.check(probe.wait_until([&] { return heading() == "Local test page"; }) &&
                  probe.wait_for_page(kTestPage),
              "Reload loads the page again: " + heading());
  close_main_window(probe);
}

KQ_SCENARIO(crash_loop_bounded_when_the_programs_page_dies) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  // Every content process is killed once it has run a moment, for 12 s: the page's, its reloads'
  // and the program's own page's. The loop is over within about 5 s (three ends, then the own
  // page's); an unbounded one started a process every 0.6 s, 20 in this time. (One killed within
  // its first milliseconds, before it has told WebKit its id, ends the program in WebKit:
  // "readPIDFromPeer: Unexpected short read".)
  std::set<pid_t> started, seen_before;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(12);
  while (std::chrono::steady_clock::now() < until) {
    std::set<pid_t> seen;
    for (pid_t pid : web_processes()) {
      started.insert(pid);
      seen.insert(pid);
      if (seen_before.contains(pid)) kill(pid, SIGKILL);
    }
    seen_before = std::move(seen);
    Probe::sleep(std::chrono::milliseconds(100));
  }
  probe.check(started.size() < 8,
              "content processes started in 12 s of kills: " + std::to_string(started.size()));
  Probe::sleep(std::chrono::milliseconds(1500));
  probe.check(web_processes().empty(), "nothing is started by itself when the kills stop");

  // The person reloads: a real key press in the view.
  xdotool("windowfocus --sync " + program_window() + " key --clearmodifiers Return");
  probe.check(probe.wait_until([&] {
    return str(probe.eval("return document.querySelector('h1')?.textContent ?? '';")) ==
           "Local test page";
  }) && probe.wait_for_page(kTestPage),
              "a key press loads the page again");
  close_main_window(probe);
}

KQ_SCENARIO(page_past_its_memory_limit_is_ended) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  // A limit the test page passes within half a second; the page stops at 2 GiB by itself.
  constexpr std::uint64_t kLimit = 512 * native::kMebibyte;
  probe.on_main([&] { seam::limit_page_memory(probe.host().platform(), kLimit); });
  PeakMemory peaks;
  std::string seen;  // the heading the latest look found
  auto heading = [&] {
    return seen = str(probe.eval("return document.querySelector('h1')?.textContent ?? '';"));
  };
  const std::string stopped = "The page used too much memory";

  // A page that holds 1 GiB more every second without letting its thread go.
  probe.eval("location.href = 'allocate.html'; return 0;");
  const auto opened = std::chrono::steady_clock::now();
  const bool ended = probe.wait_until([&] { return heading() == stopped; });
  probe.check(ended, "the program ends the page's process and says why: " + seen);
  std::printf("ended and explained %lld ms after the page was opened\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - opened)
                                         .count()));
  // Between two looks the page adds at most half a second's growth (and the look before the
  // end is a close one, 100 ms, unless the page passed half the limit and the limit in one).
  // The peak read last may be up to 10 ms of growth short of the one the watch saw.
  constexpr std::uint64_t kNear = kLimit - 32 * native::kMebibyte;
  const auto first = peaks.above(kNear);
  probe.check(first.size() == 1 && first[0] < kLimit + 640 * native::kMebibyte,
              "one process reached the limit and was ended soon after: " + mebibytes(first));
  probe.check_eq(str(probe.eval("return document.getElementById('reload')?.textContent;")),
                 std::string("Reload"), "the page offers a reload");

  // The user chooses Reload (a real key press): the page grows again and ends the same way.
  probe.eval("window.marker = 'first'; document.getElementById('reload').focus();");
  const std::string window = program_window();
  run_command("xdotool windowfocus --sync " + window + " key --clearmodifiers Return");
  probe.check(probe.wait_until([&] {
    return str(probe.eval("return [document.querySelector('h1')?.textContent, typeof marker];")) ==
           "[\"" + stopped + "\",\"undefined\"]";
  }),
              "after Reload the page is ended again, and says why");
  const auto both = peaks.above(kNear);
  probe.check(both.size() == 2 && both[1] < kLimit + 640 * native::kMebibyte,
              "a second process reached the limit and was ended: " + mebibytes(both));

  // Nothing loads the page again by itself; and the two ends count towards the crash loop, so a
  // third end of any kind within the minute gives way to the crash loop's page. (An end over the
  // program's own page starts nothing: the third end is that of a page.)
  Probe::sleep(native::PageMemoryWatch::kEndSpan);
  probe.check_eq(heading(), stopped, "the page stays stopped");
  probe.eval("location.href = '" + std::string(kTestPage) + "'; return 0;");
  probe.check(probe.wait_for_page(kTestPage), "another page loads");
  for (const pid_t pid : web_processes()) kill(pid, SIGKILL);
  const bool loop = probe.wait_until([&] { return heading() == "The page keeps stopping"; });
  probe.check(loop, "a third end within the minute is the crash loop's: " + seen);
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

KQ_SCENARIO(menu_bar_and_edit_actions) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const std::string menu =
      probe.on_main([&] { return seam::describe_app_menu(probe.host().platform()); });
  const std::string expected =
      "KarvelQorva\n  About KarvelQorva\n  --\n  Hide KarvelQorva\n  --\n"
      "  Quit KarvelQorva [<Control>q]\n"
      "File\n  Close Window [<Control>w]\n"
      "Edit\n  Undo [<Control>z]\n  Redo [<Control><Shift>z]\n  --\n  Cut [<Control>x]\n"
      "  Copy [<Control>c]\n  Paste [<Control>v]\n  Select All [<Control>a]\n"
      "View\n  Toggle Full Screen [F11]\n"
      "Window\n  Minimize [<Control>m]\n  Zoom\n  --\n  Close Window [<Control>w]\n";
  probe.check_eq(menu, expected, "the menu bar");
  // The page reads the default menu macOS has, its empty Help menu included, which the bar above
  // leaves out.
  const auto help = probe.eval(R"(
    const i = window.__ORVANE_INTERNALS__;
    const [menu] = await i.invoke('plugin:menu|create_default', {});
    const submenus = await i.invoke('plugin:menu|items', {rid: menu, kind: 'Menu'});
    const [rid, id] = submenus[submenus.length - 1];
    return [submenus.length, id, await i.invoke('plugin:menu|text', {rid, kind: 'Submenu'}),
            (await i.invoke('plugin:menu|items', {rid, kind: 'Submenu'})).length];)");
  probe.check_eq(str(help), std::string(R"([6,"__orvane_help_menu__","Help",0])"),
                 "the page's default menu");

  // Select All, Copy and Paste run in the focused text field of the page.
  probe.eval("const f = document.getElementById('field'); f.focus(); f.select();");
  probe.on_main(
      [&] { seam::activate_predefined(probe.host().platform(), native::PredefinedKind::Copy); });
  probe.sleep(std::chrono::milliseconds(200));
  probe.eval(
      "const f = document.getElementById('field'); f.setSelectionRange(f.value.length, "
      "f.value.length);");
  probe.on_main(
      [&] { seam::activate_predefined(probe.host().platform(), native::PredefinedKind::Paste); });
  probe.check(probe.wait_until([&] {
    return str(probe.eval("return document.getElementById('field').value;")) == "copy mecopy me";
  }),
              "copy and paste through the menu");
  probe.on_main(
      [&] { seam::activate_predefined(probe.host().platform(), native::PredefinedKind::Undo); });
  probe.check(probe.wait_until([&] {
    return str(probe.eval("return document.getElementById('field').value;")) == "copy me";
  }),
              "undo through the menu");
  // Close Window runs the close flow, which ends the program with status 0.
  probe.on_main([&] {
    seam::activate_predefined(probe.host().platform(), native::PredefinedKind::CloseWindow);
  });
}

KQ_SCENARIO(quit_from_the_menu) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  probe.on_main(
      [&] { seam::activate_predefined(probe.host().platform(), native::PredefinedKind::Quit); });
}

}  // namespace kq::probe
