#include "native/window_teardown.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "unit/native/loop_platform.hpp"

namespace kq::native {
namespace {

// A window's toolkit object, alive while someone holds it.
struct ToolkitWindow {
  explicit ToolkitWindow(std::vector<std::string>& into) : log(into) {}
  ~ToolkitWindow() { log.push_back("freed"); }
  std::vector<std::string>& log;
};

WindowTeardown logging_steps(std::vector<std::string>& log, std::shared_ptr<ToolkitWindow> window,
                             bool report) {
  auto note = [&log](const char* step) { return [&log, step] { log.push_back(step); }; };
  return {note("input"), note("detach"), note("hide"),
          report ? note("destroyed") : std::function<void()>(),
          [window = std::move(window)] { window->log.push_back("released"); }};
}

// The toolkit's objects outlive the turn in which the window went: a handler still on the stack
// (the close button's, a scheme task's) may use them until it returns.
TEST(WindowTeardown, StepsInOrderAndTheToolkitsObjectsLetGoOfInALaterTurn) {
  for (const bool report : {true, false}) {
    LoopPlatform platform;
    std::vector<std::string> log;
    auto window = std::make_shared<ToolkitWindow>(log);
    tear_down_window(platform, logging_steps(log, window, report));
    window.reset();  // the window object's own reference, as its destructor drops it
    std::vector<std::string> expected{"input", "detach", "hide"};
    if (report) expected.push_back("destroyed");
    EXPECT_EQ(log, expected);
    platform.run_posted();
    expected.insert(expected.end(), {"released", "freed"});
    EXPECT_EQ(log, expected);
  }
}

// Once the loop has ended, the posted release is dropped, and the objects go with it.
TEST(WindowTeardown, AfterTheLoopTheObjectsGoWithTheDroppedWork) {
  LoopPlatform platform;
  std::vector<std::string> log;
  auto window = std::make_shared<ToolkitWindow>(log);
  tear_down_window(platform, logging_steps(log, std::move(window), true));
  platform.end_loop();
  EXPECT_EQ(log, (std::vector<std::string>{"input", "detach", "hide", "destroyed", "freed"}));
}

}  // namespace
}  // namespace kq::native
