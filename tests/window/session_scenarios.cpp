// What a desktop session keeps between runs: two launches of the program, the first leaving a
// cookie and a local-storage value from the origin, the second finding both.
#include <cstdlib>
#include <fstream>
#include <random>

#include "probe.hpp"

namespace kq::probe {
namespace {

constexpr const char* kOrigin = "http://127.0.0.1:48765/";

// Where the first launch leaves the value for the second.
std::string value_file() {
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "/tmp") + "/kept-session-value";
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
  probe.on_main([&] { probe.app().window("main")->close(); });
}

KQ_SCENARIO(session_kept_second_launch) {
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
  probe.on_main([&] { probe.app().window("main")->close(); });
}

}  // namespace kq::probe
