// The message transport, host side: a page posts one JSON text to the `ipc` script-message handler
// when its fetch transport failed; the host answers by evaluating script in the page.
//
// The text is an object with the members
//
//   cmd                     string                        required
//   callback, error         number, unsigned 32-bit       required
//   payload                 any JSON                      required
//   options                 object                        optional (null counts as absent)
//   __ORVANE_INVOKE_KEY__   string                        required
//
// and options has `headers` (an object of header names to string values; absent or null: none)
// and `customProtocolIpcBlocked` (a boolean; absent or null: false). Other members are ignored, at
// both levels: the page passes the caller's options object through as given.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/dispatcher.hpp"
#include "bridge/invocation.hpp"

namespace kq::bridge {

// Parses a posted message sent by a frame at `frame_url`; the request's url is that frame URL.
// On failure, the text to show in the page's console. A frame URL that is empty or not an absolute
// URL fails as well, so such a message is never dispatched.
//
// Failure texts: the JSON reader's message for text that is not JSON; "invalid type: <found>,
// expected a map" for JSON that is not an object; "missing field `<name>`"; "invalid type: ..." or
// "invalid value: ..." (as for command arguments) for a member of the wrong type, prefixed by
// "<member>: "; "invalid header `<name>` `<value>`: <why>" for a header that is not a valid HTTP
// header; "the message does not come from a frame with a valid URL".
std::variant<InvokeRequest, std::string> parse_posted_message(std::string_view text,
                                                              std::string_view frame_url);

// The message transport's intake, off the main thread: the request to hand to the dispatcher, or
// the text of a console error for the page. A text longer than kMaxPayloadBytes fails with
// too_large_text; others fail as parse_posted_message says. A text too large to build lightly has
// its other members checked and its invoke key admitted by `dispatcher` before its payload is
// built: nothing when the key is not the process's.
std::optional<std::variant<InvokeRequest, std::string>> take_posted_message(
    std::string_view text, std::string_view frame_url, const Dispatcher& dispatcher);

// "console.error(<message as a JSON string literal>)".
std::string console_error_script(std::string_view message);

// Whether `name` is a valid HTTP header name (a token) and `value` a valid header value (no
// control characters other than tab, no DEL; bytes from 0x80 allowed).
bool is_valid_header_name(std::string_view name) noexcept;
bool is_valid_header_value(std::string_view value) noexcept;

}  // namespace kq::bridge
