// The fetch transport, host side: a page POSTs to "ipc://localhost/<command>" with the routing
// data in headers and the payload as body; the host answers with an HTTP response. Independent of
// any web view toolkit: the native layer converts its scheme requests to HttpRequest and sends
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

#include "bridge/invocation.hpp"

namespace kq::bridge {

struct HttpRequest {
  std::string method;
  std::string url;
  Headers headers;
  Bytes body;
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

// Parses a POST into an invocation request, checking in this order: command name, content type,
// invoke key, Origin, callback id, error id, body. The first failure gives its text (the body of
// a 500 answer). The request's url is the Origin header's value.
std::variant<InvokeRequest, std::string> parse_fetch_request(const HttpRequest& request);
// The same, moving the headers and the body into the result.
std::variant<InvokeRequest, std::string> parse_fetch_request(HttpRequest&& request);

// Every response carries Access-Control-Allow-Origin "*" and Access-Control-Expose-Headers
// "Orvane-Response".
HttpResponse options_response();                 // 200, empty, Allow-Headers "*"
HttpResponse method_not_allowed();               // 405, text/plain
HttpResponse transport_error(std::string text);  // 500, text/plain, no Orvane-Response
HttpResponse invoke_response_to_http(const InvokeResponse& response);  // 200, Orvane-Response

// Handles one request of the `ipc` scheme and answers it exactly once through `respond`, except
// when the dispatcher drops the request (a stale invoke key): OPTIONS, a method other than POST,
// a web view that no longer exists (`webview_exists` false), a malformed request, or else the
// request handed to `dispatch` with a resolver that answers through `respond`.
void handle_fetch(HttpRequest request, const std::function<bool()>& webview_exists,
                  const std::function<void(InvokeRequest, Resolver)>& dispatch,
                  std::function<void(HttpResponse)> respond);

}  // namespace kq::bridge
