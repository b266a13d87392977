// Reading JSON from pages, and the one decoder of command arguments that every family uses.
//
// A command reads its arguments by key, in the order it declares them; the first failure ends the
// call with
//
//   invalid args `<key>` for command `<command>`: <reason>
//
// where <command> is the command within its family ("listen" for "plugin:event|listen") and the
// reason is one of
//
//   command <command> missing required key <key>
//   command <command> expected a value for key <key> but the IPC call used a bytes payload
//   invalid type: <found>, expected <expected>
//   invalid value: <found>, expected <expected>        (a number out of the type's range)
//   <the text of an argument type with rules of its own>
//
// <found> describes the JSON value that was given:
//
//   null                     boolean `true`            integer `5`, integer `-1`
//   floating point `1.5`     string "abc"              sequence          map
//
// A string is written as a JSON string literal; a floating-point number in its shortest form that
// reads back to the same number, with ".0" added when it would read as an integer ("2.0", "1e+20").
// <expected> names the argument type:
//
//   u32 i32 u64 i64 f64      a string    a boolean    a sequence    a map
//
// A payload that is not a JSON object has no members. An optional argument whose member is absent
// or null is absent; a bytes payload fails even for optional arguments.
#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/failure.hpp"
#include "bridge/command_family.hpp"
#include "bridge/invocation.hpp"

namespace kq::bridge {

// --- Reading JSON text --------------------------------------------------------------------------

// Deepest nesting of arrays and objects accepted in JSON text from a page.
inline constexpr std::size_t kMaxJsonDepth = 128;

// Parses one JSON value (surrounding whitespace allowed). On failure, throws Failure with the
// reader's message in the form "<reason> at line <line> column <column>", where line and column
// (both from 1, the column counted in bytes) locate the byte at which reading stopped: the
// offending byte, or the end of the text when it ends too early.
boost::json::value read_json(std::string_view text);

// Checks `text` exactly as read_json reads it, building nothing; throws read_json's Failure.
// Memory use does not grow with the text.
void check_json(std::string_view text);

// Reads `text` as read_json does, except that the values of the top-level object's members named
// `skipped` are checked but not built: they read as null. The failures are read_json's.
boost::json::value read_json_skipping(std::string_view text, std::string_view skipped);

// Reads `text` as read_json does, except that of the top-level object only the members named in
// `built` are built, and those named in `nulled` read as null; every other member is checked but
// left out, as if absent, so that nothing of it is built. With `pack`, the built members' image
// data is packed as read_json_packing packs it. The failures are read_json's.
boost::json::value read_json_selecting(std::string_view text,
                                       std::initializer_list<std::string_view> built,
                                       std::initializer_list<std::string_view> nulled = {},
                                       bool pack = false);

// Reads `text` as read_json does, except that an array of byte values (integers 0 to 255) that is
// the value of a member named "rgba", at any depth, is read straight into packed bytes: one value
// that packed_bytes() reads back, instead of a value per element. Image data, a JSON array of
// millions of numbers, so never becomes a tree. Every other value, and every failure, is
// read_json's; an "rgba" array with anything else in it is read as it is.
boost::json::value read_json_packing(std::string_view text);

// The bytes of a value that read_json_packing packed; nothing for any other value. A packed value
// is a string that starts with a tag drawn at random when the process starts, so no value a page
// can write reads as packed.
std::optional<std::string_view> packed_bytes(const boost::json::value& value);

// `text` as a JSON string literal (double quotes, JSON escapes).
std::string json_string_literal(std::string_view text);

// --- Argument types -------------------------------------------------------------------------

// Thrown by an argument type's decoder: the reason, without the "invalid args" wrapping.
class ArgReason : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The complete "invalid args `<key>` for command `<command>`: <reason>" text.
class ArgError : public Failure {
 public:
  using Failure::Failure;
};

// How a JSON value is described in a type error ("integer `5`", "map", ...).
std::string describe_json(const boost::json::value& v);
// "invalid type: <found>, expected <expected>".
[[nodiscard]] ArgReason invalid_type(const boost::json::value& found, std::string_view expected);

// The decoder of one argument type: `static T decode(const boost::json::value&)`, throwing
// ArgReason. Specialized below for the common types; a family specializes it for a type with rules
// of its own (an event name, a channel, ...).
template <class T>
struct ArgType;

template <>
struct ArgType<boost::json::value> {
  static boost::json::value decode(const boost::json::value& v) { return v; }
};
template <>
struct ArgType<std::string> {
  static std::string decode(const boost::json::value& v);
};
template <>
struct ArgType<bool> {
  static bool decode(const boost::json::value& v);
};
template <>
struct ArgType<std::uint32_t> {
  static std::uint32_t decode(const boost::json::value& v);
};
template <>
struct ArgType<std::int32_t> {
  static std::int32_t decode(const boost::json::value& v);
};
template <>
struct ArgType<std::uint64_t> {
  static std::uint64_t decode(const boost::json::value& v);
};
template <>
struct ArgType<std::int64_t> {
  static std::int64_t decode(const boost::json::value& v);
};
// Integers are accepted as well; infinities (as from "1e999") are refused as out of range.
template <>
struct ArgType<double> {
  static double decode(const boost::json::value& v);
};
template <>
struct ArgType<boost::json::object> {
  static boost::json::object decode(const boost::json::value& v);
};
template <>
struct ArgType<boost::json::array> {
  static boost::json::array decode(const boost::json::value& v);
};
// Every element decoded as T; the first failing element gives the reason.
template <class T>
struct ArgType<std::vector<T>> {
  static std::vector<T> decode(const boost::json::value& v) {
    const boost::json::array* items = v.if_array();
    if (!items) throw invalid_type(v, "a sequence");
    std::vector<T> out;
    out.reserve(items->size());
    for (const boost::json::value& item : *items) out.push_back(ArgType<T>::decode(item));
    return out;
  }
};

// --- The decoder ----------------------------------------------------------------------------

class Args {
 public:
  // `command` is the command within its family; the request is not copied and must outlive this.
  Args(const InvokeRequest& request, std::string_view command);
  explicit Args(const Invocation& call) : Args(call.request, call.command) {}

  std::string_view command() const { return command_; }

  // The member named `key`, decoded as T. Throws ArgError.
  template <class T>
  T required(std::string_view key) const {
    return decode<T>(key, required_value(key));
  }
  // Nothing when the member is absent or null. Throws ArgError.
  template <class T>
  std::optional<T> optional(std::string_view key) const {
    const boost::json::value* v = optional_value(key);
    if (!v) return std::nullopt;
    return decode<T>(key, *v);
  }

  // The raw member, for callers that decode it themselves. Throw ArgError.
  const boost::json::value& required_value(std::string_view key) const;
  const boost::json::value* optional_value(std::string_view key) const;  // null when absent/null

  // The ArgError for `key` with `reason`.
  [[nodiscard]] ArgError error(std::string_view key, std::string_view reason) const;

 private:
  template <class T>
  T decode(std::string_view key, const boost::json::value& v) const {
    try {
      return ArgType<T>::decode(v);
    } catch (const ArgReason& reason) {
      throw error(key, reason.what());
    }
  }
  const boost::json::value* member(std::string_view key) const;  // throws on a bytes payload

  const InvokeBody* body_;
  std::string_view command_;
};

}  // namespace kq::bridge
