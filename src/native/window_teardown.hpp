// How a backend's window goes away: the steps every backend takes, in one order. The toolkit's
// objects are let go of only after the turn of the event loop in which the window went, as the
// toolkit may still be inside a call on them (a close button's handler, a scheme task of the
// window's web view, a command the page sent) when the window is destroyed from there.
#pragma once

#include <functional>

#include "native/platform.hpp"

namespace kq::native {

struct WindowTeardown {
  std::function<void()> let_go_of_input;   // the pointer and attention requests the window holds
  std::function<void()> detach;            // observers, delegate, the platform's list, the web view
  std::function<void()> hide;              // off the screen and closed
  std::function<void()> report_destroyed;  // the destroyed event: may drop the window's last owner
  std::function<void()> release;           // lets go of the toolkit's objects (holds the last refs)
};

// Runs the steps in this order on the main thread; `release` is posted (Platform::post), so it
// runs in a later turn of the loop, or, once the loop has ended, wherever the queue drops it.
// Empty steps are skipped.
void tear_down_window(Platform& platform, WindowTeardown steps);

}  // namespace kq::native
