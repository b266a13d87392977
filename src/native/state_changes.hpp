// Changes of a window's state that the desktop applies later, at the end of an animation
// (minimizing, unminimizing and full screen on macOS): they are asked one at a time, each once the
// one before has been applied, so that each reads the state the one before left (a second
// full-screen toggle during the first one's transition is neither read wrong nor dropped), and
// what waits for them (Window::when_state_applied) runs once all have been.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace kq::native {

// What the desktop reports once a change has been applied, or has failed for good.
enum class StateNotice {
  None,  // nothing: the change took effect at once, or there was nothing to change
  Minimized,
  Unminimized,
  EnteredFullScreen,  // entered, or failed to enter
  ExitedFullScreen,   // left, or failed to leave
};

class StateChanges {
 public:
  // Asks for a change, reading the state as it is now; returns the notice that ends it.
  using Change = std::function<StateNotice()>;
  // What the backend does, on the main thread.
  struct Actions {
    // Starts the one-shot timer whose firing the backend reports with timer_fired(): a notice
    // that never comes (a change AppKit refuses silently) holds nothing up for longer. Asked only
    // when the timer is not running.
    std::function<void(std::chrono::milliseconds)> start_timer;
    std::function<void()> cancel_timer;
  };
  // Longer than AppKit's full-screen and minimize animations (about half a second to a second).
  static constexpr std::chrono::milliseconds kLongest{3000};

  explicit StateChanges(Actions actions) : actions_(std::move(actions)) {}

  // Runs `change` now when no change is under way, else after the ones asked before it.
  void request(Change change);
  // The desktop reports `notice`: it ends the change under way if that change awaits it; a notice
  // of a change the user made (the minimize button) is no answer to ours.
  void noticed(StateNotice notice);
  void timer_fired();
  // Runs `done` once every change asked so far has been applied: at once when none is pending.
  void when_applied(std::function<void()> done);
  // The window goes: changes not yet asked are dropped, and what waits runs now.
  void window_gone();

 private:
  void next();

  Actions actions_;
  std::deque<Change> queue_;
  std::vector<std::function<void()>> waiting_;
  StateNotice awaited_ = StateNotice::None;  // the notice the change under way awaits
  bool asking_ = false;                      // inside a change: its notice may come at once
  StateNotice noticed_while_asking_ = StateNotice::None;
  bool timer_running_ = false;
  bool gone_ = false;
};

}  // namespace kq::native
