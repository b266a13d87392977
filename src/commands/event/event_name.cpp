/*
 * Checks event names one character at a time and decodes them from JSON arguments, applying the
 * same check to both.
 */
#include "commands/event/event_name.hpp"

#include <boost/json/string.hpp>

#include <optional>

#include "base/text_encoding.hpp"
#include "bridge/unicode_letters.hpp"

namespace kq::commands {
namespace {

bool is_name_ascii(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '/' || c == ':' || c == '_';
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
  std::size_t i = 0;
  while (i < name.size()) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and pass as
    // ASCII.
    if (static_cast<unsigned char>(name[i]) < 0x80) {
      if (!is_name_ascii(name[i++])) return false;
      continue;
    }
    // Moves `i` past the whole sequence; bytes that do not decode make the name invalid.
    const std::optional<char32_t> c = next_code_point(name, i);
    if (!c || !bridge::is_letter_or_number(*c)) return false;
  }
  return true;
}

}  // namespace kq::commands

kq::commands::EventName kq::bridge::ArgType<kq::commands::EventName>::decode(
    const boost::json::value& v) {
  const boost::json::string* s = v.if_string();
  if (!s) throw invalid_type(v, "a string");
  if (!commands::is_valid_event_name(*s))
    throw ArgReason(std::string(commands::kInvalidEventNameMessage));
  return {std::string(*s)};
}
