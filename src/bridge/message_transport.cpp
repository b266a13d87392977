#include "bridge/message_transport.hpp"

#include <boost/json/object.hpp>

#include "base/failure.hpp"
#include "base/http.hpp"
#include "bridge/arguments.hpp"
#include "bridge/callback_script.hpp"
#include "bridge/fetch_transport.hpp"

namespace kq::bridge {
namespace json = boost::json;

namespace {

json::value& required_member(json::object& object, std::string_view name) {
  json::value* v = object.if_contains(name);
  if (!v) throw Failure("missing field `" + std::string(name) + "`");
  return *v;
}

template <class T>
T decode_member(const json::value& v, std::string_view name) {
  try {
    return ArgType<T>::decode(v);
  } catch (const ArgReason& reason) {
    throw Failure(std::string(name) + ": " + reason.what());
  }
}

// The headers of the options object; `customProtocolIpcBlocked` is only checked for its type.
Headers option_headers(const json::value& options_value) {
  Headers headers;
  if (options_value.is_null()) return headers;
  const json::object options = decode_member<json::object>(options_value, "options");

  if (const json::value* blocked = options.if_contains("customProtocolIpcBlocked");
      blocked && !blocked->is_null()) {
    decode_member<bool>(*blocked, "options.customProtocolIpcBlocked");
  }

  const json::value* members = options.if_contains("headers");
  if (!members || members->is_null()) return headers;
  for (const auto& [key, value] : decode_member<json::object>(*members, "options.headers")) {
    const std::string name(key);
    const std::string text = decode_member<std::string>(value, "options.headers." + name);
    if (!http::is_token(name)) {
      throw Failure("invalid header `" + name + "` `" + text + "`: not a valid header name");
    }
    if (!http::is_valid_header_value(text)) {
      throw Failure("invalid header `" + name + "` `" + text + "`: not a valid header value");
    }
    headers.add(name, text);
  }
  return headers;
}

}  // namespace

namespace {

// A frame's address is the same from call to call: the last one found absolute is remembered, as
// reading it again took a tenth of the host's part of a small call.
bool frame_url_is_absolute(std::string_view url) {
  thread_local std::string last;
  if (!last.empty() && url == last) return true;
  if (!is_absolute_url(url)) return false;
  last.assign(url);
  return true;
}

// The request a parsed message makes; throws the failure text.
InvokeRequest request_from(json::value message, std::string_view frame_url) {
  json::object* object = message.if_object();
  if (!object) throw Failure(invalid_type(message, "a map").what());

  InvokeRequest out;
  out.cmd = decode_member<std::string>(required_member(*object, "cmd"), "cmd");
  out.callback = decode_member<std::uint32_t>(required_member(*object, "callback"), "callback");
  out.error = decode_member<std::uint32_t>(required_member(*object, "error"), "error");
  out.body = std::move(required_member(*object, "payload"));
  if (const json::value* options = object->if_contains("options"))
    out.headers = option_headers(*options);
  out.invoke_key = decode_member<std::string>(required_member(*object, "__ORVANE_INVOKE_KEY__"),
                                              "__ORVANE_INVOKE_KEY__");

  if (frame_url.empty() || !frame_url_is_absolute(frame_url))
    throw Failure("the message does not come from a frame with a valid URL");
  out.url = frame_url;
  return out;
}

// Messages up to this size are built whole at once; a larger one has only its routing members
// built until its call is authorized.
constexpr std::size_t kBuiltWhole = 64 * 1024;

}  // namespace

InvokeRequest parse_posted_message(std::string_view text, std::string_view frame_url) {
  return request_from(read_json(text), frame_url);
}

std::optional<PostedCall> take_posted_message(std::string_view text, std::string_view frame_url,
                                              const Dispatcher& dispatcher,
                                              const CallerWebview& caller) {
  if (text.size() > kMaxPayloadBytes) throw Failure(too_large_text("message"));
  const bool whole = text.size() <= kBuiltWhole;
  // A large message: the routing members, the payload read as null (it must be there) and every
  // other member only checked.
  InvokeRequest request =
      whole
          ? parse_posted_message(text, frame_url)
          : request_from(read_json_selecting(
                             text, {"cmd", "callback", "error", "options", "__ORVANE_INVOKE_KEY__"},
                             {"payload"}),
                         frame_url);
  if (!dispatcher.admits(request.invoke_key)) return std::nullopt;
  RouteDecision decision = dispatcher.route(request, caller);
  if (std::holds_alternative<std::string>(decision)) {
    // Refused whatever the payload says.
    request.body = boost::json::value();
  } else if (!whole) {
    // A payload of image data has it packed, as on the fetch transport.
    json::value payload =
        read_json_selecting(text, {"payload"}, {}, Dispatcher::takes_image_data(decision));
    request.body = std::move(payload.as_object()["payload"]);
  }
  return PostedCall{std::move(request), std::move(decision)};
}

void receive_posted_message(PostedMessage posted, std::shared_ptr<WebviewPort> webview,
                            const Dispatcher& dispatcher) {
  // The document that posted it, which alone hears back (page_document.hpp).
  PageDocument document{webview->committed_documents(), cached_page_origin(posted.url)};
  // A small message is taken in here, on the main thread; a larger one in a task.
  const bool small = posted.text.size() <= kAnsweredAtOnceBytes;
  auto take = [webview = std::move(webview), posted = std::move(posted),
               document = std::move(document), &dispatcher]() mutable {
    CallerWebview caller{webview->window_label(), webview->label(), document.commit};
    std::optional<PostedCall> call;
    try {
      call = take_posted_message(posted.text, posted.url, dispatcher, caller);
    } catch (const Failure& failure) {
      webview->evaluate_in(document, console_error_script(failure.what()));
      return;
    }
    if (!call) return;
    const std::uint32_t callback = call->request.callback;
    const std::uint32_t error = call->request.error;
    std::weak_ptr<WebviewPort> weak = webview;
    Resolver resolver(
        [weak, callback, error, document = std::move(document)](InvokeResponse response) {
          const auto w = weak.lock();
          if (!w) return;
          CallbackAnswer answer = message_transport_answer(response, callback, error);
          if (answer.through_function()) {
            w->run_callback(document, answer.id, std::move(answer.json));
          } else {
            w->evaluate_in(document, answer.script());
          }
        });
    dispatcher.run(std::move(call->decision), std::move(call->request), std::move(resolver),
                   std::move(caller));
  };
  if (small) return take();
  dispatcher.spawn(std::move(take));
}

std::string console_error_script(std::string_view message) {
  return "console.error(" + json_string_literal(message) + ")";
}

}  // namespace kq::bridge
