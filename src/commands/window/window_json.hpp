// The JSON forms of positions, sizes, monitors and themes that pages read and write, shared by
// every command family.
#pragma once

#include <boost/json/value.hpp>

#include <optional>
#include <string>

#include "bridge/arguments.hpp"
#include "native/geometry.hpp"
#include "native/platform.hpp"

namespace kq::commands {

// {"x", "y"} in physical pixels.
boost::json::value to_json(const native::PhysicalPosition& position);
// {"width", "height"} in physical pixels.
boost::json::value to_json(const native::PhysicalSize& size);
// {"name", "size", "position", "workArea": {"position", "size"}, "scaleFactor"}, in this order.
boost::json::value to_json(const native::Monitor& monitor);
// A monitor, or null.
boost::json::value to_json(const std::optional<native::Monitor>& monitor);
// {"x", "y"} as numbers with fractions, for the pointer.
boost::json::value cursor_to_json(double x, double y);

// "dark" or "light".
std::string theme_name(bool dark);
// Dark when the name is "dark" in any case; light for any other text.
bool theme_is_dark(std::string_view name);

// A position argument: {"Physical": {"x", "y"}} with integers or {"Logical": {"x", "y"}}.
struct PositionArg {
  bool physical = false;
  double x = 0, y = 0;
  native::LogicalPosition to_logical(double scale) const;
};

// A size argument: {"Physical": {"width", "height"}} with unsigned integers or
// {"Logical": {"width", "height"}}.
struct SizeArg {
  bool physical = false;
  double width = 0, height = 0;
  native::LogicalSize to_logical(double scale) const;
};

}  // namespace kq::commands

namespace kq::bridge {

template <>
struct ArgType<commands::PositionArg> {
  static commands::PositionArg decode(const boost::json::value& v);
};
template <>
struct ArgType<commands::SizeArg> {
  static commands::SizeArg decode(const boost::json::value& v);
};
// A user attention type: {"type": "Critical"} or {"type": "Informational"}.
template <>
struct ArgType<native::Attention> {
  static native::Attention decode(const boost::json::value& v);
};
// A progress bar state: {"status": "none" | "normal" | "indeterminate" | "paused" | "error",
// "progress": unsigned integer}, both optional (null counts as absent).
template <>
struct ArgType<native::ProgressState> {
  static native::ProgressState decode(const boost::json::value& v);
};

}  // namespace kq::bridge
