// The fetch transport, host side: a page POSTs to "ipc://localhost/<command>" with the routing
// data in headers and the payload as body; the host answers with an HTTP response. Independent of
// any web view toolkit: the native layer hands its scheme requests over as HttpRequest and sends
// back the HttpResponse.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/dispatcher.hpp"
#include "bridge/invocation.hpp"

namespace kq::bridge {

// The body of a request, read only once the request gets that far.
class RequestBody {
 public:
  // Counts the body's bytes without copying them, no further than `limit` + 1.
  using Counter = std::function<std::optional<std::size_t>(std::size_t limit)>;
  using Reader = std::function<std::optional<Bytes>()>;

  RequestBody() = default;  // no body
  // NOLINTNEXTLINE(google-explicit-constructor): a body already in memory
  RequestBody(Bytes bytes) : bytes_(std::move(bytes)) {}
  RequestBody(Counter count, Reader read) : count_(std::move(count)), read_(std::move(read)) {}

  // The size, or more than `limit` for a longer body; nothing when the body cannot be read.
  std::optional<std::size_t> size(std::size_t limit) const;
  // The bytes; nothing when the body cannot be read.
  std::optional<Bytes> read() const;

 private:
  Bytes bytes_;
  Counter count_;
  Reader read_;
};

struct HttpRequest {
  std::string method;
  std::string url;
  Headers headers;
  RequestBody body;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  Bytes body;

  // The first value of the header (name compared without regard to ASCII case).
  const std::string* header(std::string_view name) const;
};

// Whether a header value counts as a string: every byte printable ASCII (32 to 126) or tab.
bool is_header_string(std::string_view value) noexcept;

// An unsigned 32-bit decimal number: one optional leading "+", then one or more digits (leading
// zeros allowed), at most 4294967295. Nothing otherwise.
std::optional<std::uint32_t> parse_decimal_u32(std::string_view text) noexcept;

// Whether `text` is an absolute URL that can name a caller: RFC 3986 absolute URI syntax, and a
// non-empty host for the schemes whose URLs always have one (http, https, ws, wss, ftp). The
// opaque origin "null" is not.
bool is_absolute_url(std::string_view text);

// The command name carried by a request URL: the path without query or fragment, its first
// character removed, percent-decoded ("%" not followed by two hex digits stays as it is), and
// byte sequences that are not UTF-8 replaced by U+FFFD. An empty path gives "".
std::string command_from_url(std::string_view url);

// A POST whose routing headers are read and checked, with its body still unread.
struct FetchHead {
  enum class Body { Binary, Json };
  InvokeRequest request;  // everything but the body
  Body body = Body::Binary;
};

// Checks a POST in the transport's order as far as it needs no body: command name, content type,
// invoke key, Origin, callback id, error id, and whether the content type is one the body can
// have. The first failure gives its text (the body of a 500 answer). The request's url is the
// Origin header's value.
std::variant<FetchHead, std::string> parse_fetch_head(const HttpRequest& request);
// The last check, on the body: bytes as they are; JSON parsed, an empty body being {}.
std::variant<InvokeBody, std::string> decode_fetch_body(FetchHead::Body kind, Bytes body);
// Both, the body read whole: the complete parse of one request.
std::variant<InvokeRequest, std::string> parse_fetch_request(const HttpRequest& request);

// Every response carries Access-Control-Allow-Origin "*" and Access-Control-Expose-Headers
// "Orvane-Response".
HttpResponse options_response();                 // 200, empty, Allow-Headers "*"
HttpResponse method_not_allowed();               // 405, text/plain
HttpResponse transport_error(std::string text);  // 500, text/plain, no Orvane-Response
HttpResponse invoke_response_to_http(const InvokeResponse& response);  // 200, Orvane-Response

// Where handle_fetch hands what it takes in.
struct FetchContext {
  std::function<bool()> webview_exists;
  const Dispatcher& dispatcher;
  CallerWebview caller;
  Spawn spawn;  // the task runtime
};

// Handles one request of the `ipc` scheme on the thread that receives it (the main thread), which
// does only what needs no body: OPTIONS, another method, a web view that is gone and malformed
// routing headers are answered; a request with another invoke key is dropped, its body unread
// and `respond` never called. The body is then counted and read, no longer than
// kMaxPayloadBytes, and one task given to `spawn` does the rest: the body's JSON, authorization
// and the family, whose answer goes to `respond`. A JSON body of a call that authorization
// refuses only has its syntax checked, so that its errors still come before the refusal.
void handle_fetch(HttpRequest request, const FetchContext& context,
                  std::function<void(HttpResponse)> respond);

}  // namespace kq::bridge
