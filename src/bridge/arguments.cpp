#include "bridge/arguments.hpp"

#include <boost/json/parse_options.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/stream_parser.hpp>
#include <boost/json/string.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

namespace kq::bridge {
namespace json = boost::json;

std::variant<json::value, std::string> read_json(std::string_view text) {
  json::parse_options options;
  options.max_depth = kMaxJsonDepth;
  json::stream_parser parser({}, options);
  boost::system::error_code ec;
  std::size_t stopped = parser.write(text.data(), text.size(), ec);
  if (!ec) {
    parser.finish(ec);
    if (ec) stopped = text.size();
  }
  if (!ec) return parser.release();

  const std::string_view before = text.substr(0, stopped);
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return ec.message() + " at line " + std::to_string(line) + " column " +
         std::to_string(stopped - line_start + 1);
}

std::string json_string_literal(std::string_view text) {
  return json::serialize(json::string(text));
}

namespace {

std::string float_text(double d) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string out(buf, ec == std::errc() ? end : buf);
  if (std::isfinite(d) && out.find_first_of(".eE") == std::string::npos) out += ".0";
  return out;
}

[[nodiscard]] ArgReason invalid_value(std::string found, std::string_view expected) {
  return ArgReason("invalid value: " + found + ", expected " + std::string(expected));
}

template <class Int>
Int decode_integer(const json::value& v, std::string_view expected) {
  using limits = std::numeric_limits<Int>;
  if (const std::int64_t* i = v.if_int64()) {
    if (std::cmp_less(*i, limits::min()) || std::cmp_greater(*i, limits::max()))
      throw invalid_value("integer `" + std::to_string(*i) + "`", expected);
    return static_cast<Int>(*i);
  }
  if (const std::uint64_t* u = v.if_uint64()) {
    if (std::cmp_greater(*u, limits::max()))
      throw invalid_value("integer `" + std::to_string(*u) + "`", expected);
    return static_cast<Int>(*u);
  }
  throw invalid_type(v, expected);
}

}  // namespace

std::string describe_json(const json::value& v) {
  switch (v.kind()) {
    case json::kind::null:
      return "null";
    case json::kind::bool_:
      return v.get_bool() ? "boolean `true`" : "boolean `false`";
    case json::kind::int64:
      return "integer `" + std::to_string(v.get_int64()) + "`";
    case json::kind::uint64:
      return "integer `" + std::to_string(v.get_uint64()) + "`";
    case json::kind::double_:
      return "floating point `" + float_text(v.get_double()) + "`";
    case json::kind::string:
      return "string " + json::serialize(v);
    case json::kind::array:
      return "sequence";
    case json::kind::object:
      return "map";
  }
  return "value";
}

ArgReason invalid_type(const json::value& found, std::string_view expected) {
  return ArgReason("invalid type: " + describe_json(found) + ", expected " + std::string(expected));
}

std::string ArgType<std::string>::decode(const json::value& v) {
  if (const json::string* s = v.if_string()) return std::string(s->data(), s->size());
  throw invalid_type(v, "a string");
}

bool ArgType<bool>::decode(const json::value& v) {
  if (const bool* b = v.if_bool()) return *b;
  throw invalid_type(v, "a boolean");
}

std::uint32_t ArgType<std::uint32_t>::decode(const json::value& v) {
  return decode_integer<std::uint32_t>(v, "u32");
}
std::int32_t ArgType<std::int32_t>::decode(const json::value& v) {
  return decode_integer<std::int32_t>(v, "i32");
}
std::uint64_t ArgType<std::uint64_t>::decode(const json::value& v) {
  return decode_integer<std::uint64_t>(v, "u64");
}
std::int64_t ArgType<std::int64_t>::decode(const json::value& v) {
  return decode_integer<std::int64_t>(v, "i64");
}

double ArgType<double>::decode(const json::value& v) {
  if (const double* d = v.if_double()) {
    if (!std::isfinite(*d)) throw invalid_value("floating point `" + float_text(*d) + "`", "f64");
    return *d;
  }
  if (const std::int64_t* i = v.if_int64()) return static_cast<double>(*i);
  if (const std::uint64_t* u = v.if_uint64()) return static_cast<double>(*u);
  throw invalid_type(v, "f64");
}

json::object ArgType<json::object>::decode(const json::value& v) {
  if (const json::object* o = v.if_object()) return *o;
  throw invalid_type(v, "a map");
}

json::array ArgType<json::array>::decode(const json::value& v) {
  if (const json::array* a = v.if_array()) return *a;
  throw invalid_type(v, "a sequence");
}

Args::Args(const InvokeRequest& request, std::string_view command)
    : body_(&request.body), command_(command) {}

ArgError Args::error(std::string_view key, std::string_view reason) const {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command_).append("`: ").append(reason);
  return ArgError(text);
}

const json::value* Args::member(std::string_view key) const {
  if (std::holds_alternative<Bytes>(*body_)) {
    throw error(key, "command " + std::string(command_) + " expected a value for key " +
                         std::string(key) + " but the IPC call used a bytes payload");
  }
  const json::object* members = std::get<json::value>(*body_).if_object();
  return members ? members->if_contains(key) : nullptr;
}

const json::value& Args::required_value(std::string_view key) const {
  const json::value* v = member(key);
  if (!v) {
    throw error(key,
                "command " + std::string(command_) + " missing required key " + std::string(key));
  }
  return *v;
}

const json::value* Args::optional_value(std::string_view key) const {
  const json::value* v = member(key);
  return v && !v->is_null() ? v : nullptr;
}

}  // namespace kq::bridge
