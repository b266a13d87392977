// How the host's values reach a page: the one function that runs a page callback with a value, the
// answer scripts the message transport's small answers evaluate in the bridge's script world (and
// the callback scripts they were before), and the calls of the page functions the bootstrap
// scripts define for the host (channel messages, the event bus's registrations and deliveries).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "bridge/invocation.hpp"

namespace kq::bridge {

// Longest "JSON.parse('...')" literal that is used, exclusive: 2^30 - 2 bytes.
inline constexpr std::size_t kMaxJsonParseLiteral = (std::size_t{1} << 30) - 2;
// JSON text longer than this is passed through JSON.parse when it is an object or an array, which
// script engines read faster than a literal of the same size.
inline constexpr std::size_t kInlineJsonLimit = 10240;

// Whether the callback script of `json_text` passes it through JSON.parse: longer than 10240 bytes,
// starting with "{" or "[", and its literal shorter than `max_literal` bytes.
bool is_large_structure(std::string_view json_text, std::size_t max_literal = kMaxJsonParseLiteral);

// "window.__ORVANE_INTERNALS__.runCallback(<id>, <argument>)" for `json_text` (valid JSON).
//
// The argument is the JSON text itself, unless the text is longer than 10240 bytes and starts with
// "{" or "[": then it is "JSON.parse('<text>')", with every backslash doubled and every single
// quote, carriage return and line feed escaped ("\'", "\r", "\n"; the two line breaks can only be
// whitespace between tokens, where JSON.parse reads the escaped form the same way), provided that
// literal is shorter than `max_literal` bytes.
std::string format_callback(std::uint32_t id, std::string_view json_text,
                            std::size_t max_literal = kMaxJsonParseLiteral);

// The body of the function that answers every call of the message transport. It is called with
// two arguments, `id` (a number: the page callback's id) and `json` (a string: the value as JSON
// text), and runs the callback with the value. The page compiles the body once: only the
// arguments change from call to call. JSON.parse gives the value that the text read as a script
// literal gives, but for an object member named "__proto__", which it keeps as an own member.
inline constexpr std::string_view kAnswerFunctionBody =
    "window.__ORVANE_INTERNALS__.runCallback(id, JSON.parse(json));";
inline constexpr std::string_view kAnswerIdArgument = "id";
inline constexpr std::string_view kAnswerJsonArgument = "json";

// The function of the bridge's script world (the relay's, page_scripts.hpp) that answers a call of
// the message transport in a document, called with one array: the origin of the document the
// answer is for (as page_origin gives it), the page callback's id and the value. It does nothing in
// a document of another origin (the relay reads its document's origin from `location` when the
// document starts, in that world, where page script cannot reach); in the caller's, it hands the
// id and the value to the page's callback registry by the answer event (kAnswerEventName), which
// runs the callback.
inline constexpr std::string_view kAnswerFunction = "__ORVANE_ANSWER__";

// "__ORVANE_ANSWER__([<origin>,<id>,<json_text>])" for `json_text` (JSON text), to be evaluated in
// the bridge's script world. A call of a global function with one JSON argument is the one script
// JavaScriptCore runs without compiling it (its JSONP form): the text, which differs on every call
// as the callback's id does, is read as data. An answer evaluated in the page as a script naming
// its callback was compiled anew every call (7-9 us of the web process's CPU a call on WebKitGTK
// 2.50, notes/message-answers.md). As a script, a JSON object naming "__proto__" would have that
// member read as its prototype: such an answer goes through the fixed function
// (CallbackAnswer::through_function).
std::string answer_script(std::string_view origin, std::uint32_t id, std::string_view json_text);

// An answer of the message transport: the page callback to run and its value as JSON text.
struct CallbackAnswer {
  std::uint32_t id = 0;
  std::string json;
  // Whether `json` is well-formed UTF-8, so that it can be passed as a string argument. Only an
  // error value can hold text that is not.
  bool utf8 = true;

  // The callback script of the same answer (format_callback).
  std::string script() const { return format_callback(id, json); }
  // The answer for the bridge's script world in a document of `origin` (answer_script).
  std::string script_for(std::string_view origin) const { return answer_script(origin, id, json); }

  // Whether the answer is passed to the fixed function (kAnswerFunctionBody) rather than evaluated
  // as its answer script (script_for). A small value is evaluated: WebKitGTK takes a script in far
  // less time than a function call whose arguments it converts (about 50 us of the host's main
  // thread a call). A large object or array, which its callback script would hand to JSON.parse
  // anyway, is passed, as the page then neither unescapes nor compiles it; a large string or number
  // is evaluated inline as its callback script has it, never through JSON.parse. So is passed an
  // object or array that may name a member "__proto__" (plainly or through a \u escape), which a
  // script literal would read as the value's prototype and JSON.parse keeps as an own member, as
  // the fetch transport's answers have it.
  bool through_function() const {
    if (!utf8 || json.empty() || (json.front() != '{' && json.front() != '[')) return false;
    return is_large_structure(json) || json.find("__proto__") != std::string::npos ||
           json.find("\\u") != std::string::npos;
  }
};

// The answer to a request of the message transport:
//   success with JSON text   -> the callback id with that text;
//   success with bytes       -> the callback id with a JSON array of the byte values;
//   error                    -> the error id with the error value written as JSON;
//   success text that is not JSON -> the error id with the JSON reader's message as a JSON string.
CallbackAnswer message_transport_answer(const InvokeResponse& response, std::uint32_t callback,
                                        std::uint32_t error);

// --- Page functions ---------------------------------------------------------------------------

// The page functions the host calls are defined by the bootstrap scripts (init.js, event.js)
// before page script runs, as properties it cannot replace, and take the built-ins they use when
// they are defined. The host sends a page no script body of its own: only a call of one of them,
// whose arguments are script literals (JSON text).
inline constexpr std::string_view kInternalsObject = "window.__ORVANE_INTERNALS__";

enum class PageCall {
  Always,       // a document without the function reports an evaluation error
  WhenDefined,  // such a document does nothing
};

// "<function>(<arguments>)", the arguments separated by ", " ("<function>?.(<arguments>)" for
// PageCall::WhenDefined). `function` is the expression that names the function, as
// "window.__ORVANE_INTERNALS__.channelEnd".
std::string page_function_call(std::string_view function,
                               std::initializer_list<std::string_view> arguments,
                               PageCall when = PageCall::Always);

// The bytes as a JSON array of numbers, "[1,2,255]".
std::string bytes_json_array(const Bytes& bytes);

}  // namespace kq::bridge
