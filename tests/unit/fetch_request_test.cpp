/*
 * Follows a page's request from HTTP to a command and the command's answer back to HTTP.
 * page_request supplies a valid request and each table row alters only what it is about, so a
 * row's error can be traced to that change. parse_fetch_request returns either a request or an
 * error text, which `parsed` and `failure` unwrap for their tests. handle_fetch surrounds it with
 * the method check, the webview check, the dispatch and the single response, and `handle` runs it
 * with recording callbacks.
 */
#include "bridge/fetch_request.hpp"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include <map>
#include <optional>

namespace kq::bridge {
namespace {

namespace json = boost::json;

Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}
std::string text_of(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A request as the page script sends it; `changes` replaces headers (nullopt removes one).
HttpRequest page_request(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& changes = {},
    std::string url = "ipc://localhost/plugin%3Awindow%7Cinner_size", std::string body = "{}") {
  // The values are optional so that a change to nullopt can take a default header out of the
  // request.
  std::vector<std::pair<std::string, std::optional<std::string>>> headers = {
      {"Content-Type", "application/json"},
      {"Orvane-Callback", "12"},
      {"Orvane-Error", "34"},
      {"Orvane-Invoke-Key", "KEY"},
      {"Origin", "orvane://localhost"},
  };
  // Names are compared exactly as written. A name that is not among the defaults is added at the
  // end, which is how X-Extra gets in.
  for (const auto& [name, value] : changes) {
    bool replaced = false;
    for (auto& header : headers) {
      if (header.first == name) {
        header.second = value;
        replaced = true;
      }
    }
    if (!replaced) headers.emplace_back(name, value);
  }
  HttpRequest request{"POST", std::move(url), {}, bytes_of(body)};
  for (const auto& [name, value] : headers) {
    // A header without a value is left out entirely, which is different from sending it empty.
    if (value) request.headers.add(name, *value);
  }
  return request;
}

// Gives a marker text if the request was accepted after all, so a table row then fails with a
// readable difference and not with an exception.
std::string failure(const HttpRequest& request) {
  auto parsed = parse_fetch_request(request);
  const auto* text = std::get_if<std::string>(&parsed);
  return text ? *text : "<parsed>";
}

// On an error it records a failure with the error text and returns an empty request, so the
// calling test goes on to its other checks.
InvokeRequest parsed(const HttpRequest& request) {
  auto result = parse_fetch_request(request);
  if (auto* text = std::get_if<std::string>(&result)) ADD_FAILURE() << *text;
  return std::get_if<InvokeRequest>(&result) ? std::get<InvokeRequest>(result) : InvokeRequest{};
}

// Rows with two faults fix the order of the checks: invoke key before origin, callback id before
// error id, and both ids before the body.
TEST(FetchRequest, TransportErrors) {
  const std::optional<std::string> absent;
  struct Case {
    std::vector<std::pair<std::string, std::optional<std::string>>> changes;
    std::string body;
    std::string error;
  };
  const Case cases[] = {
      // Content type.
      {{{"Content-Type", ""}}, "{}", "unknown content type"},
      {{{"Content-Type", "json"}}, "{}", "unknown content type"},
      {{{"Content-Type", "text/plain"}}, "{}", "content type text/plain is not implemented"},
      {{{"Content-Type", "application/json; charset=utf-8"}},
       "{}",
       "content type application/json;charset=utf-8 is not implemented"},
      // Invoke key; it is checked before Origin.
      {{{"Orvane-Invoke-Key", absent}}, "{}", "missing Orvane-Invoke-Key header"},
      {{{"Orvane-Invoke-Key", absent}, {"Origin", absent}},
       "{}",
       "missing Orvane-Invoke-Key header"},
      {{{"Orvane-Invoke-Key", "K\x01"}}, "{}", "Orvane invoke key header value must be a string"},
      {{{"Orvane-Invoke-Key", "K\xC3\xA9"}},
       "{}",
       "Orvane invoke key header value must be a string"},
      // Origin.
      {{{"Origin", absent}}, "{}", "missing Origin header"},
      {{{"Origin", "https://\x7F"}}, "{}", "Origin header value must be a string"},
      {{{"Origin", "null"}}, "{}", "Origin header is not a valid URL"},
      {{{"Origin", ""}}, "{}", "Origin header is not a valid URL"},
      {{{"Origin", "https://"}}, "{}", "Origin header is not a valid URL"},
      {{{"Origin", "https://a b"}}, "{}", "Origin header is not a valid URL"},
      // Callback and error ids.
      {{{"Orvane-Callback", absent}}, "{}", "missing Orvane-Callback header"},
      {{{"Orvane-Callback", "1\n"}}, "{}", "Orvane callback header value must be a string"},
      {{{"Orvane-Callback", "-1"}}, "{}", "Orvane callback header value must be a numeric string"},
      {{{"Orvane-Callback", ""}}, "{}", "Orvane callback header value must be a numeric string"},
      {{{"Orvane-Callback", "+"}}, "{}", "Orvane callback header value must be a numeric string"},
      {{{"Orvane-Callback", "++1"}}, "{}", "Orvane callback header value must be a numeric string"},
      {{{"Orvane-Callback", " 1"}}, "{}", "Orvane callback header value must be a numeric string"},
      {{{"Orvane-Callback", "4294967296"}},
       "{}",
       "Orvane callback header value must be a numeric string"},
      {{{"Orvane-Callback", "99999999999999999999"}},
       "{}",
       "Orvane callback header value must be a numeric string"},
      {{{"Orvane-Callback", "1.5"}}, "{}", "Orvane callback header value must be a numeric string"},
      {{{"Orvane-Error", absent}}, "{}", "missing Orvane-Error header"},
      {{{"Orvane-Error", "\x80"}}, "{}", "Orvane error header value must be a string"},
      {{{"Orvane-Error", "0x10"}}, "{}", "Orvane error header value must be a numeric string"},
      // The callback id is checked before the error id, and both before the body.
      {{{"Orvane-Callback", absent}, {"Orvane-Error", absent}},
       "{",
       "missing Orvane-Callback header"},
      // Body: the JSON reader's text locates the byte where reading stopped.
      {{}, "x", "syntax error at line 1 column 1"},
      {{}, "[1,\n 2 x]", "syntax error at line 2 column 4"},
      {{}, "[1,2", "incomplete JSON at line 1 column 5"},
      {{}, "{} {}", "extra data at line 1 column 4"},
      {{}, "\"\xFF\"", "syntax error at line 1 column 2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure(page_request(c.changes, "ipc://localhost/plugin%3Aapp%7Cversion", c.body)),
              c.error)
        << c.error;
  }
}

// The command is the path after its first slash, percent-decoded, with the query and fragment cut
// off beforehand. An encoded %7C inside the query therefore has no effect.
TEST(FetchRequest, CommandNameFromThePath) {
  // Bytes that are not valid UTF-8 turn into U+FFFD. A sequence cut short, such as F0 9F 98,
  // counts as one error, while ED cannot be followed by A0, so each of the three surrogate bytes
  // is replaced separately. A percent sign without two hex digits stays as it is.
  const std::pair<std::string, std::string> cases[] = {
      {"ipc://localhost/plugin%3Awindow%7Cinner_size", "plugin:window|inner_size"},
      {"ipc://localhost/plugin:window%7Cinner_size?x=%7C#f", "plugin:window|inner_size"},
      {"ipc://localhost/%E9", "\xEF\xBF\xBD"},
      {"ipc://localhost/%C3%A9%C3", "\xC3\xA9\xEF\xBF\xBD"},
      {"ipc://localhost/%F0%9F%98", "\xEF\xBF\xBD"},
      {"ipc://localhost/%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"ipc://localhost/%zz%4", "%zz%4"},
      {"ipc://localhost/a%2Fb/c", "a/b/c"},
      {"ipc://localhost/", ""},
      {"ipc://localhost", ""},
      {"ipc://localhost?plugin:app|version", ""},
  };
  for (const auto& [url, command] : cases) EXPECT_EQ(command_from_url(url), command) << url;
}

TEST(FetchRequest, AcceptedRequest) {
  // A single leading plus is accepted in an id, so "+17" reads as 17, although "+" and "++1" are
  // refused above.
  HttpRequest request =
      page_request({{"X-Extra", "1"}, {"Orvane-Callback", "+17"}},
                   "ipc://localhost/plugin%3Awindow%7Cinner_size", R"({"label":"main"})");
  const InvokeRequest r = parsed(request);
  EXPECT_EQ(r.cmd, "plugin:window|inner_size");
  EXPECT_EQ(r.callback, 17u);
  EXPECT_EQ(r.error, 34u);
  EXPECT_EQ(r.url, "orvane://localhost");
  EXPECT_EQ(r.invoke_key, "KEY");
  EXPECT_EQ(std::get<json::value>(r.body), json::parse(R"({"label":"main"})"));
  // The header was sent as X-Extra, so finding it here shows that lookup ignores case. The
  // assertion guards the dereference that follows.
  ASSERT_TRUE(r.headers.find("x-extra"));
  EXPECT_EQ(*r.headers.find("x-extra"), "1");

  // The largest 32-bit value is still accepted, one below the number refused in TransportErrors,
  // and leading zeros are harmless: "000" is 0.
  const InvokeRequest limits =
      parsed(page_request({{"Orvane-Callback", "4294967295"}, {"Orvane-Error", "000"}}));
  EXPECT_EQ(limits.callback, 4294967295u);
  EXPECT_EQ(limits.error, 0u);
}

// The content type decides whether the body is read as JSON or handed on as raw bytes; the body's
// own appearance does not matter.
TEST(FetchRequest, BodyByContentType) {
  const std::optional<std::string> absent;
  struct Case {
    std::optional<std::string> content_type;
    std::string body;
    std::variant<json::value, Bytes> payload;
  };
  // A Content-Type with a control character is treated as if it were absent, unlike the other
  // headers, where that is an error. The type is trimmed and compared without regard to case. An
  // empty body becomes an empty object under JSON but stays zero bytes as an octet stream.
  const Case cases[] = {
      // No (or no usable) content type: the bytes pass through, even when they are JSON.
      {absent, "{\"a\":1}", bytes_of("{\"a\":1}")},
      {"application/json\x01", "{\"a\":1}", bytes_of("{\"a\":1}")},
      {"application/octet-stream", std::string("\x00\xFF", 2), Bytes{0x00, 0xFF}},
      {"application/octet-stream", "", Bytes{}},
      {"application/json", "", json::object()},
      {" Application/JSON ", "[1,\"\xC3\xA9\"]", json::parse("[1,\"\xC3\xA9\"]")},
      {"application/json", " null ", nullptr},
  };
  for (const Case& c : cases) {
    HttpRequest request = page_request({{"Content-Type", c.content_type}});
    request.body = bytes_of(c.body);
    // Comparing the variants also compares which kind they hold, so JSON text passed through as
    // bytes would not match the parsed value.
    EXPECT_EQ(parsed(request).body, c.payload) << c.content_type.value_or("<absent>");
  }
}

// Inserting fails on a name that is already there, so a response that repeats a header is caught
// and not silently merged. The order of headers is disregarded.
std::map<std::string, std::string> header_map(const HttpResponse& response) {
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : response.headers) EXPECT_TRUE(out.emplace(name, value).second);
  return out;
}

// Expected on each response these tests inspect, including errors and the answer to OPTIONS.
const std::pair<std::string, std::string> kAllowOrigin{"Access-Control-Allow-Origin", "*"};
const std::pair<std::string, std::string> kExpose{"Access-Control-Expose-Headers",
                                                  "Orvane-Response"};

// Command errors travel with status 200 as well, and only the Orvane-Response header tells them
// from results. An error given as text is sent as a quoted JSON string, while an error value is
// sent as the JSON it already is.
TEST(FetchRequest, ResponsesOfTheCommandLayer) {
  struct Case {
    InvokeResponse answer;
    std::string content_type;
    std::string orvane_response;
    std::string body;
  };
  const Case cases[] = {
      {InvokeResponse::ok_json(R"({"width":1})"), "application/json", "ok", R"({"width":1})"},
      {InvokeResponse::ok_bytes({0, 1, 255}), "application/octet-stream", "ok",
       std::string("\x00\x01\xFF", 3)},
      {InvokeResponse::error("Command plugin:x|y not allowed by ACL"), "application/json", "error",
       "\"Command plugin:x|y not allowed by ACL\""},
      {InvokeResponse::error_value(json::parse(R"({"code":3})")), "application/json", "error",
       R"({"code":3})"},
  };
  for (const Case& c : cases) {
    const HttpResponse response = invoke_response_to_http(c.answer);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(text_of(response.body), c.body);
    EXPECT_EQ(header_map(response),
              (std::map<std::string, std::string>{{"Content-Type", c.content_type},
                                                  {"Orvane-Response", c.orvane_response},
                                                  kAllowOrigin,
                                                  kExpose}));
  }
}

// Runs handle_fetch and returns its one response, if any; `dispatched` receives the request.
std::optional<HttpResponse> handle(HttpRequest request, bool webview_exists = true,
                                   std::optional<InvokeResponse> answer = std::nullopt,
                                   InvokeRequest* dispatched = nullptr) {
  std::optional<HttpResponse> response;
  int responses = 0;
  // The callbacks refer to locals of this function, so they must not be kept and called after it
  // returns.
  handle_fetch(
      std::move(request), [&] { return webview_exists; },
      [&](InvokeRequest r, Resolver resolver) {
        if (dispatched) *dispatched = r;
        // Without an answer the resolver is dropped unused, which plays a dispatcher that ignores
        // the request.
        if (answer) {
          resolver.resolve(*answer);
          // Tries to answer again after the first answer; this must have no effect, and the count
          // below fails if a second response gets out.
          resolver.reject("a second answer");
        }
      },
      [&](HttpResponse r) {
        ++responses;
        response = std::move(r);
      });
  EXPECT_LE(responses, 1);
  return response;
}

// None of these requests may reach the dispatcher.
TEST(FetchRequest, HandlerAnswersBeforeDispatch) {
  HttpRequest options = page_request();
  options.method = "OPTIONS";
  HttpRequest put = page_request();
  put.method = "PUT";
  HttpRequest lower_post = page_request();
  lower_post.method = "post";
  struct Case {
    HttpRequest request;
    bool webview_exists;
    int status;
    std::map<std::string, std::string> headers;
    std::string body;
  };
  const std::map<std::string, std::string> text_plain = {
      {"Content-Type", "text/plain"}, kAllowOrigin, kExpose};
  // OPTIONS succeeds even without a webview, so the method is looked at before the webview. Method
  // names are case-sensitive, which makes "post" as unacceptable as PUT.
  const Case cases[] = {
      {options, false, 200, {{"Access-Control-Allow-Headers", "*"}, kAllowOrigin, kExpose}, ""},
      {put, true, 405, text_plain, "only POST and OPTIONS are allowed"},
      {lower_post, true, 405, text_plain, "only POST and OPTIONS are allowed"},
      {page_request(), false, 500, text_plain, "failed to acquire webview reference"},
      {page_request({{"Origin", "null"}}), true, 500, text_plain,
       "Origin header is not a valid URL"},
  };
  for (const Case& c : cases) {
    // Starts with an empty command name, while the requests here carry a real one, so a name still
    // empty afterwards shows that nothing was dispatched.
    InvokeRequest dispatched;
    const auto response = handle(c.request, c.webview_exists, std::nullopt, &dispatched);
    ASSERT_TRUE(response) << c.body;
    EXPECT_EQ(response->status, c.status) << c.body;
    EXPECT_EQ(header_map(*response), c.headers) << c.body;
    EXPECT_EQ(text_of(response->body), c.body);
    EXPECT_TRUE(dispatched.cmd.empty()) << c.body;
  }
}

TEST(FetchRequest, HandlerDispatchesAndAnswersOnce) {
  InvokeRequest dispatched;
  // `handle` answers twice here, so this also shows that the first answer is the one that reaches
  // the page.
  const auto response = handle(page_request(), true, InvokeResponse::ok_json("[1]"), &dispatched);
  EXPECT_EQ(dispatched.cmd, "plugin:window|inner_size");
  ASSERT_TRUE(response);
  EXPECT_EQ(text_of(response->body), "[1]");
  EXPECT_EQ(*response->header("orvane-response"), "ok");

  // A request the dispatcher drops gets no answer.
  EXPECT_FALSE(handle(page_request(), true, std::nullopt));
}

}  // namespace
}  // namespace kq::bridge
