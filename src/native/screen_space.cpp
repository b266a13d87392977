/*
 * Converts between screen coordinates in points, whose y grows upwards from the bottom, and
 * top-left positions in device pixels. Vertical flips use the height of the first screen, so the
 * same height must be passed for every screen and window. Flipping is done in points and scaling
 * comes last.
 */
#include "native/screen_space.hpp"

#include <cmath>
#include <utility>

namespace kq::native {

// Rounds to the nearest pixel, so 33.25 points at scale 2 give 67. Negative and NaN results become
// 0, as converting them to unsigned would be undefined.
std::uint32_t to_device_pixels(double points, double scale) {
  const double pixels = std::round(points * scale);
  return pixels > 0 ? static_cast<std::uint32_t>(pixels) : 0;
}

// Keeps the sign, which positions left of or above the first screen need.
std::int32_t to_device_pixels_signed(double points, double scale) {
  return static_cast<std::int32_t>(std::lround(points * scale));
}

PhysicalSize to_physical(LogicalSize size, double scale) {
  return {to_device_pixels(size.width, scale), to_device_pixels(size.height, scale)};
}

PhysicalPosition to_physical(LogicalPosition position, double scale) {
  return {to_device_pixels_signed(position.x, scale), to_device_pixels_signed(position.y, scale)};
}

LogicalSize to_logical(PhysicalSize size, double scale) {
  const double s = scale > 0 ? scale : 1;
  return {size.width / s, size.height / s};
}

// The top edge is y + height: with a first screen 900 high, y 100 and height 300 give 500.
LogicalPosition top_left_of(const ScreenRect& rect, double first_screen_height) {
  return {rect.x, first_screen_height - (rect.y + rect.height)};
}

// Inverse of top_left_of(): 900 - 500 - 300 gives back 100.
LogicalPosition screen_origin_of(LogicalPosition top_left, double height,
                                 double first_screen_height) {
  return {top_left.x, first_screen_height - top_left.y - height};
}

Monitor monitor_of(const ScreenDescription& screen, double first_screen_height) {
  const double scale = screen.scale > 0 ? screen.scale : 1;
  Monitor m;
  m.name = screen.name;
  m.scale_factor = scale;
  // A screen stacked on a 900-point first one, with y 900 and height 1080, lands at -1080 points,
  // or -2160 pixels at scale 2.
  m.position = to_physical(top_left_of(screen.frame, first_screen_height), scale);
  m.size = to_physical(LogicalSize{screen.frame.width, screen.frame.height}, scale);
  m.work_area = {
      to_physical(top_left_of(screen.visible_frame, first_screen_height), scale),
      to_physical(LogicalSize{screen.visible_frame.width, screen.visible_frame.height}, scale)};
  return m;
}

LogicalPosition centred_on_visible_frame(const ScreenDescription& screen,
                                         double first_screen_height, LogicalSize inner,
                                         const SizeConstraints& constraints) {
  return centered_position(monitor_of(screen, first_screen_height), inner, constraints);
}

std::pair<double, double> view_point_in_device_pixels(double x, double y, double view_height,
                                                      bool flipped, double scale) {
  // An unflipped view counts y from its bottom: y 150 in a height of 600 is 450 down, or 900 at
  // scale 2, left unrounded.
  const double down = flipped ? y : view_height - y;
  return {x * scale, down * scale};
}

}  // namespace kq::native
