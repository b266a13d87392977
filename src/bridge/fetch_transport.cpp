#include "bridge/fetch_transport.hpp"

#include <boost/json/serialize.hpp>
#include <boost/url/grammar/alnum_chars.hpp>
#include <boost/url/grammar/alpha_chars.hpp>
#include <boost/url/grammar/charset.hpp>
#include <boost/url/grammar/lut_chars.hpp>
#include <boost/url/parse.hpp>

#include "base/failure.hpp"
#include "base/text_encoding.hpp"
#include "base/url_scheme.hpp"
#include "bridge/arguments.hpp"
#include "bridge/incoming_call.hpp"

namespace kq::bridge {
namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr std::string_view kJson = "application/json";

// The characters of a scheme after its first letter (RFC 3986).
constexpr boost::urls::grammar::lut_chars kSchemeChars =
    boost::urls::grammar::lut_chars(boost::urls::grammar::alnum_chars) + "+-.";

// The path of a URL, as written: after "<scheme>:" and "//<authority>", up to "?" or "#". Found by
// hand rather than by Boost.URL's parser, which rejects the whole reference for one malformed
// percent-encoding: such a path still names its command ("%zz" read as it is).
std::string_view url_path(std::string_view url) {
  std::string_view rest = url.substr(0, url.find_first_of("?#"));
  const std::size_t colon = rest.find(':');
  if (colon != std::string_view::npos && colon > 0 && boost::urls::grammar::alpha_chars(rest[0]) &&
      boost::urls::grammar::find_if_not(rest.data() + 1, rest.data() + colon, kSchemeChars) ==
          rest.data() + colon) {
    rest.remove_prefix(colon + 1);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  return rest;
}

// A header's value when it is present and a string; otherwise the failure text is thrown.
std::string string_header(const http::RequestHeaders& headers, std::string_view name,
                          std::string_view missing, std::string_view not_string) {
  std::optional<std::string> value = headers.find(name);
  if (!value) throw Failure(std::string(missing));
  if (!http::is_header_string(*value)) throw Failure(std::string(not_string));
  return std::move(*value);
}

// A response with the given headers followed by the two every response carries. The fields are
// placed into one vector of their final size: built from a list and grown by two, the headers of
// an answer cost two allocations and a copy of every field more.
http::Response with_cors(int status,
                         std::initializer_list<std::pair<std::string_view, std::string_view>> own,
                         Bytes body) {
  std::vector<http::Headers::Field> fields;
  fields.reserve(own.size() + 2);
  for (const auto& [name, value] : own) fields.emplace_back(name, value);
  fields.emplace_back("Access-Control-Allow-Origin", "*");
  fields.emplace_back("Access-Control-Expose-Headers", "Orvane-Response");
  return {status, http::Headers(std::move(fields)), std::move(body)};
}

using http::as_text;
using http::to_bytes;

constexpr std::string_view kUnreadableBody = "the request body could not be read";

}  // namespace

bool is_absolute_url(std::string_view text) {
  const auto url = boost::urls::parse_uri(text);
  if (!url) return false;
  // The special schemes with a default port are exactly those whose URLs always have a host.
  if (default_port(url->scheme()).empty()) return true;
  return !url->encoded_host().empty();
}

bool is_absolute_url_remembered(std::string_view text) {
  thread_local std::string last;
  if (!last.empty() && text == last) return true;
  if (!is_absolute_url(text)) return false;
  last.assign(text);
  return true;
}

std::string command_from_url(std::string_view url) {
  std::string_view path = url_path(url);
  if (path.empty()) return {};
  path.remove_prefix(1);
  // Percent-decoding can yield bytes that are not UTF-8, so the repair has to follow it: a path of
  // "/a%FFb" gives "a", U+FFFD and "b".
  return to_valid_utf8(percent_decode(path));
}

FetchHead parse_fetch_head(const http::Request& request) {
  FetchHead head;
  InvokeRequest& out = head.request;
  const http::RequestHeaders& headers = request.headers;

  out.cmd = command_from_url(request.url);

  std::optional<http::MediaType> content_type;
  const std::optional<std::string> content_type_header = headers.find("Content-Type");
  if (content_type_header &&
      (*content_type_header == kJson || *content_type_header == kOctetStream)) {
    // The two types the bridge's script sends, as it writes them: read without the parser.
    const std::size_t slash = content_type_header->find('/');
    content_type = http::MediaType{
        content_type_header->substr(0, slash), content_type_header->substr(slash + 1), {}};
  } else if (content_type_header && http::is_header_string(*content_type_header)) {
    content_type = http::parse_media_type(*content_type_header);
    if (!content_type) throw Failure("unknown content type");
  } else {
    content_type = http::MediaType{"application", "octet-stream", {}};
  }

  out.invoke_key = string_header(headers, "Orvane-Invoke-Key", "missing Orvane-Invoke-Key header",
                                 "Orvane invoke key header value must be a string");

  std::string origin = string_header(headers, "Origin", "missing Origin header",
                                     "Origin header value must be a string");
  if (!is_absolute_url_remembered(origin)) throw Failure("Origin header is not a valid URL");
  out.url = std::move(origin);

  struct IdHeader {
    std::string_view name, missing, not_string, not_numeric;
    std::uint32_t* target;
  };
  const IdHeader ids[] = {
      {"Orvane-Callback", "missing Orvane-Callback header",
       "Orvane callback header value must be a string",
       "Orvane callback header value must be a numeric string", &out.callback},
      {"Orvane-Error", "missing Orvane-Error header", "Orvane error header value must be a string",
       "Orvane error header value must be a numeric string", &out.error},
  };
  for (const IdHeader& id : ids) {
    const std::string text = string_header(headers, id.name, id.missing, id.not_string);
    const std::optional<std::uint32_t> number = http::parse_decimal_u32(text);
    if (!number) throw Failure(std::string(id.not_numeric));
    *id.target = *number;
  }

  if (content_type->is_exactly(kOctetStream)) {
    head.body = FetchHead::Body::Binary;
  } else if (content_type->is_exactly(kJson)) {
    head.body = FetchHead::Body::Json;
  } else {
    throw Failure("content type " + content_type->to_string() + " is not implemented");
  }
  return head;
}

InvokeBody decode_fetch_body(FetchHead::Body kind, Bytes body, bool image_data) {
  if (kind == FetchHead::Body::Binary) return InvokeBody(std::move(body));
  // Handled before parsing because empty text is not JSON; a call without arguments then gets an
  // empty object, whatever image_data says.
  if (body.empty()) return InvokeBody(boost::json::value(boost::json::object()));
  // Packing is chosen by the routed command, which is why the route has to be known before a body
  // is decoded.
  return InvokeBody(image_data ? read_json_packing(as_text(body)) : read_json(as_text(body)));
}

http::Response options_response() {
  return with_cors(200, {{"Access-Control-Allow-Headers", "*"}}, {});
}

http::Response method_not_allowed() {
  return with_cors(405, {{"Content-Type", "text/plain"}},
                   to_bytes("only POST and OPTIONS are allowed"));
}

http::Response transport_error(std::string_view text) {
  return with_cors(500, {{"Content-Type", "text/plain"}}, to_bytes(text));
}

namespace {

http::Response binary_answer(Bytes bytes) {
  return with_cors(200, {{"Content-Type", kOctetStream}, {"Orvane-Response", "ok"}},
                   std::move(bytes));
}

// A JSON result or an error.
http::Response text_answer(const InvokeResponse& answer) {
  if (const auto* json = std::get_if<InvokeResponse::Json>(&answer.result))
    return with_cors(200, {{"Content-Type", kJson}, {"Orvane-Response", "ok"}},
                     to_bytes(json->text));
  return with_cors(
      200, {{"Content-Type", kJson}, {"Orvane-Response", "error"}},
      to_bytes(boost::json::serialize(std::get<InvokeResponse::Error>(answer.result).value)));
}

}  // namespace

http::Response invoke_response_to_http(const InvokeResponse& answer) {
  if (const auto* bytes = std::get_if<Bytes>(&answer.result)) return binary_answer(*bytes);
  return text_answer(answer);
}

http::Response invoke_response_to_http(InvokeResponse&& answer) {
  if (auto* bytes = std::get_if<Bytes>(&answer.result)) return binary_answer(std::move(*bytes));
  return text_answer(answer);
}

namespace {

// A POST with its routing headers checked, as the dispatcher takes it in: the body is counted,
// then read with all the headers on the main thread, and built where the dispatcher says.
class FetchCall final : public IncomingCall {
 public:
  FetchCall(FetchHead head, http::Request source, std::function<void(http::Response)> respond)
      : kind_(head.body), source_(std::move(source)), respond_(std::move(respond)) {
    request = std::move(head.request);
  }

