// Sizes, positions and monitors, and the placement of a new window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kq::native {

struct LogicalSize {
  double width = 0, height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};
struct LogicalPosition {
  double x = 0, y = 0;
  friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};
struct PhysicalSize {
  std::uint32_t width = 0, height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};
struct PhysicalPosition {
  std::int32_t x = 0, y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};
struct PhysicalRect {
  PhysicalPosition position;
  PhysicalSize size;
  friend bool operator==(const PhysicalRect&, const PhysicalRect&) = default;
};

struct Monitor {
  std::optional<std::string> name;
  PhysicalSize size;
  PhysicalPosition position;
  PhysicalRect work_area;  // the part not taken by panels and docks
  double scale_factor = 1;
};

struct SizeConstraints {
  std::optional<LogicalSize> min, max;
};

// The inner size clamped to its constraints.
LogicalSize clamp_size(LogicalSize size, const SizeConstraints& constraints);

// The logical top-left position that centres a window of this inner size on the monitor's work
// area: work-area origin plus half of (work-area size minus inner size), per axis, in physical
// pixels, then divided by the scale factor.
LogicalPosition centered_position(const Monitor& monitor, LogicalSize inner,
                                  const SizeConstraints& constraints);

}  // namespace kq::native
