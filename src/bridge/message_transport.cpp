#include "bridge/message_transport.hpp"

#include <boost/json/object.hpp>

#include "base/failure.hpp"
#include "base/http.hpp"
#include "base/payload_limits.hpp"
#include "bridge/arguments.hpp"
#include "bridge/callback_script.hpp"
#include "bridge/fetch_transport.hpp"
#include "bridge/incoming_call.hpp"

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

  if (frame_url.empty() || !is_absolute_url_remembered(frame_url))
    throw Failure("the message does not come from a frame with a valid URL");
  out.url = frame_url;
  return out;
}

// A posted message as the dispatcher takes it in: its routing members built, all of it when it is
// no longer than kBuiltWhole. A larger one has its payload and any other member only checked, the
// payload read as null (it must be there), until the call is authorized.
class MessageCall : public IncomingCall {
 public:
  // Throws Failure as take_posted_message says. `storage` holds `text`.
  MessageCall(std::string_view text, std::string_view frame_url,
              std::shared_ptr<const void> storage = {})
      : text_(text), storage_(std::move(storage)) {
    if (text.size() > kMaxPayloadBytes) throw Failure(too_large_text(payload_name()));
    whole_ = text.size() <= kBuiltWhole;
    request = whole_
                  ? request_from(read_json(text), frame_url)
                  : request_from(
                        read_json_selecting(
                            text, {"cmd", "callback", "error", "options", "__ORVANE_INVOKE_KEY__"},
                            {"payload"}),
                        frame_url);
    payload_ = std::move(request.body);
    request.body = json::value();
  }

  std::string_view payload_name() const override { return "message"; }
  // The text's size: the transport refused a longer text before reading any of it.
  std::size_t payload_bytes(std::size_t /*limit*/) override { return text_.size(); }

  InvokeBody build_payload(PayloadUse use) override {
    // Refused whatever the payload says.
    if (use.refused) return json::value();
    if (whole_) return std::move(payload_);
    // A payload of image data has it packed, as on the fetch transport.
    json::value payload = read_json_selecting(text_, {"payload"}, {}, use.image_data);
    return std::move(payload.as_object()["payload"]);
  }

 private:
  std::string_view text_;
  std::shared_ptr<const void> storage_;
  bool whole_ = true;
  InvokeBody payload_;
};

// A message taken in without being run: its failures are thrown.
class TakenMessage final : public MessageCall {
 public:
  using MessageCall::MessageCall;
  void fail(std::string_view text) override { throw Failure(std::string(text)); }
  void answer(InvokeResponse /*response*/) override {}
};

// A message the relay posted from a web view's main frame: failures are console errors and the
// answer runs the page's callback, both in the document that posted it, if the web view is still
// there.
class PageMessage final : public MessageCall {
 public:
  // `document` is moved from only once the message is read: a message that fails keeps it for its
  // console error.
  PageMessage(const PostedMessage& posted, std::weak_ptr<WebviewPort> webview,
              PageDocument&& document)
      : MessageCall(posted.text, posted.url, posted.storage),
        webview_(std::move(webview)),
        document_(std::move(document)),
        callback_(request.callback),
        error_(request.error) {}

  void fail(std::string_view text) override {
    if (const auto webview = webview_.lock())
      webview->evaluate_in(document_, console_error_script(text));
  }

  void answer(InvokeResponse response) override {
    const auto webview = webview_.lock();
    if (!webview) return;
    CallbackAnswer answer = message_transport_answer(response, callback_, error_);
    if (answer.through_function()) {
      webview->run_callback(document_, answer.id, std::move(answer.json));
    } else {
      webview->answer_in(document_, answer.script_for(document_.origin));
    }
  }

 private:
  std::weak_ptr<WebviewPort> webview_;
  PageDocument document_;
  std::uint32_t callback_;
  std::uint32_t error_;
};

}  // namespace

InvokeRequest parse_posted_message(std::string_view text, std::string_view frame_url) {
  return request_from(read_json(text), frame_url);
}

std::optional<PostedCall> take_posted_message(std::string_view text, std::string_view frame_url,
                                              const Dispatcher& dispatcher, const Caller& caller) {
  TakenMessage call(text, frame_url);
  std::optional<Dispatcher::Admitted> admitted = dispatcher.admit(call, caller);
  if (!admitted) return std::nullopt;
  call.request.body = call.build_payload(Dispatcher::payload_use(admitted->decision));
  return PostedCall{std::move(call.request), std::move(admitted->decision)};
}

void receive_posted_message(PostedMessage posted, std::shared_ptr<WebviewPort> webview,
                            const Dispatcher& dispatcher) {
  // The document that posted it, which alone hears back (page_document.hpp).
  PageDocument document{webview->committed_documents(), cached_page_origin(posted.url)};
  // A small message is read here, on the main thread; a larger one in a task, where the
  // dispatcher then builds its payload.
  const bool small = posted.text.size() <= kAnsweredAtOnceBytes;
  auto take = [webview = std::move(webview), posted = std::move(posted),
               document = std::move(document), &dispatcher]() mutable {
    Caller caller{webview->window_label(), webview->label(), document.commit};
    std::shared_ptr<PageMessage> call;
    try {
      call = std::make_shared<PageMessage>(posted, webview, std::move(document));
    } catch (const Failure& failure) {
      webview->evaluate_in(document, console_error_script(failure.what()));
      return;
    }
    dispatcher.take(std::move(call), std::move(caller));
  };
  if (small) return take();
  dispatcher.spawn(std::move(take));
}

std::string console_error_script(std::string_view message) {
  return "console.error(" + json_string_literal(message) + ")";
}

}  // namespace kq::bridge
