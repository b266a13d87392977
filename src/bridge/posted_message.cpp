/*
 * Turns the JSON text a page posts into an InvokeRequest, or into the text of a failure.
 * take_posted_message is the intake: it bounds the size and, for a large text, first decodes an
 * envelope without the payload so that bad members and a key the dispatcher does not admit end the
 * work early. Both that pass and the full parse go through request_from, where the helpers'
 * MessageError exceptions are caught and become plain text. No state is kept between calls.
 */
#include "bridge/posted_message.hpp"

#include <boost/json/object.hpp>

#include "bridge/arguments.hpp"
#include "bridge/fetch_request.hpp"
#include "native/media_type.hpp"

namespace kq::bridge {
namespace json = boost::json;

namespace {

// A member of the message that is missing or of the wrong type.
struct MessageError {
  std::string text;
};

// Returns a reference into the object so that request_from can move the payload out of it. A
// member that is present but null counts as found.
json::value& required_member(json::object& object, std::string_view name) {
  json::value* v = object.if_contains(name);
  if (!v) throw MessageError{"missing field `" + std::string(name) + "`"};
  return *v;
}

// Puts the member's path in front of the decoder's reason, so a bad value of header X-A is
// reported as "options.headers.X-A: <reason>".
template <class T>
T decode_member(const json::value& v, std::string_view name) {
  try {
    return ArgType<T>::decode(v);
  } catch (const ArgReason& reason) {
    throw MessageError{std::string(name) + ": " + reason.what()};
  }
}

// The headers of the options object; `customProtocolIpcBlocked` is only checked for its type.
Headers option_headers(const json::value& options_value) {
  Headers headers;
  if (options_value.is_null()) return headers;
  const json::object options = decode_member<json::object>(options_value, "options");

  if (const json::value* blocked = options.if_contains("customProtocolIpcBlocked");
      blocked && !blocked->is_null()) {
    // The decoded value is dropped; the call is made for the error it throws on a wrong type.
    decode_member<bool>(*blocked, "options.customProtocolIpcBlocked");
  }

  const json::value* members = options.if_contains("headers");
  if (!members || members->is_null()) return headers;
  // Headers are checked one by one, and the first bad one fails the whole message, so a partly
  // filled list is never returned.
  for (const auto& [key, value] : decode_member<json::object>(*members, "options.headers")) {
    const std::string name(key);
    const std::string text = decode_member<std::string>(value, "options.headers." + name);
    if (!is_valid_header_name(name)) {
      throw MessageError{"invalid header `" + name + "` `" + text + "`: not a valid header name"};
    }
    if (!is_valid_header_value(text)) {
      throw MessageError{"invalid header `" + name + "` `" + text + "`: not a valid header value"};
    }
    headers.add(name, text);
  }
  return headers;
}

}  // namespace

bool is_valid_header_name(std::string_view name) noexcept {
  return native::is_token(name);
}

bool is_valid_header_value(std::string_view value) noexcept {
  for (char ch : value) {
    // Where char is signed, byte 0xC3 would be -61 and fail the test below 32; the cast makes it
    // 195, which passes.
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 32 && c != '\t') || c == 127) return false;
  }
  return true;
}

namespace {

// The request a parsed message makes, or the failure text.
std::variant<InvokeRequest, std::string> request_from(json::value message,
                                                      std::string_view frame_url) {
  // The order of the reads decides which error is reported when several members are bad. The frame
  // URL comes last, so a malformed message is reported as such whatever frame sent it.
  try {
    json::object* object = message.if_object();
    if (!object) throw MessageError{invalid_type(message, "a map").what()};

    InvokeRequest out;
    out.cmd = decode_member<std::string>(required_member(*object, "cmd"), "cmd");
    out.callback = decode_member<std::uint32_t>(required_member(*object, "callback"), "callback");
    out.error = decode_member<std::uint32_t>(required_member(*object, "error"), "error");
    // Moved, not copied, since the payload can be large and `message` is owned here. The member is
    // required in the envelope pass too.
    out.body = std::move(required_member(*object, "payload"));
    if (const json::value* options = object->if_contains("options"))
      out.headers = option_headers(*options);
    out.invoke_key = decode_member<std::string>(required_member(*object, "__ORVANE_INVOKE_KEY__"),
                                                "__ORVANE_INVOKE_KEY__");

    if (frame_url.empty() || !is_absolute_url(frame_url))
      return std::string("the message does not come from a frame with a valid URL");
    out.url = frame_url;
    return out;
  } catch (const MessageError& error) {
    return error.text;
  }
}

// Messages up to this size are built whole at once; a larger one has its other members checked
// before its payload is built.
constexpr std::size_t kBuiltWhole = 64 * 1024;

}  // namespace

std::variant<InvokeRequest, std::string> parse_posted_message(std::string_view text,
                                                              std::string_view frame_url) {
  auto parsed = read_json(text);
  if (auto* failure = std::get_if<std::string>(&parsed)) return std::move(*failure);
  return request_from(std::get<json::value>(std::move(parsed)), frame_url);
}

std::optional<std::variant<InvokeRequest, std::string>> take_posted_message(
    std::string_view text, std::string_view frame_url, const Dispatcher& dispatcher) {
  using Taken = std::variant<InvokeRequest, std::string>;
  if (text.size() > kMaxPayloadBytes) return Taken(too_large_text("message"));
  if (text.size() > kBuiltWhole) {
    // Everything but the payload, whose syntax is checked without building it.
    auto envelope = read_json_skipping(text, "payload");
    if (auto* failure = std::get_if<std::string>(&envelope)) return Taken(std::move(*failure));
    auto checked = request_from(std::get<json::value>(std::move(envelope)), frame_url);
    if (auto* failure = std::get_if<std::string>(&checked)) return Taken(std::move(*failure));
    // The envelope request serves for the checks alone and is then discarded. A text of 65536
    // bytes or less skips this block, so its key is just carried along in the request.
    if (!dispatcher.admits(std::get<InvokeRequest>(checked).invoke_key)) return std::nullopt;
  }
  return parse_posted_message(text, frame_url);
}

std::string console_error_script(std::string_view message) {
  // The literal's quoting keeps quotes and line breaks in the message from ending the script's
  // string.
  return "console.error(" + json_string_literal(message) + ")";
}

}  // namespace kq::bridge
