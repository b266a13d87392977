// What a desktop session keeps between runs: two launches of the program, the first leaving a
// cookie and a local-storage value from the origin, the second finding both.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "probe.hpp"

namespace kq::probe {
namespace {

constexpr const char* kOrigin = "http://127.0.0.1:48765/";

// Where the first launch leaves the value for the second.
std::string value_file() {
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "/tmp") + "/kept-session-value";
}

// The program's folders that hold website data: its own folder and the web view's, for data and
// for cache.
std::vector<std::filesystem::path> website_data_folders() {
  std::vector<std::filesystem::path> out;
  for (const char* base : {"XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    const char* dir = std::getenv(base);
    if (dir == nullptr) continue;
    out.push_back(std::filesystem::path(dir) / "ai.karvel.qorva");
    out.push_back(out.back() / "webkit");
  }
  return out;
}

std::filesystem::perms others_and_group(const std::filesystem::path& p) {
  using std::filesystem::perms;
  return std::filesystem::status(p).permissions() & (perms::group_all | perms::others_all);
}

}  // namespace

KQ_SCENARIO(session_kept_first_launch) {
  const std::string value = std::to_string(std::random_device{}());
  probe.eval(std::string("location.href = '") + kOrigin + "set-cookie/" + value + "';");
  probe.check(probe.wait_for_page(std::string(kOrigin) + "set-cookie/"),
              "the origin sets a cookie");
  const auto set =
      probe.eval("localStorage.setItem('kept', '" + value + "'); return document.cookie;");
  probe.check_eq(set.is_string() ? std::string(set.as_string()) : "", "kept=" + value,
                 "the cookie is there in this run");
  std::ofstream(value_file()) << value;
  // Give the network process a moment to write its stores, as a user would not quit at once.
  Probe::sleep(std::chrono::milliseconds(500));
  for (const auto& folder : website_data_folders()) {
    probe.check(others_and_group(folder) == std::filesystem::perms::none,
                folder.string() + " is the user's alone");
    // As an earlier version of the program left them: the next start tightens them again.
    std::filesystem::permissions(
        folder,
        std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
            std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
        std::filesystem::perm_options::add);
  }
  probe.on_main([&] { probe.host().window("main")->close(); });
}

KQ_SCENARIO(session_kept_second_launch) {
  for (const auto& folder : website_data_folders())
    probe.check(others_and_group(folder) == std::filesystem::perms::none,
                folder.string() + " was made the user's alone again at start-up");
  std::string value;
  std::ifstream(value_file()) >> value;
  probe.check(!value.empty(), "the first launch left its value");
  probe.eval(std::string("location.href = '") + kOrigin + "check';");
  probe.check(probe.wait_for_page(std::string(kOrigin) + "check"), "the origin's page loads");
  const auto r = probe.eval(
      "return [document.getElementById('cookie').textContent, localStorage.getItem('kept')];");
  probe.check_eq(boost::json::serialize(r),
                 boost::json::serialize(boost::json::array{"kept=" + value, value}),
                 "the origin gets the cookie back, and local storage is kept");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

}  // namespace kq::probe

namespace kq::probe {
namespace {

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

}  // namespace

KQ_SCENARIO(navigations_that_fail_keep_the_page) {
  const std::string opened = home() + "/mailto-opened";
  std::filesystem::remove(opened);
  install_link_handler(opened, {"mailto"});
  probe.check(probe.wait_for_page("orvane://localhost/test/index.html"), "the test page loads");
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

}  // namespace kq::probe

namespace kq::probe {

// Run on a session bus of its own: a second launch of the program presents the first one's
// window and ends with status 0, and no second window opens.
KQ_SCENARIO(session_second_launch_presents_the_first) {
  probe.check(probe.wait_for_page("orvane://localhost/test/index.html"), "the test page loads");
  probe.on_main([&] { probe.host().window("main")->hide(); });
  probe.check(probe.wait_until([&] {
    return !probe.on_main([&] { return probe.host().window("main")->is_visible(); });
  }),
              "the window is hidden");
  const std::string visible = "xdotool search --onlyvisible --pid ";
  const auto started = std::chrono::steady_clock::now();
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  const int status = std::system((program + " session_second_launch_presents_the_first").c_str());
  const auto took = std::chrono::steady_clock::now() - started;
  probe.check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the second launch ends with 0");
  probe.check(took < std::chrono::seconds(10), "and does so at once");
  probe.check(probe.wait_until([&] {
    return probe.on_main([&] { return probe.host().window("main")->is_visible(); });
  }),
              "the first window is shown again");
  probe.check(!run_command(visible + std::to_string(getpid())).empty(), "and mapped on the screen");

  // Another process of the user sees the running program's activation and no menu actions.
  const std::string actions = run_command(
      "gdbus call --session --dest ai.karvel.qorva --object-path /ai/karvel/qorva "
      "--method org.gtk.Actions.List 2>&1");
  probe.check_eq(actions, std::string("(@as [],)\n"), "no action is exported on the bus");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

}  // namespace kq::probe

namespace kq::probe {

KQ_SCENARIO(session_offline_page_recovers) {
  constexpr const char* kSecond = "http://127.0.0.1:48766/";
  LocalOrigin origin(48766, "Second origin");
  probe.check(origin.start(probe), "the service is up");
  probe.eval(std::string("location.href = '") + kSecond + "';");
  probe.check(probe.wait_for_page(kSecond), "the service's page loads");

  // The service goes down and the page is loaded again: the offline page stands in for it.
  origin.stop();
  probe.eval("location.reload();");
  auto text = [&] {
    return str(probe.eval("return document.body ? document.body.innerText : '';"));
  };
  probe.check(
      probe.wait_until([&] { return text().find("cannot be reached") != std::string::npos; },
                       std::chrono::seconds(10)),
      "the offline page says the service cannot be reached: " + text());
  probe.check(text().find(kSecond) != std::string::npos, "and names the address");
  const auto refused = probe.eval(
      "try { return await window.__ORVANE_INTERNALS__.invoke('plugin:app|version'); }"
      " catch (e) { return e; }");
  // The page stands in the failed address's place with an opaque origin: the bridge refuses it.
  probe.check_eq(str(refused), std::string("Origin header is not a valid URL"),
                 "the offline page has no command access");

  // The service comes back: the page returns by itself.
  probe.check(origin.start(probe), "the service is up again");
  probe.check(
      probe.wait_until([&] { return str(probe.eval("return document.title;")) == "Second origin"; },
                       std::chrono::seconds(20)),
      "the page comes back by itself");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

namespace {

// Opens a window of the program's whose first page is `url`, as the product's window opens its
// origin.
void open_window_on(Probe& probe, const std::string& label, const std::string& url) {
  config::WindowConfig record;
  record.label = label;
  record.url = url;
  record.title = "Secure";
  probe.on_main([&] { probe.app().create_window(record); });
}

std::string body_text(Probe& probe, const std::string& webview) {
  return str(probe.eval("return document.body ? document.body.innerText : '';", webview));
}

}  // namespace

// A service whose certificate the system does not trust, as behind an intercepting proxy or a
// network's sign-in page: nothing of it is shown, and the program's page says why.
KQ_SCENARIO(untrusted_certificate_shows_the_programs_page) {
  probe.check(probe.wait_for_page("orvane://localhost/test/index.html"), "the test page loads");
  LocalOrigin origin(48767, "Intercepted", /*tls=*/true);
  probe.check(origin.start(probe), "the https service is up");

  // A navigation there from the page shown leaves the page, as any failed navigation does.
  probe.eval("window.kept = 'still here'; location.href = '" + origin.url() + "';");
  Probe::sleep(std::chrono::milliseconds(1500));
  probe.check_eq(str(probe.eval("return window.kept + ' ' + location.href;")),
                 std::string("still here orvane://localhost/test/index.html"),
                 "a navigation to it leaves the page where it is");

  // A window whose first page is there.
  open_window_on(probe, "secure", origin.url());
  auto text = [&] { return body_text(probe, "secure"); };
  probe.check(probe.wait_until(
                  [&] { return text().find("The connection is not secure") != std::string::npos; }),
              "the program's page says the connection is not secure: " + text());
  probe.check(text().find("certificate") != std::string::npos &&
                  text().find(origin.url()) != std::string::npos &&
                  text().find("cannot be reached") == std::string::npos,
              "because of the certificate, at the address: " + text());
  probe.check_eq(str(probe.eval("return [...document.querySelectorAll('button, a')].map((b) => "
                                "b.textContent).join();",
                                "secure")),
                 std::string("Retry"), "with no way past it");
  // It tries again as for a network error (after 2 s), and the server is never reached: the
  // page that comes back is a new document (the mark set on this one is gone), the program's
  // again.
  probe.eval("window.before_retry = true; return 0;", "secure");
  probe.check(probe.wait_until([&] {
    return str(probe.eval("return typeof window.before_retry;", "secure")) == "undefined" &&
           text().find("The connection is not secure") != std::string::npos;
  }),
              "retried, still the program's page: " + text());
  probe.check_eq(origin.requests(), std::string(), "the server answered no request");
  probe.on_main([&] { probe.host().window("secure")->close(); });
  probe.check(probe.wait_until([&] { return probe.host().window("secure") == nullptr; }),
              "the window goes");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

// Its page as a screen reader reads it (screen_reader.sh runs this scenario beside the reader).
KQ_SCENARIO(screen_reader_reads_the_certificate_page) {
  probe.check(probe.wait_for_page("orvane://localhost/test/index.html"), "the test page loads");
  LocalOrigin origin(48767, "Intercepted", /*tls=*/true);
  probe.check(origin.start(probe), "the https service is up");
  open_window_on(probe, "secure", origin.url());
  probe.check(probe.wait_until([&] {
    return body_text(probe, "secure").find("not secure") != std::string::npos;
  }),
              "the program's page stands in");
  probe.check(
      probe.wait_until([] { return std::filesystem::exists(home() + "/screen-reader-done"); },
                       std::chrono::seconds(60)),
      "the screen reader has read it");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

}  // namespace kq::probe
