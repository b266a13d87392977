// What a desktop session keeps between runs: two launches of the program, the first leaving a
// cookie and a local-storage value from the origin, the second finding both; and a second launch
// while the first runs.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

// Also on the other toolkit's build, where persistent data can differ.
// Display-independent: website data kept between launches is the network process's stores on
// disk.
KQ_SCENARIO(session_kept_first_launch, .other_gtk = true, .display_independent = true) {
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

// Also on the other toolkit's build, where persistent data can differ.
// Display-independent: website data kept between launches is the network process's stores on
// disk.
KQ_SCENARIO(session_kept_second_launch, .other_gtk = true, .display_independent = true) {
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

// Run on a session bus of its own: a second launch of the program presents the first one's
// window and ends with status 0, and no second window opens.
// Also on the other toolkit's build, where single instance can differ.
// X11 only: finds the mapped window with xdotool.
// On a session bus of its own: single instance needs one.
KQ_SCENARIO(session_second_launch_presents_the_first, .other_gtk = true, .x11_only = true,
            .session_bus = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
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
