/*
 * Limits a window's size and centres it, converting between logical and physical pixels with the
 * monitor's scale factor.
 */
#include "native/geometry.hpp"

#include <algorithm>

namespace kq::native {

LogicalSize clamp_size(LogicalSize size, const SizeConstraints& c) {
  if (c.min) {
    size.width = std::max(size.width, c.min->width);
    size.height = std::max(size.height, c.min->height);
  }
  // Applied after the minimum, so the maximum wins if they conflict.
  if (c.max) {
    size.width = std::min(size.width, c.max->width);
    size.height = std::min(size.height, c.max->height);
  }
  return size;
}

LogicalPosition centered_position(const Monitor& monitor, LogicalSize inner,
                                  const SizeConstraints& constraints) {
  // A scale of zero would make the division below meaningless.
  const double scale = monitor.scale_factor > 0 ? monitor.scale_factor : 1;
  const LogicalSize size = clamp_size(inner, constraints);
  const double width = size.width * scale;
  const double height = size.height * scale;
  const PhysicalRect& area = monitor.work_area;
  // With scale 2, a 1920-wide area at 0 and an inner width of 800: (1920 - 1600) / 2 = 160,
  // returned as 80.
  const double x = area.position.x + (area.size.width - width) / 2;
  const double y = area.position.y + (area.size.height - height) / 2;
  return {x / scale, y / scale};
}

}  // namespace kq::native