  std::string_view payload_name() const override { return "request body"; }

  std::size_t payload_bytes(std::size_t limit) override {
    const std::optional<std::size_t> size = source_.body.size(limit);
    if (!size) throw Failure(std::string(kUnreadableBody));
    return *size;
  }

  void take_in() override {
    // Nothing of the web view's request goes further than this, on the main thread.
    const http::Request source = std::exchange(source_, {});
    std::optional<Bytes> bytes = source.body.read();
    if (!bytes) throw Failure(std::string(kUnreadableBody));
    body_ = std::move(*bytes);
    // All of them only now, for a call with the key: the command may read any of them.
    request.headers = source.headers.read();
  }

  InvokeBody build_payload(PayloadUse use) override {
    if (use.refused && kind_ == FetchHead::Body::Json && !body_.empty()) {
      // Refused whatever the payload: its syntax is checked, but nothing is built.
      check_json(as_text(body_));
      body_.clear();
    }
    return decode_fetch_body(kind_, std::move(body_), use.image_data);
  }

  void fail(std::string_view text) override { respond_(transport_error(text)); }
  void answer(InvokeResponse response) override {
    respond_(invoke_response_to_http(std::move(response)));
  }

 private:
  FetchHead::Body kind_;
  http::Request source_;
  Bytes body_;
  std::function<void(http::Response)> respond_;
};

}  // namespace

void handle_fetch(http::Request request, const FetchContext& context,
                  std::function<void(http::Response)> respond) {
  if (request.method == "OPTIONS") return respond(options_response());
  if (request.method != "POST") return respond(method_not_allowed());
  if (!context.webview_exists())
    return respond(transport_error("failed to acquire webview reference"));

  FetchHead head;
  try {
    head = parse_fetch_head(request);
  } catch (const Failure& failure) {
    return respond(transport_error(failure.what()));
  }
  context.dispatcher.take(
      std::make_shared<FetchCall>(std::move(head), std::move(request), std::move(respond)),
      context.caller);
}

}  // namespace kq::bridge
