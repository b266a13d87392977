/*
 * Runs the first four steps in place through pointers into `steps`, then moves `release` into the
 * platform's queue.
 */
#include "native/window_teardown.hpp"

#include <utility>

#include "native/main_thread.hpp"

namespace kq::native {

void tear_down_window(Platform& platform, WindowTeardown steps) {
  KQ_MAIN_THREAD_ONLY();
  for (auto* step : {&steps.let_go_of_input, &steps.detach, &steps.hide, &steps.report_destroyed})
    if (*step) (*step)();
  if (steps.release) platform.post(std::move(steps.release));
}

}  // namespace kq::native
