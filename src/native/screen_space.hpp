// Screens and windows in a desktop whose coordinates start at the bottom-left corner of the first
// screen and grow upward, in points (AppKit's screen space), turned into the top-left, y-down
// positions and the device pixels the platform interface speaks in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "native/geometry.hpp"

namespace kq::native {

// A rectangle of the bottom-left, y-up screen space, in points.
struct ScreenRect {
  double x = 0, y = 0, width = 0, height = 0;
};

struct ScreenDescription {
  std::optional<std::string> name;
  ScreenRect frame;
  ScreenRect visible_frame;  // the frame less the menu bar and the Dock
  double scale = 1;          // device pixels per point
};

// A length in points as device pixels, rounded to the nearest; negative lengths count as 0.
std::uint32_t to_device_pixels(double points, double scale);
// A coordinate in points as device pixels, rounded to the nearest.
std::int32_t to_device_pixels_signed(double points, double scale);
PhysicalSize to_physical(LogicalSize size, double scale);
PhysicalPosition to_physical(LogicalPosition position, double scale);
// Device pixels as points.
LogicalSize to_logical(PhysicalSize size, double scale);

// The top-left corner of a rectangle, measured from the top-left corner of the first screen
// (whose height is `first_screen_height`), y downward.
LogicalPosition top_left_of(const ScreenRect& rect, double first_screen_height);
// The bottom-left corner, in screen space, of a rectangle `height` points high whose top-left
// corner is at `top_left` (measured as top_left_of measures it).
LogicalPosition screen_origin_of(LogicalPosition top_left, double height,
                                 double first_screen_height);

// A screen as a monitor: its frame and visible frame, top-left and in device pixels.
Monitor monitor_of(const ScreenDescription& screen, double first_screen_height);

// The top-left corner of a window whose inner size is `inner`, centred on the screen's visible
// frame, measured as top_left_of measures it.
LogicalPosition centred_on_visible_frame(const ScreenDescription& screen,
                                         double first_screen_height, LogicalSize inner,
                                         const SizeConstraints& constraints);

// A point of a view, in points from the view's origin, as device pixels from its top-left corner:
// a flipped view counts y downward already, another upward from its bottom edge.
std::pair<double, double> view_point_in_device_pixels(double x, double y, double view_height,
                                                      bool flipped, double scale);

}  // namespace kq::native
