/*
 * Turns a page's HTTP request into an InvokeRequest, hands it to the dispatcher and turns the
 * answer back into an HTTP response. In handle_fetch, parse_fetch_head checks the routing headers,
 * the invoke key is compared, the body is measured and read, and a spawned task then routes the
 * call, decodes the body and runs it. Parse failures travel as the string alternative of a
 * variant, and handle_fetch sends that text with status 500. parse_fetch_request does the parsing
 * steps in one go, without a dispatcher.
 */
#include "bridge/fetch_request.hpp"

#include "config/text_encoding.hpp"

#include <boost/json/serialize.hpp>
#include <boost/url/parse.hpp>

#include <array>

#include "bridge/arguments.hpp"
#include "native/media_type.hpp"

namespace kq::bridge {
namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr std::string_view kJson = "application/json";

// Covers the characters after a scheme's first one; url_path checks separately that the first is a
// letter.
bool is_scheme_char(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// The path of a URL, as written: after "<scheme>:" and "//<authority>", up to "?" or "#".
std::string_view url_path(std::string_view url) {
  std::string_view rest = url.substr(0, url.find_first_of("?#"));
  const std::size_t colon = rest.find(':');
  if (colon != std::string_view::npos && colon > 0 &&
      ((rest[0] >= 'a' && rest[0] <= 'z') || (rest[0] >= 'A' && rest[0] <= 'Z'))) {
    bool scheme = true;
    for (std::size_t i = 1; i < colon; ++i) scheme = scheme && is_scheme_char(rest[i]);
    if (scheme) rest.remove_prefix(colon + 1);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  return rest;
}

// A header's value when it is present and a string; otherwise no value and the failure text.
struct HeaderText {
  // Points into the Headers that were searched, so it is valid only while they stay alive and
  // unchanged. Null means that failure holds the text to answer with.
  const std::string* value;
  std::string_view failure;
};
HeaderText string_header(const Headers& headers, std::string_view name, std::string_view missing,
                         std::string_view not_string) {
  const std::string* value = headers.find(name);
  if (!value) return {nullptr, missing};
  if (!is_header_string(*value)) return {nullptr, not_string};
  return {value, {}};
}

// Appends to the headers already there, so it has to run after a response's own headers are
// assigned; assigning them later would discard these two.
void add_cors(HttpResponse& response) {
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");
  response.headers.emplace_back("Access-Control-Expose-Headers", "Orvane-Response");
}

Bytes to_bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// The view borrows the bytes and must not be used after they are moved, cleared or destroyed.
std::string_view as_text(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

constexpr std::string_view kUnreadableBody = "the request body could not be read";

}  // namespace

const std::string* HttpResponse::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (iequals_ascii(n, name)) return &v;
  }
  return nullptr;
}

bool is_header_string(std::string_view value) noexcept {
  for (char c : value) {
    // Bytes from 128 up fail whether char is signed or not: they are negative in one case and
    // above 126 in the other. An empty value passes.
    if (!((c >= 32 && c <= 126) || c == '\t')) return false;
  }
  return true;
}

std::optional<std::uint32_t> parse_decimal_u32(std::string_view text) noexcept {
  // One sign is removed, so "+7" gives 7, while "++7" fails at the second "+" and a lone "+" fails
  // as empty.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit keeps value below 2^32, so the next multiplication by ten cannot
    // overflow 64 bits. For "4294967296" the last step gives 429496729 * 10 + 6, one above the
    // maximum, and the result is empty.
    if (value > 0xFFFF'FFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool is_absolute_url(std::string_view text) {
  const auto url = boost::urls::parse_uri(text);
  if (!url) return false;
  static constexpr std::array<std::string_view, 5> kHostRequired = {"http", "https", "ws", "wss",
                                                                    "ftp"};
  for (std::string_view scheme : kHostRequired) {
    if (iequals_ascii(url->scheme(), scheme)) return !url->encoded_host().empty();
  }
  return true;
}

std::string command_from_url(std::string_view url) {
  std::string_view path = url_path(url);
  if (path.empty()) return {};
  // Needs the check for an empty path above, since removing a character from an empty view is
  // undefined.
  path.remove_prefix(1);
  // Decoding comes before the UTF-8 repair because it can produce invalid bytes itself: "%FF"
  // becomes the byte FF and then U+FFFD. It also comes after the path was cut out, so an encoded
  // "%3F" ends up as "?" in the name and does not start a query.
  return config::to_valid_utf8(config::percent_decode(path));
}

std::optional<std::size_t> RequestBody::size(std::size_t limit) const {
  // A body in memory reports its exact size and ignores limit; callers compare the result with the
  // limit in both cases.
  return count_ ? count_(limit) : std::optional<std::size_t>(bytes_.size());
}

std::optional<Bytes> RequestBody::read() const {
  // A body in memory is copied, so it can be read again.
  return read_ ? read_() : std::optional<Bytes>(bytes_);
}

std::variant<FetchHead, std::string> parse_fetch_head(const HttpRequest& request) {
  FetchHead head;
  InvokeRequest& out = head.request;
  const Headers& headers = request.headers;

  // This step has no failure of its own: an empty name goes on to authorization like any other.
  out.cmd = command_from_url(request.url);

  std::optional<native::MediaType> content_type;
  const std::string* content_type_header = headers.find("Content-Type");
  // A missing header and one that is not a string both fall back to octet-stream; a string that
  // does not parse as a media type is an error.
  if (content_type_header && is_header_string(*content_type_header)) {
    content_type = native::parse_media_type(*content_type_header);
    if (!content_type) return std::string("unknown content type");
  } else {
    content_type = native::MediaType{"application", "octet-stream", {}};
  }

  const HeaderText key =
      string_header(headers, "Orvane-Invoke-Key", "missing Orvane-Invoke-Key header",
                    "Orvane invoke key header value must be a string");
  if (!key.value) return std::string(key.failure);
  out.invoke_key = *key.value;

  const HeaderText origin = string_header(headers, "Origin", "missing Origin header",
                                          "Origin header value must be a string");
  if (!origin.value) return std::string(origin.failure);
  if (!is_absolute_url(*origin.value)) return std::string("Origin header is not a valid URL");
  out.url = *origin.value;

  struct IdHeader {
    std::string_view name, missing, not_string, not_numeric;
    std::uint32_t* target;
  };
  // Each row joins the texts for one header with the field its number goes to. The rows are
  // checked in order, so a bad callback id is reported before anything about the error id.
  const IdHeader ids[] = {
      {"Orvane-Callback", "missing Orvane-Callback header",
       "Orvane callback header value must be a string",
       "Orvane callback header value must be a numeric string", &out.callback},
      {"Orvane-Error", "missing Orvane-Error header", "Orvane error header value must be a string",
       "Orvane error header value must be a numeric string", &out.error},
  };
  for (const IdHeader& id : ids) {
    const HeaderText text = string_header(headers, id.name, id.missing, id.not_string);
    if (!text.value) return std::string(text.failure);
    const std::optional<std::uint32_t> number = parse_decimal_u32(*text.value);
    if (!number) return std::string(id.not_numeric);
    *id.target = *number;
  }

  if (content_type->is_exactly(kOctetStream)) {
    head.body = FetchHead::Body::Binary;
  } else if (content_type->is_exactly(kJson)) {
    head.body = FetchHead::Body::Json;
  } else {
    // A media type that parsed but has no decoder is reported only here, after key, Origin and ids
    // have passed, so their failures take precedence.
    return "content type " + content_type->to_string() + " is not implemented";
  }
  // The request is const, so the headers are copied, and only once every check has passed.
  out.headers = headers;
  return head;
}

std::variant<InvokeBody, std::string> decode_fetch_body(FetchHead::Body kind, Bytes body) {
  if (kind == FetchHead::Body::Binary) return InvokeBody(std::move(body));
  // Empty text is not valid JSON, so it is handled before the parser sees it. An empty binary body
  // has already left above as zero bytes.
  if (body.empty()) return InvokeBody(boost::json::value(boost::json::object()));
  auto parsed = read_json(as_text(body));
  if (auto* failure = std::get_if<std::string>(&parsed)) return std::move(*failure);
  return InvokeBody(std::get<boost::json::value>(std::move(parsed)));
}

std::variant<InvokeRequest, std::string> parse_fetch_request(const HttpRequest& request) {
  auto head = parse_fetch_head(request);
  if (auto* failure = std::get_if<std::string>(&head)) return std::move(*failure);
  FetchHead& h = std::get<FetchHead>(head);
  // The body is read after the head has passed, so a header failure costs no read.
  std::optional<Bytes> bytes = request.body.read();
  if (!bytes) return std::string(kUnreadableBody);
  auto body = decode_fetch_body(h.body, std::move(*bytes));
  if (auto* failure = std::get_if<std::string>(&body)) return std::move(*failure);
  h.request.body = std::get<InvokeBody>(std::move(body));
  return std::move(h.request);
}

HttpResponse options_response() {
  HttpResponse response{200, {{"Access-Control-Allow-Headers", "*"}}, {}};
  add_cors(response);
  return response;
}

HttpResponse method_not_allowed() {
  HttpResponse response{
      405, {{"Content-Type", "text/plain"}}, to_bytes("only POST and OPTIONS are allowed")};
  add_cors(response);
  return response;
}

HttpResponse transport_error(std::string text) {
  HttpResponse response{500, {{"Content-Type", "text/plain"}}, to_bytes(text)};
  add_cors(response);
  return response;
}

HttpResponse invoke_response_to_http(const InvokeResponse& answer) {
  HttpResponse response;
  response.status = 200;
  if (const auto* json = std::get_if<InvokeResponse::Json>(&answer.result)) {
    response.headers = {{"Content-Type", std::string(kJson)}, {"Orvane-Response", "ok"}};
    response.body = to_bytes(json->text);
  } else if (const auto* bytes = std::get_if<Bytes>(&answer.result)) {
    response.headers = {{"Content-Type", std::string(kOctetStream)}, {"Orvane-Response", "ok"}};
    response.body = *bytes;
  } else {
    // A command's error still has status 200 and is told apart by "Orvane-Response: error"; status
    // 500 is left to transport_error, which sets no such header.
    response.headers = {{"Content-Type", std::string(kJson)}, {"Orvane-Response", "error"}};
    response.body =
        to_bytes(boost::json::serialize(std::get<InvokeResponse::Error>(answer.result).value));
  }
  add_cors(response);
  return response;
}

void handle_fetch(HttpRequest request, const FetchContext& context,
                  std::function<void(HttpResponse)> respond) {
  if (request.method == "OPTIONS") return respond(options_response());
  if (request.method != "POST") return respond(method_not_allowed());
  if (!context.webview_exists())
    return respond(transport_error("failed to acquire webview reference"));

  auto parsed = parse_fetch_head(request);
  if (auto* failure = std::get_if<std::string>(&parsed))
    return respond(transport_error(std::move(*failure)));
  FetchHead& head = std::get<FetchHead>(parsed);
  if (!context.dispatcher.admits(head.request.invoke_key)) return;

  const std::optional<std::size_t> size = request.body.size(kMaxPayloadBytes);
  // size stops counting just past the limit, so an oversized body is refused before any of it is
  // copied by read.
  if (size && *size > kMaxPayloadBytes)
    return respond(transport_error(too_large_text("request body")));
  // A body that could not be counted is not read either; both failures end in the same answer
  // below.
  std::optional<Bytes> bytes = size ? request.body.read() : std::nullopt;
  if (!bytes) return respond(transport_error(std::string(kUnreadableBody)));

  // The task may run after this function has returned, so it owns the head, the bytes, the caller
  // and respond. The dispatcher is held by reference and must outlive the task.
  context.spawn([head = std::move(head), body = std::move(*bytes), &dispatcher = context.dispatcher,
                 caller = context.caller, respond = std::move(respond)]() mutable {
    // Routing needs the name, url and caller but not the body, so the decision can steer how the
    // body is decoded.
    RouteDecision decision = dispatcher.route(head.request, caller);
    if (head.body == FetchHead::Body::Json && !body.empty() &&
        std::holds_alternative<std::string>(decision)) {
      // Refused whatever the payload: its syntax is checked, but nothing is built.
      if (auto failure = check_json(as_text(body))) return respond(transport_error(*failure));
      // An empty body makes decode_fetch_body return {} without parsing; run then answers with the
      // refusal and never uses the body.
      body.clear();
    }
    auto decoded = decode_fetch_body(head.body, std::move(body));
    if (auto* failure = std::get_if<std::string>(&decoded))
      return respond(transport_error(std::move(*failure)));
    head.request.body = std::get<InvokeBody>(std::move(decoded));
    // respond is moved into the resolver only after the failure returns above, which still need
    // it.
    dispatcher.run(std::move(decision), std::move(head.request),
                   Resolver([respond = std::move(respond)](InvokeResponse answer) {
                     respond(invoke_response_to_http(answer));
                   }),
                   caller);
  });
}

}  // namespace kq::bridge
