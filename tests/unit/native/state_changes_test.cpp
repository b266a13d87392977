#include "native/state_changes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kq::native {
namespace {

// A window whose full-screen state changes only when the desktop reports it, as AppKit's does.
struct FakeWindow {
  bool fullscreen = false;
  bool changing = false;
  int timers = 0, cancelled = 0;
  std::vector<std::string> log;
  StateChanges changes{{.start_timer =
                            [this](std::chrono::milliseconds delay) {
                              EXPECT_EQ(delay, StateChanges::kLongest);
                              ++timers;
                            },
                        .cancel_timer = [this] { ++cancelled; }}};

  // Toggles from the state as it reads when the change runs.
  void toggle() {
    changes.request([this] {
      log.push_back(fullscreen ? "leave" : "enter");
      changing = true;
      return fullscreen ? StateNotice::ExitedFullScreen : StateNotice::EnteredFullScreen;
    });
  }
  // The animation ends.
  void finish() {
    ASSERT_TRUE(changing);
    changing = false;
    fullscreen = !fullscreen;
    changes.noticed(fullscreen ? StateNotice::EnteredFullScreen : StateNotice::ExitedFullScreen);
  }
};

TEST(StateChanges, WhatWaitsRunsOnceTheChangeIsApplied) {
  FakeWindow window;
  window.toggle();
  bool read = false, was_fullscreen = false;
  window.changes.when_applied([&] {
    read = true;
    was_fullscreen = window.fullscreen;
  });
  EXPECT_FALSE(read);
  window.finish();
  EXPECT_TRUE(read);
  EXPECT_TRUE(was_fullscreen);
  EXPECT_EQ(window.timers, 1);
  EXPECT_EQ(window.cancelled, 1);
}

// A second toggle during the first one's transition waits for it, and then reads the new state:
// the window goes in and comes out again.
TEST(StateChanges, ASecondToggleDuringTheTransitionIsNeitherDroppedNorReadWrong) {
  FakeWindow window;
  window.toggle();
  window.toggle();
  int applied = 0;
  window.changes.when_applied([&] { ++applied; });
  EXPECT_EQ(window.log, std::vector<std::string>{"enter"});
  window.finish();
  EXPECT_EQ(window.log, (std::vector<std::string>{"enter", "leave"}));
  EXPECT_EQ(applied, 0);
  window.finish();
  EXPECT_FALSE(window.fullscreen);
  EXPECT_EQ(applied, 1);
}

TEST(StateChanges, NothingPendingAnswersAtOnce) {
  FakeWindow window;
  int applied = 0;
  window.changes.when_applied([&] { ++applied; });
  EXPECT_EQ(applied, 1);
  // A change that took effect at once (or had nothing to do) holds nothing up.
  window.changes.request([] { return StateNotice::None; });
  window.changes.when_applied([&] { ++applied; });
  EXPECT_EQ(applied, 2);
  EXPECT_EQ(window.timers, 0);
}

// A notice for another change (the user's click on the minimize button) is no answer; one that
// comes before the call that asked returns (a refusal) is.
TEST(StateChanges, OnlyTheAwaitedNoticeEndsTheChange) {
  FakeWindow window;
  window.toggle();
  int applied = 0;
  window.changes.when_applied([&] { ++applied; });
  window.changes.noticed(StateNotice::Minimized);
  window.changes.noticed(StateNotice::ExitedFullScreen);
  EXPECT_EQ(applied, 0);
  window.finish();
  EXPECT_EQ(applied, 1);

  window.changes.request([&] {
    window.changes.noticed(StateNotice::Minimized);
    return StateNotice::Minimized;
  });
  window.changes.when_applied([&] { ++applied; });
  EXPECT_EQ(applied, 2);
  EXPECT_EQ(window.timers, 1);
}

// A notice that never comes holds things up no longer than the timer.
TEST(StateChanges, TheTimerEndsAChangeThatIsNeverReported) {
  FakeWindow window;
  window.toggle();
  window.toggle();
  int applied = 0;
  window.changes.when_applied([&] { ++applied; });
  window.changes.timer_fired();
  EXPECT_EQ(window.log.size(), 2U);  // the second ran, reading the state as it was
  EXPECT_EQ(window.timers, 2);
  EXPECT_EQ(applied, 0);
  window.changes.timer_fired();
  EXPECT_EQ(applied, 1);
}

// The window goes: what waits runs, changes not yet asked never are, later ones neither.
TEST(StateChanges, WhenTheWindowGoesWhatWaitsRunsAndNothingMoreIsAsked) {
  FakeWindow window;
  window.toggle();
  window.toggle();
  int applied = 0;
  window.changes.when_applied([&] { ++applied; });
  window.changes.window_gone();
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(window.cancelled, 1);
  window.toggle();
  window.changes.noticed(StateNotice::EnteredFullScreen);
  EXPECT_EQ(window.log.size(), 1U);
  window.changes.when_applied([&] { ++applied; });
  EXPECT_EQ(applied, 2);
}

}  // namespace
}  // namespace kq::native
