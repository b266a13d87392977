/*
 * Converts between native window values and the JSON that pages exchange with window commands. The
 * to_json overloads build on one another: the optional monitor on the plain one, and that on
 * position and size. In the other direction, the ArgType decoders turn an argument into a struct,
 * or throw with a reason naming the part that did not fit. Position and size arguments keep the
 * unit they arrived in, and to_logical converts them later, once the caller has the window's scale
 * factor.
 */
#include "commands/window/window_json.hpp"

#include <boost/json/object.hpp>

#include <cctype>
#include <cstdint>
#include <string_view>
#include <utility>

namespace kq::commands {

namespace json = boost::json;

json::value to_json(const native::PhysicalPosition& position) {
  return json::object{{"x", position.x}, {"y", position.y}};
}

json::value to_json(const native::PhysicalSize& size) {
  return json::object{{"width", size.width}, {"height", size.height}};
}

json::value to_json(const native::Monitor& monitor) {
  // Boost.JSON objects keep insertion order, so the order of these assignments is the order of the
  // keys in the output.
  json::object out;
  out["name"] = monitor.name ? json::value(*monitor.name) : json::value(nullptr);
  out["size"] = to_json(monitor.size);
  out["position"] = to_json(monitor.position);
  out["workArea"] = json::object{{"position", to_json(monitor.work_area.position)},
                                 {"size", to_json(monitor.work_area.size)}};
  out["scaleFactor"] = monitor.scale_factor;
  return out;
}

json::value to_json(const std::optional<native::Monitor>& monitor) {
  return monitor ? to_json(*monitor) : json::value(nullptr);
}

json::value cursor_to_json(double x, double y) {
  return json::object{{"x", x}, {"y", y}};
}

std::string theme_name(bool dark) {
  return dark ? "dark" : "light";
}

bool theme_is_dark(std::string_view name) {
  // The whole name must match: "DARK" passes, while "darker" stops here and counts as light.
  if (name.size() != 4) return false;
  std::string lower;
  // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
  // bytes, hence the cast to unsigned char.
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "dark";
}

native::LogicalPosition PositionArg::to_logical(double scale) const {
  // Only physical values are divided: x = 300 at scale 1.5 becomes 200, while a logical 300 stays
  // 300. A scale of zero or less leaves the numbers unchanged instead of giving infinities or
  // flipped signs.
  if (!physical || scale <= 0) return {x, y};
  return {x / scale, y / scale};
}

native::LogicalSize SizeArg::to_logical(double scale) const {
  if (!physical || scale <= 0) return {width, height};
  return {width / scale, height / scale};
}

namespace {

// The one key of a {"Physical": ...} or {"Logical": ...} object and its value.
std::pair<bool, const json::object*> unit_variant(const json::value& v) {
  // The returned pointer refers into `v`, so it is valid only while `v` lives.
  const json::object* outer = v.if_object();
  if (outer == nullptr) throw bridge::invalid_type(v, "a map");
  // Must come before begin() is dereferenced, since an empty object has no first entry. It also
  // refuses an object giving both units.
  if (outer->size() != 1)
    throw bridge::ArgReason(
        "invalid value: map, expected a map with the single key "
        "`Physical` or `Logical`");
  const auto& [key, inner] = *outer->begin();
  bool physical = false;
  if (key == "Physical") {
    physical = true;
  } else if (key != "Logical") {
    throw bridge::ArgReason("unknown variant `" + std::string(key) +
                            "`, expected `Physical` or `Logical`");
  }
  const json::object* fields = inner.if_object();
  if (fields == nullptr) throw bridge::invalid_type(inner, "a map");
  return {physical, fields};
}

template <class Physical>
double field(const json::object& fields, std::string_view key, bool physical) {
  const json::value* v = fields.if_contains(key);
  if (v == nullptr) throw bridge::ArgReason("missing field `" + std::string(key) + "`");
  // Physical values go through the integer type first, then widen to double, which holds every
  // 32-bit integer exactly.
  if (physical) return static_cast<double>(bridge::ArgType<Physical>::decode(*v));
  return bridge::ArgType<double>::decode(*v);
}

}  // namespace

}  // namespace kq::commands

namespace kq::bridge {

commands::PositionArg ArgType<commands::PositionArg>::decode(const boost::json::value& v) {
  const auto [physical, fields] = commands::unit_variant(v);
  commands::PositionArg out;
  out.physical = physical;
  // Signed, because a position can be negative, unlike the unsigned width and height of a size.
  out.x = commands::field<std::int32_t>(*fields, "x", physical);
  out.y = commands::field<std::int32_t>(*fields, "y", physical);
  return out;
}

commands::SizeArg ArgType<commands::SizeArg>::decode(const boost::json::value& v) {
  const auto [physical, fields] = commands::unit_variant(v);
  commands::SizeArg out;
  out.physical = physical;
  out.width = commands::field<std::uint32_t>(*fields, "width", physical);
  out.height = commands::field<std::uint32_t>(*fields, "height", physical);
  return out;
}

native::Attention ArgType<native::Attention>::decode(const boost::json::value& v) {
  const boost::json::object* fields = v.if_object();
  if (fields == nullptr) throw bridge::invalid_type(v, "a map");
  const boost::json::value* type = fields->if_contains("type");
  if (type == nullptr) throw ArgReason("missing field `type`");
  const std::string name = ArgType<std::string>::decode(*type);
  // The comparison is case-sensitive: "critical" ends in the unknown variant error.
  if (name == "Critical") return native::Attention::Critical;
  if (name == "Informational") return native::Attention::Informational;
  throw ArgReason("unknown variant `" + name + "`, expected `Critical` or `Informational`");
}

native::ProgressState ArgType<native::ProgressState>::decode(const boost::json::value& v) {
  using Phase = native::ProgressState::Phase;
  static constexpr std::pair<std::string_view, Phase> kStatuses[] = {
      {"none", Phase::Off},      {"normal", Phase::Normal}, {"indeterminate", Phase::Indeterminate},
      {"paused", Phase::Paused}, {"error", Phase::Error},
  };
  const boost::json::object* fields = v.if_object();
  if (fields == nullptr) throw bridge::invalid_type(v, "a map");
  native::ProgressState out;
  // A missing status leaves out.status empty, which differs from "none", which sets Phase::Off.
  if (const boost::json::value* status = fields->if_contains("status");
      status && !status->is_null()) {
    const std::string name = ArgType<std::string>::decode(*status);
    for (const auto& [text, value] : kStatuses) {
      if (name == text) out.status = value;
    }
    // Still empty after the loop means no table entry matched the name.
    if (!out.status)
      throw ArgReason("unknown variant `" + name +
                      "`, expected one of `none`, `normal`, `indeterminate`, `paused`, `error`");
  }
  // Read independently of the status: {"progress": 40} alone gives progress 40 and an empty
  // status.
  if (const boost::json::value* progress = fields->if_contains("progress");
      progress && !progress->is_null())
    out.progress = ArgType<std::uint64_t>::decode(*progress);
  return out;
}

}  // namespace kq::bridge
