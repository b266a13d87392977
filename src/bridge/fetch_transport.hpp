// The fetch transport, the first stage of a call that comes by the `ipc` scheme: a page POSTs to
// "ipc://localhost/<command>" with the routing data in headers and the payload as body; the host
// answers with an HTTP response. Independent of any web view toolkit: the web view hands its scheme
// requests over as they come and sends back the response.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/http.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/invocation.hpp"

namespace kq::bridge {

// Whether `text` is an absolute URL that can name a caller: RFC 3986 absolute URI syntax, and a
// non-empty host for the schemes whose URLs always have one (http, https, ws, wss, ftp). The
// opaque origin "null" is not.
bool is_absolute_url(std::string_view text);
// is_absolute_url, with the last URL it accepted on this thread remembered: a page calls from one
// origin and one frame, and the parse took 0.4-1.1 us of the host's part of a small call.
bool is_absolute_url_remembered(std::string_view text);

// The command name carried by a request URL: the path without query or fragment, its first
// character removed, percent-decoded ("%" not followed by two hex digits stays as it is), and
// byte sequences that are not UTF-8 replaced by U+FFFD. An empty path gives "".
std::string command_from_url(std::string_view url);

// A POST whose routing headers are read and checked, with its body still unread.
struct FetchHead {
  enum class Body { Binary, Json };
  InvokeRequest request;  // everything but the body and the headers
  Body body = Body::Binary;
};

// Checks a POST in the transport's order as far as it needs no body: command name, content type,
// invoke key, Origin, callback id, error id, and whether the content type is one the body can
// have. The first failure throws its text (the body of a 500 answer) as a Failure. The request's
// url is the Origin header's value.
FetchHead parse_fetch_head(const http::Request& request);
// The last check, on the body: bytes as they are; JSON parsed, an empty body being {}, with its
// image data packed (read_json_packing) for a command that takes image data. Throws Failure with
// the JSON reader's text.
InvokeBody decode_fetch_body(FetchHead::Body kind, Bytes body, bool image_data = false);

// Every response carries Access-Control-Allow-Origin "*" and Access-Control-Expose-Headers
// "Orvane-Response".
http::Response options_response();                      // 200, empty, Allow-Headers "*"
http::Response method_not_allowed();                    // 405, text/plain
http::Response transport_error(std::string_view text);  // 500, text/plain, no Orvane-Response
http::Response invoke_response_to_http(const InvokeResponse& response);  // 200, Orvane-Response
http::Response invoke_response_to_http(InvokeResponse&& response);       // its body moved

// Where handle_fetch hands what it takes in.
struct FetchContext {
  std::function<bool()> webview_exists;
  const Dispatcher& dispatcher;
  Caller caller;
};

// Handles one request of the `ipc` scheme on the thread that receives it (the main thread), which
// does only what needs no body: OPTIONS, another method, a web view that is gone and malformed
// routing headers are answered. The dispatcher takes in the rest (Dispatcher::take): a request
// with another invoke key is dropped, its body unread and `respond` never called; the body is
// counted and read, no longer than kMaxPayloadBytes, and the call authorized; the body's JSON is
// read and the command run where they belong, and the answer goes to `respond`. A JSON body of a
// call that authorization refuses only has its syntax checked, so that its errors still come
// before the refusal. Failures are answered with transport_error.
void handle_fetch(http::Request request, const FetchContext& context,
                  std::function<void(http::Response)> respond);

}  // namespace kq::bridge
