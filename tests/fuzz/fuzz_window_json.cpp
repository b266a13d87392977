// Arbitrary JSON as position and size arguments, and arbitrary text as a theme name. A value that
// decodes is one of the documented forms: written back in that form it decodes to the same
// argument, and a physical one is whole pixels in the type's range.
#include <boost/json/object.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "bridge/arguments.hpp"
#include "commands/window/window_json.hpp"
#include "native/geometry.hpp"
#include "outcome.hpp"

namespace {

namespace json = boost::json;
using kq::commands::PositionArg;
using kq::commands::SizeArg;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

template <class T>
std::optional<T> decode(const json::value& v) {
  try {
    return kq::bridge::ArgType<T>::decode(v);
  } catch (const kq::bridge::ArgReason& reason) {
    check(*reason.what() != '\0');
    return std::nullopt;
  }
}

// Whether `x` is a whole number that Int holds.
template <class Int>
bool whole_in(double x) {
  return std::trunc(x) == x && x >= static_cast<double>(std::numeric_limits<Int>::min()) &&
         x <= static_cast<double>(std::numeric_limits<Int>::max());
}

json::value unit(bool physical, json::value fields) {
  return json::object{{physical ? "Physical" : "Logical", std::move(fields)}};
}

void check_position(const json::value& v) {
  const auto position = decode<PositionArg>(v);
  if (!position) return;
  check(std::isfinite(position->x) && std::isfinite(position->y));
  json::value again;
  if (position->physical) {
    check(whole_in<std::int32_t>(position->x) && whole_in<std::int32_t>(position->y));
    again = unit(
        true, kq::commands::to_json(kq::native::PhysicalPosition{
                  static_cast<std::int32_t>(position->x), static_cast<std::int32_t>(position->y)}));
  } else {
    again = unit(false, json::object{{"x", position->x}, {"y", position->y}});
  }
  const auto decoded = decode<PositionArg>(again);
  check(decoded && decoded->physical == position->physical && decoded->x == position->x &&
        decoded->y == position->y);
  const kq::native::LogicalPosition logical = position->to_logical(2);
  check(position->physical ? logical.x == position->x / 2 : logical.x == position->x);
}

void check_size(const json::value& v) {
  const auto size = decode<SizeArg>(v);
  if (!size) return;
  check(std::isfinite(size->width) && std::isfinite(size->height));
  json::value again;
  if (size->physical) {
    check(whole_in<std::uint32_t>(size->width) && whole_in<std::uint32_t>(size->height));
    again = unit(true, kq::commands::to_json(
                           kq::native::PhysicalSize{static_cast<std::uint32_t>(size->width),
                                                    static_cast<std::uint32_t>(size->height)}));
  } else {
    again = unit(false, json::object{{"width", size->width}, {"height", size->height}});
  }
  const auto decoded = decode<SizeArg>(again);
  check(decoded && decoded->physical == size->physical && decoded->width == size->width &&
        decoded->height == size->height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // Dark is "dark" in any case, and any other text is light.
  bool dark = input.size() == 4;
  for (std::size_t i = 0; dark && i < input.size(); ++i) dark = (input[i] | 0x20) == "dark"[i];
  check(kq::commands::theme_is_dark(input) == dark);

  auto parsed = kq::fuzz::outcome([&] { return kq::bridge::read_json(input); });
  if (const auto* value = std::get_if<json::value>(&parsed)) {
    check_position(*value);
    check_size(*value);
  }
  return 0;
}
