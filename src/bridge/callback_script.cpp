/*
 * Turns a command's response into the id of a page callback plus JSON text, and builds the scripts
 * that hand such values to a page. message_transport_answer makes that choice, and its result
 * feeds format_callback or answer_script through CallbackAnswer. The script builders splice JSON
 * text in as given, so it must be valid before it reaches them. The functions share no mutable
 * state and can be called in any order.
 */
#include "bridge/callback_script.hpp"

#include <boost/json/serialize.hpp>

#include <algorithm>

#include "base/failure.hpp"
#include "base/text_encoding.hpp"
#include "bridge/arguments.hpp"

namespace kq::bridge {
namespace {

constexpr std::string_view kPrefix = "window.__ORVANE_INTERNALS__.runCallback(";
constexpr std::string_view kParseOpen = "JSON.parse('";
constexpr std::string_view kParseClose = "')";

bool needs_escape(char c) noexcept {
  return c == '\\' || c == '\'' || c == '\n' || c == '\r';
}

// Copies the unescaped stretches whole and writes a backslash pair between them; `start` marks the
// first byte not yet copied.
void append_escaped(std::string& out, std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!needs_escape(c)) continue;
    out.append(text.substr(start, i - start));
    out += '\\';
    out += c == '\n' ? 'n' : c == '\r' ? 'r' : c;
    start = i + 1;
  }
  out.append(text.substr(start));
}

// Each escape adds exactly one byte, so this count is also the growth of the text.
std::size_t escape_count(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), needs_escape));
}

}  // namespace

bool is_large_structure(std::string_view json_text, std::size_t max_literal) {
  // The size test comes first, so front() is never called on an empty text.
  if (json_text.size() <= kInlineJsonLimit ||
      (json_text.front() != '{' && json_text.front() != '['))
    return false;
  const std::size_t frame = kParseOpen.size() + kParseClose.size();
  // Every byte escaped at most doubles it: only a text near the limit needs its escapes counted.
  if (2 * json_text.size() + frame < max_literal) return true;
  // The frame is 14 bytes. With a limit of 30000, a text of 15000 bytes could reach 30014, so it
  // is counted and passes with at most 14985 escapes.
  return json_text.size() + escape_count(json_text) + frame < max_literal;
}

std::string format_callback(std::uint32_t id, std::string_view json_text, std::size_t max_literal) {
  const std::string id_text = std::to_string(id);
  std::string script;

  if (is_large_structure(json_text, max_literal)) {
    const std::size_t literal =
        kParseOpen.size() + json_text.size() + escape_count(json_text) + kParseClose.size();
    // The 2 is for ", " and the 1 for the closing parenthesis.
    script.reserve(kPrefix.size() + id_text.size() + 2 + literal + 1);
    script.append(kPrefix).append(id_text).append(", ").append(kParseOpen);
    append_escaped(script, json_text);
    script.append(kParseClose).append(")");
    return script;
  }
  script.reserve(kPrefix.size() + id_text.size() + 2 + json_text.size() + 1);
  script.append(kPrefix).append(id_text).append(", ").append(json_text).append(")");
  return script;
}

std::string answer_script(std::string_view origin, std::uint32_t id, std::string_view json_text) {
  const std::string origin_literal = json_string_literal(origin);
  const std::string id_text = std::to_string(id);
  std::string script;
  // The 6 covers "([", two commas and "])".
  script.reserve(kAnswerFunction.size() + origin_literal.size() + id_text.size() +
                 json_text.size() + 6);
  script.append(kAnswerFunction).append("([").append(origin_literal).append(",");
  script.append(id_text).append(",").append(json_text).append("])");
  return script;
}

std::string page_function_call(std::string_view function,
                               std::initializer_list<std::string_view> arguments, PageCall when) {
  // The 4 fits the longer form, "?.(" and ")"; the total is an upper bound, as the first argument
  // has no separator.
  std::size_t size = function.size() + 4;
  for (const std::string_view argument : arguments) size += argument.size() + 2;
  std::string call;
  call.reserve(size);
  call.append(function).append(when == PageCall::WhenDefined ? "?.(" : "(");
  bool first = true;
  for (const std::string_view argument : arguments) {
    if (!first) call.append(", ");
    call.append(argument);
    first = false;
  }
  call += ')';
  return call;
}

std::string bytes_json_array(const Bytes& bytes) {
  std::string out;
  // A byte takes at most three digits and a comma.
  out.reserve(bytes.size() * 4 + 2);
  out += '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    const unsigned b = bytes[i];
    if (b >= 100) out += static_cast<char>('0' + b / 100);
    // Tests the whole value, not the digit, so an inner zero is kept: 105 gives 1, 0, 5.
    if (b >= 10) out += static_cast<char>('0' + b / 10 % 10);
    out += static_cast<char>('0' + b % 10);
  }
  out += ']';
  return out;
}

CallbackAnswer message_transport_answer(const InvokeResponse& response, std::uint32_t callback,
                                        std::uint32_t error) {
  // The JSON reader takes only well-formed UTF-8, and its messages and byte arrays are ASCII.
  if (const auto* json = std::get_if<InvokeResponse::Json>(&response.result)) {
    try {
      check_json(json->text);
    } catch (const Failure& failure) {
      return {error, json_string_literal(failure.what())};
    }
    return {callback, json->text};
  }
  if (const auto* bytes = std::get_if<Bytes>(&response.result))
    return {callback, bytes_json_array(*bytes)};
  // A string of an error value is written as it was given.
  std::string text = boost::json::serialize(std::get<InvokeResponse::Error>(response.result).value);
  // Must be checked before the return, which moves `text` away.
  const bool utf8 = is_valid_utf8(text);
  return {error, std::move(text), utf8};
}

}  // namespace kq::bridge
