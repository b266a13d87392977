// A harness for tests in a real window: the program starts as usual, then a scenario runs on a
// thread of its own and drives the page and the window with blocking calls. The process exits
// with 0 when every check passed and 1 otherwise.
#pragma once

#include <boost/json.hpp>

#include <chrono>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/application.hpp"

namespace kq::probe {

class Probe {
 public:
  explicit Probe(app::Application& app) : app_(app) {}

  app::Application& app() { return app_; }
  // The program's platform, windows and web views.
  app::Registry& host() { return app_.host(); }

  // Runs `body` as an async function in the main frame of the web view and returns its awaited
  // result; a thrown script error comes back as {"error": text}.
  boost::json::value eval(const std::string& body, const std::string& webview = "main");

  // Runs `work` on the main thread and waits for it (the test's thread may wait; the program's
  // threads never do).
  template <class F>
  auto on_main(F&& work) {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(work));
    auto result = task->get_future();
    // Only the posted work holds the task: if the loop has ended and drops it, the wait ends.
    app_.host().platform().post([task = std::move(task)] { (*task)(); });
    return result.get();
  }

  // False under Wayland, where windows cannot be placed and nothing reports moves.
  bool screen_positions() {
    return on_main([this] { return app_.host().platform().has_screen_positions(); });
  }

  // Polls `condition` (on this thread) until it holds or the time is up.
  bool wait_until(const std::function<bool()>& condition,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Waits until the main frame has finished loading a document whose URL starts with `prefix`.
  bool wait_for_page(const std::string& prefix, const std::string& webview = "main");
  static void sleep(std::chrono::milliseconds ms);

  void check(bool ok, const std::string& what);
  template <class A, class B>
  void check_eq(const A& actual, const B& expected, const std::string& what) {
    const bool ok = actual == expected;
    std::ostringstream detail;
    if (!ok) detail << what << ": got " << actual << ", expected " << expected;
    check(ok, ok ? what : detail.str());
  }
  int failures() const { return failures_; }

 private:
  app::Application& app_;
  int failures_ = 0;
};

// A page's answer as text: a string as it is, anything else as JSON.
std::string str(const boost::json::value& v);
// Checks a page's answer against the expected JSON text, members in any order.
void check_json(Probe& probe, const boost::json::value& actual, std::string_view expected,
                const std::string& what);
// Opens a window of the program's whose first page is `url`, as the product's window opens its
// origin.
void open_window_on(Probe& probe, const std::string& label, const std::string& url);
// The text of the page shown in `webview` ("" before it has a body).
std::string body_text(Probe& probe, const std::string& webview);
// Runs a shell command and returns what it printed.
std::string run_command(const std::string& command);
// The program's first visible X window (the main window), waiting for it to be mapped.
std::string program_window();
// Runs xdotool with `arguments` (input through the X server); a failure is printed.
void xdotool(const std::string& arguments);
// The test's home folder.
std::string home();
// A file's whole text ("" when there is none).
std::string read_file(const std::string& path);
// Makes a program of the test's the desktop's handler of the URI schemes `schemes` ("mailto",
// "https"...): it adds each address it is given to `file`, a line each time it is started.
void install_link_handler(const std::string& file, const std::vector<std::string>& schemes);

// A web service of the test's own on 127.0.0.1:`port`, which a scenario stops and starts again:
// / is a page titled `title` with a text field. With `tls` it speaks https only, with a
// self-signed certificate made for the test, which nothing on the system trusts. Every request it
// answers is written to requests().
class LocalOrigin {
 public:
  LocalOrigin(unsigned short port, std::string title, bool tls = false);
  ~LocalOrigin() { stop(); }
  LocalOrigin(const LocalOrigin&) = delete;
  LocalOrigin& operator=(const LocalOrigin&) = delete;
  std::string url() const;
  // Starts the server; true once it takes connections (an interpreter can take a while to start).
  bool start(Probe& probe);
  void stop();
  // The request lines it has answered, a line each.
  std::string requests() const;
  static bool accepts(unsigned short port);

 private:
  unsigned short port_;
  bool tls_;
  std::string dir_, pid_;
};

using Scenario = std::function<void(Probe&)>;
std::map<std::string, Scenario>& scenarios();

struct RegisterScenario {
  RegisterScenario(const std::string& name, Scenario s) { scenarios()[name] = std::move(s); }
};

// Where a scenario runs besides the default (the first toolkit's build under Xvfb, and under a
// Wayland compositor): `KQ_SCENARIO(name, .x11_only = true)`, the marks in this order, each
// `= true`, with the reason in a comment above the scenario. The build takes the marks' names
// from this struct and reads each scenario's from its KQ_SCENARIO line
// (tests/window/CMakeLists.txt); the compiler checks their names and order.
struct Runs {
  // Also on the other toolkit's build, as window.gtk<N>.<name> (one of each kind of thing the
  // toolkits do differently, so the second build is checked without running everything twice).
  bool other_gtk = false;
  bool x11_only = false;             // needs what only X11 gives (label "x11", not under Wayland)
  bool display_independent = false;  // the display server plays no part: not run under Wayland
  bool session_bus = false;          // on a session bus of its own (dbus-run-session)
  bool sound_server = false;         // with a sound server of its own (with_sound_server.sh)
  // Also under a window manager, as window.wm.<name> (and, marked other_gtk,
  // window.gtk<N>.wm.<name>); or only there.
  bool window_manager = false;
  bool window_manager_only = false;
  bool driven = false;  // run by a test of its own that another program drives
};

#define KQ_SCENARIO(name, ...)                                                   \
  [[maybe_unused]] static constexpr ::kq::probe::Runs runs_##name{__VA_ARGS__};  \
  static void scenario_##name(::kq::probe::Probe&);                              \
  static ::kq::probe::RegisterScenario register_##name(#name, &scenario_##name); \
  static void scenario_##name(::kq::probe::Probe& probe)

// The test page the main window opens.
inline constexpr const char* kTestPage = "orvane://localhost/test/index.html";

// Closes the main window through the close flow; the program then ends by the last-window rule.
inline void close_main_window(Probe& probe) {
  probe.on_main([&] { probe.host().window("main")->close(); });
}

// The port of the local http server that stands in for the product web origin.
inline constexpr unsigned short kOriginPort = 48765;

}  // namespace kq::probe
