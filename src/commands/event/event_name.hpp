// Event names: which names the event bus takes, and the argument that reads one.
#pragma once

#include <string>
#include <string_view>

#include "bridge/arguments.hpp"

namespace kq::commands {

inline constexpr std::string_view kInvalidEventNameMessage =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Whether every character of `name` (UTF-8) is a letter or a number, or one of "-", "/", ":" and
// "_". Letters and numbers are those of Unicode: the Alphabetic property (letters, letter numbers
// and the marks that are part of letters, as the vowel signs of Indic scripts) and the Number
// categories (Nd, Nl, No), from a table built into the program, so the answer is the same on every
// platform. The empty name is valid; text that is not UTF-8 is not. A valid name contains no
// quote, backslash or line break.
bool is_valid_event_name(std::string_view name);

// An event name argument: a string that is a valid event name.
struct EventName {
  std::string value;
};

}  // namespace kq::commands

template <>
struct kq::bridge::ArgType<kq::commands::EventName> {
  static commands::EventName decode(const boost::json::value& v);
};
