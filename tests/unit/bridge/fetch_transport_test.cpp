/*
 * Drives the fetch transport from an HTTP request to its response and checks the outcome: a
 * refusal with its exact text, a silent drop, or a call that reaches a command family. A request
 * built by page_request goes through FetchFixture into handle_fetch; the family records what it
 * was given, and spawned work waits in a queue until the test runs it. That pause is how the tests
 * tell what was answered on arrival from what was left to a task. The helpers failure and parsed
 * wrap one such round trip in a fresh fixture. Watched bodies and headers count accesses, which
 * shows how little is read before a refusal.
 */
#include "bridge/fetch_transport.hpp"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "base/failure.hpp"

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
http::Request page_request(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& changes = {},
    std::string url = "ipc://localhost/plugin%3Awindow%7Cinner_size", std::string body = "{}") {
  // The defaults make a request that passes every check, so a test has to name just the header it
  // wants to spoil. The key matches the one FetchFixture gives its dispatcher.
  std::vector<std::pair<std::string, std::optional<std::string>>> headers = {
      {"Content-Type", "application/json"},
      {"Orvane-Callback", "12"},
      {"Orvane-Error", "34"},
      {"Orvane-Invoke-Key", "KEY"},
      {"Origin", "orvane://localhost"},
  };
  // A name that is not among the defaults is appended, which is how X-Extra gets in. Names are
  // compared exactly here, case included: a change spelt "origin" would be added beside "Origin"
  // instead of replacing it.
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
  Headers fields;
  for (const auto& [name, value] : headers) {
    // Absent and empty are different inputs: nullopt leaves the field out, while an empty string
    // is sent as a header with no text. For Origin the first gives "missing Origin header" and the
    // second "Origin header is not a valid URL".
    if (value) fields.add(name, *value);
  }
  return http::Request{"POST", std::move(url), std::move(fields), bytes_of(body)};
}

// The transport's answer to `request` when it fails, or "<parsed>"; defined with the fixture.
std::string failure(const http::Request& request);
// The request the family receives.
InvokeRequest parsed(const http::Request& request);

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
    EXPECT_EQ(
        failure(page_request(c.changes, "ipc://localhost/plugin%3Awindow%7Cinner_size", c.body)),
        c.error)
        << c.error;
  }
}

// The transport remembers the last Origin that passed: a bad one after it, or between two calls
// of it, is refused all the same, and another good one passes.
TEST(FetchRequest, OriginsCheckedInTurn) {
  // The order of the rows matters: each bad origin comes after a good one, and the repeated rows
  // ask the same question again with an answer already remembered. The last bad row differs from
  // an accepted origin by a trailing space alone, so a comparison that trimmed or matched a prefix
  // would let it through. Each call builds its own fixture, so what is remembered outlives the
  // fixture.
  const std::pair<std::string, std::string> calls[] = {
      {"http://127.0.0.1:48765", "<parsed>"},
      {"null", "Origin header is not a valid URL"},
      {"http://127.0.0.1:48765", "<parsed>"},
      {"http://127.0.0.1:48765", "<parsed>"},
      {"https://", "Origin header is not a valid URL"},
      {"https://", "Origin header is not a valid URL"},
      {"orvane://localhost", "<parsed>"},
      {"http://127.0.0.1:48765 ", "Origin header is not a valid URL"},
      {"http://127.0.0.1:48765", "<parsed>"},
  };
  for (const auto& [origin, answer] : calls)
    EXPECT_EQ(failure(page_request({{"Origin", origin}})), answer) << origin;
  // On a thread that has accepted no origin yet, an empty one is not taken for the remembered.
  std::string first;
  // The calls above have already accepted origins on the test's own thread, so the empty origin
  // needs a new one. The lambda writes to a local by reference; the join must come before the
  // value is read.
  std::thread([&] { first = failure(page_request({{"Origin", ""}})); }).join();
  EXPECT_EQ(first, "Origin header is not a valid URL");
}

// The two content types the bridge's script writes are read at once; written another way they
// still go through the parser, with the same outcome.
TEST(FetchRequest, ContentTypesAsWrittenOrNot) {
  // "application/jsonx" begins with an accepted type and "application/json;" has an empty
  // parameter list, so the first must be refused and the second accepted. A quick comparison that
  // looked at the prefix alone would get the first wrong.
  const std::pair<std::string, std::string> cases[] = {
      {"application/json", "<parsed>"},
      {"Application/JSON", "<parsed>"},
      {" application/json ", "<parsed>"},
      {"application/octet-stream", "<parsed>"},
      {"APPLICATION/octet-stream", "<parsed>"},
      {"application/json;", "<parsed>"},
      {"application/jsonx", "content type application/jsonx is not implemented"},
      {"application/json/", "unknown content type"},
  };
  for (const auto& [type, answer] : cases)
    EXPECT_EQ(failure(page_request({{"Content-Type", type}})), answer) << type;
}

TEST(FetchRequest, CommandNameFromThePath) {
  // The query and fragment are cut off, then percent escapes are decoded, then bytes that are not
  // UTF-8 become U+FFFD (EF BF BD). The truncated sequence F0 9F 98 collapses into one
  // replacement, but the surrogate ED A0 80 gives three, one for each byte. Malformed escapes such
  // as "%zz" stay as written, and an escaped slash ends up the same as a plain one.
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
  // "+17" shows that one leading plus is accepted in an id, where "++1" and a lone "+" are
  // refused.
  http::Request request =
      page_request({{"X-Extra", "1"}, {"Orvane-Callback", "+17"}},
                   "ipc://localhost/plugin%3Awindow%7Cinner_size", R"({"label":"main"})");
  const InvokeRequest r = parsed(request);
  EXPECT_EQ(r.cmd, "plugin:window|inner_size");
  EXPECT_EQ(r.callback, 17u);
  EXPECT_EQ(r.error, 34u);
  // The url of the invoke request is the page's Origin, not the ipc address the request was sent
  // to; that address yields the command name alone.
  EXPECT_EQ(r.url, "orvane://localhost");
  EXPECT_EQ(r.invoke_key, "KEY");
  EXPECT_EQ(std::get<json::value>(r.body), json::parse(R"({"label":"main"})"));
  // The header was sent as "X-Extra", so finding it in lower case shows that lookup ignores case.
  ASSERT_TRUE(r.headers.find("x-extra"));
  EXPECT_EQ(*r.headers.find("x-extra"), "1");

  // Both ends of the id range: 4294967295 is the largest 32-bit value, and leading zeros are
  // allowed, so "000" reads as 0.
  const InvokeRequest limits =
      parsed(page_request({{"Orvane-Callback", "4294967295"}, {"Orvane-Error", "000"}}));
  EXPECT_EQ(limits.callback, 4294967295u);
  EXPECT_EQ(limits.error, 0u);
}

TEST(FetchRequest, BodyByContentType) {
  const std::optional<std::string> absent;
  struct Case {
    std::optional<std::string> content_type;
    std::string body;
    std::variant<json::value, Bytes> payload;
  };
  // An empty JSON body becomes an empty object, not null and not an error, while an empty
  // octet-stream body stays empty bytes. A content type with a control character counts as no
  // content type here and does not cause a refusal. The binary row gives its length explicitly
  // because the text would otherwise end at its zero byte.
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
    http::Request request = page_request({{"Content-Type", c.content_type}});
    request.body = bytes_of(c.body);
    // Comparing the variants also compares which alternative they hold, so JSON that was parsed
    // when it should have passed through as bytes fails even if its text is the same.
    EXPECT_EQ(parsed(request).body, c.payload) << c.content_type.value_or("<absent>");
  }
}

// Turns the header list into a map so that tests can ignore order. A repeated name fails the
// expectation, since a map would otherwise hide it. Keys are case sensitive, so comparing the
// result also fixes how each name is spelt. The check has to be an EXPECT: an ASSERT cannot be
// used in a function that returns a value.
std::map<std::string, std::string> header_map(const http::Response& response) {
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : response.headers) EXPECT_TRUE(out.emplace(name, value).second);
  return out;
}

const std::pair<std::string, std::string> kAllowOrigin{"Access-Control-Allow-Origin", "*"};
const std::pair<std::string, std::string> kExpose{"Access-Control-Expose-Headers",
                                                  "Orvane-Response"};

TEST(FetchRequest, ResponsesOfTheCommandLayer) {
  struct Case {
    InvokeResponse answer;
    std::string content_type;
    std::string orvane_response;
    std::string body;
  };
  // A failed command is still HTTP status 200; Orvane-Response is what separates "ok" from
  // "error". A text error is sent as a JSON string, quotes included, whereas error_value sends its
  // JSON as it is.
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
    const http::Response response = invoke_response_to_http(c.answer);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(text_of(response.body), c.body);
    // The whole map is compared, so an unexpected extra header fails as well as a missing one. The
    // parentheses around the expected map keep the macro from splitting it at its commas.
    EXPECT_EQ(header_map(response),
              (std::map<std::string, std::string>{{"Content-Type", c.content_type},
                                                  {"Orvane-Response", c.orvane_response},
                                                  kAllowOrigin,
                                                  kExpose}));
  }
}

// A "window" family whose inner_size records its request and answers with the configured
// answer, if any.
class RecordingFamily : public CommandFamily {
 public:
  std::string_view name() const override { return "window"; }
  bool has_command(std::string_view command) const override { return command == "inner_size"; }
  Thread thread(std::string_view) const override { return works_on; }
  void invoke(Invocation call) override {
    // Recorded before the answer is looked at, so a test can see that the call arrived even when
    // the family stays silent.
    dispatched = call.request;
    // Without a configured answer the call returns and its resolver is never used. With one, the
    // reject that follows the resolve must have no effect: the tests expect exactly one response,
    // and that it is the first.
    if (answer) {
      call.resolver.resolve(*answer);
      call.resolver.reject("a second answer");
    }
  }
  std::optional<InvokeResponse> answer;
  InvokeRequest dispatched;
  Thread works_on = Thread::Task;
};

// handle_fetch with the program's authority, a recording window family and the tasks it spawns
// kept until `run_tasks`.
struct FetchFixture {
  // The registry takes ownership, so the raw pointer is taken before the move. It lets tests set
  // the answer and read the recorded request, and is valid as long as the registry keeps the
  // family.
  FetchFixture() {
    auto owned = std::make_unique<RecordingFamily>();
    family = owned.get();
    families.add(std::move(owned));
  }

  void handle(http::Request request, bool webview_exists = true) {
    const FetchContext context{[webview_exists] { return webview_exists; }, dispatcher,
                               Caller{"main", "main"}};
    // The callback captures the fixture, and queued tasks may still call it after this returns, so
    // the fixture must stay in place until run_tasks is done. Responses are counted as well as
    // stored because a second one would overwrite the first unnoticed.
    handle_fetch(std::move(request), context, [this](http::Response r) {
      ++responses;
      response = std::move(r);
    });
  }
  void run_tasks() {
    // While the flag is set, the dispatcher's first executor reports false, as it would away from
    // the thread where requests arrive.
    in_task = true;
    while (!tasks.empty()) {
      // The task is moved out and erased before it runs because it may queue another one, and
      // growing the vector would invalidate a reference into it. Tasks queued this way are run by
      // the same loop.
      auto task = std::move(tasks.front());
      tasks.erase(tasks.begin());
      task();
    }
    in_task = false;
  }
  // Handles the request and runs what it spawned: its one response, if any.
  std::optional<http::Response> answer(http::Request request, bool webview_exists = true) {
    handle(std::move(request), webview_exists);
    run_tasks();
    // No response at all is allowed here, since dropped and unanswered calls are valid outcomes;
    // callers that need one check for it.
    EXPECT_LE(responses, 1);
    return response;
  }

  // The declaration order counts: the dispatcher is built from the authority, the families and the
  // diagnostics stream, so these must come before it.
  CommandAuthority authority;
  FamilyRegistry families;
  RecordingFamily* family = nullptr;
  std::ostringstream diagnostics;
  // The three executors replace threads: the first tells whether the code is outside a task, the
  // second runs its work on the spot, and the third queues the task for run_tasks. Everything
  // therefore runs on the test's own thread in a fixed order.
  Dispatcher dispatcher{
      InvokeKey("KEY"), authority, families, diagnostics,
      Executors{[this] { return !in_task; }, [](std::function<void()> work) { work(); },
                [this](std::function<void()> task) { tasks.push_back(std::move(task)); }}};
  std::vector<std::function<void()>> tasks;
  bool in_task = false;
  int responses = 0;
  std::optional<http::Response> response;
};

std::string failure(const http::Request& request) {
  FetchFixture f;
  // The family has to answer, or a request that got through would give no response and be reported
  // as "<dropped>".
  f.family->answer = InvokeResponse::ok_json("null");
  const std::optional<http::Response> response = f.answer(request);
  if (!response) return "<dropped>";
  // Just status 500 counts as a transport failure. A call refused by the command layer has status
  // 200 and so comes out as "<parsed>", as would a 405.
  return response->status == 500 ? text_of(response->body) : "<parsed>";
}

InvokeRequest parsed(const http::Request& request) {
  FetchFixture f;
  f.family->answer = InvokeResponse::ok_json("null");
  const std::optional<http::Response> response = f.answer(request);
  // Status 200 alone does not prove that the family was called, because an ACL refusal has it too;
  // in that case the request returned below is the empty default.
  EXPECT_TRUE(response && response->status == 200) << (response ? text_of(response->body) : "");
  return f.family->dispatched;
}

// A body that counts how often it is sized and read; `size` is what sizing it reports.
struct WatchedBody {
  // Kept apart from the bytes so that a test can claim a size at the limit, or one that cannot be
  // told, without building such a body.
  std::optional<std::size_t> size;
  Bytes bytes;
  int sized = 0, read = 0;

  // Both callbacks point back at this object, so it must outlive the request made from it. The
  // comma operator counts the access first and then returns the value.
  http::RequestBody source() {
    return http::RequestBody([this](std::size_t) { return ++sized, size; },
                             [this] { return ++read, std::optional<Bytes>(bytes); });
  }
};

TEST(FetchRequest, HandlerAnswersBeforeDispatch) {
  http::Request options = page_request();
  options.method = "OPTIONS";
  http::Request put = page_request();
  put.method = "PUT";
  http::Request lower_post = page_request();
  lower_post.method = "post";
  struct Case {
    http::Request request;
    bool webview_exists;
    int status;
    std::map<std::string, std::string> headers;
    std::string body;
  };
  const std::map<std::string, std::string> text_plain = {
      {"Content-Type", "text/plain"}, kAllowOrigin, kExpose};
  // OPTIONS succeeds even with no web view, so it is answered before the view is looked for.
  // Methods are case sensitive: "post" is refused like PUT. The OPTIONS answer carries no
  // Content-Type, and the refusals do not carry Access-Control-Allow-Headers.
  const Case cases[] = {
      {options, false, 200, {{"Access-Control-Allow-Headers", "*"}, kAllowOrigin, kExpose}, ""},
      {put, true, 405, text_plain, "only POST and OPTIONS are allowed"},
      {lower_post, true, 405, text_plain, "only POST and OPTIONS are allowed"},
      {page_request(), false, 500, text_plain, "failed to acquire webview reference"},
      {page_request({{"Origin", "null"}}), true, 500, text_plain,
       "Origin header is not a valid URL"},
  };
  for (const Case& c : cases) {
    FetchFixture f;
    f.handle(c.request, c.webview_exists);
    EXPECT_TRUE(f.tasks.empty()) << c.body;  // answered where it was received
    const auto& response = f.response;
    ASSERT_TRUE(response) << c.body;
    EXPECT_EQ(f.responses, 1) << c.body;
    EXPECT_EQ(response->status, c.status) << c.body;
    EXPECT_EQ(header_map(*response), c.headers) << c.body;
    EXPECT_EQ(text_of(response->body), c.body);
    // An empty command name means that the family was never invoked, since the calls in this
    // document that reach it carry a name.
    EXPECT_TRUE(f.family->dispatched.cmd.empty()) << c.body;
  }
}

TEST(FetchRequest, HandlerDispatchesAsATaskAndAnswersOnce) {
  FetchFixture f;
  f.family->answer = InvokeResponse::ok_json("[1]");
  f.handle(page_request());
  // The family works on Thread::Task by default, so the call must wait in the queue; had it been
  // run on arrival, a response would already be here.
  EXPECT_FALSE(f.response);  // nothing but taking the request in happens where it arrives
  f.run_tasks();
  EXPECT_EQ(f.family->dispatched.cmd, "plugin:window|inner_size");
  ASSERT_TRUE(f.response);
  EXPECT_EQ(f.responses, 1);
  EXPECT_EQ(text_of(f.response->body), "[1]");
  EXPECT_EQ(*f.response->header("orvane-response"), "ok");

  // A request the family never answers gets no answer from the transport either.
  FetchFixture silent;
  EXPECT_FALSE(silent.answer(page_request()));
}

// A small call of a command that is quick where it arrives is finished there; a large payload or
// a command that may take a while goes to the task runtime. Refusals are answered at once.
TEST(FetchRequest, SmallCallsOfQuickCommandsAreFinishedWhereTheyArrive) {
  // The frame around the filler takes 8 bytes, 6 before it and 2 after, so a size of 10 gives two
  // x's. A size under 8 would wrap around in the subtraction.
  const auto json_of = [](std::size_t size) {  // {"a":"xx..."} of `size` bytes
    return "{\"a\":\"" + std::string(size - 8, 'x') + "\"}";
  };
  // No family named "nope" is registered, so this command is refused whatever thread the window
  // family asks for.
  const std::string refused_url = "ipc://localhost/plugin%3Anope%7Cx";
  const std::string granted_url = "ipc://localhost/plugin%3Awindow%7Cinner_size";
  struct Case {
    Thread works_on;
    std::string url, body;
    bool at_once;
  };
  // The limit is inclusive: a body of exactly kAnsweredAtOnceBytes is finished on arrival and one
  // byte more is queued. Size counts for refusals too, so the refused command with the larger body
  // waits for a task although the family has no part in it.
  const Case cases[] = {
      {Thread::Any, granted_url, "{}", true},
      {Thread::Main, granted_url, json_of(kAnsweredAtOnceBytes), true},
      {Thread::Main, granted_url, json_of(kAnsweredAtOnceBytes + 1), false},
      {Thread::Task, granted_url, "{}", false},
      {Thread::Task, refused_url, "{}", true},
      {Thread::Task, refused_url, json_of(kAnsweredAtOnceBytes + 1), false},
  };
  for (const Case& c : cases) {
    FetchFixture f;
    f.family->works_on = c.works_on;
    f.family->answer = InvokeResponse::ok_json("[1]");
    f.handle(page_request({}, c.url, c.body));
    const std::string label = c.url + " " + std::to_string(c.body.size());
    EXPECT_EQ(f.tasks.empty(), c.at_once) << label;
    // Counted before and after the queue is run: a call finished on arrival has its one response
    // already and must not get a second from run_tasks, while a queued one goes from 0 to 1.
    EXPECT_EQ(f.responses, c.at_once ? 1 : 0) << label;
    f.run_tasks();
    EXPECT_EQ(f.responses, 1) << label;
    EXPECT_EQ(f.family->dispatched.cmd.empty(), c.url == refused_url) << label;
  }
}

TEST(FetchRequest, WrongKeyIsDroppedWithItsBodyUnread) {
  // The malformed bodies would give a JSON error if they were parsed, so the silence shows that
  // the key decides before the body is looked at.
  for (const std::string body : {"{}", "not json", "[1,"}) {
    FetchFixture f;
    WatchedBody watched{body.size(), bytes_of(body)};
    http::Request request = page_request({{"Orvane-Invoke-Key", "KEX"}});
    request.body = watched.source();
    f.handle(std::move(request));
    EXPECT_TRUE(f.tasks.empty()) << body;
    // The page gets no answer to a wrong key, not even an error; the line in the diagnostics is
    // the only trace.
    EXPECT_FALSE(f.response) << body;
    EXPECT_EQ(watched.sized + watched.read, 0) << body;
    EXPECT_EQ(f.diagnostics.str(), "mismatched __ORVANE_INVOKE_KEY__, the request was dropped\n");
  }
  // A content type no body can have is still refused first: it needs no body.
  FetchFixture f;
  const auto response = f.answer(
      page_request({{"Orvane-Invoke-Key", "KEX"}, {"Content-Type", "multipart/form-data"}}));
  ASSERT_TRUE(response);
  EXPECT_EQ(text_of(response->body), "content type multipart/form-data is not implemented");
}

// Headers read from a source that counts the names asked for and the reads of all of them.
struct WatchedHeaders {
  Headers fields;
  std::vector<std::string> asked;
  int read = 0;

  http::RequestHeaders source() {
    // The names are recorded in the order they are asked for, and an absent header is reported as
    // nullopt, not as an empty string. As with WatchedBody, the callbacks refer to this object, so
    // it must outlive the request.
    return http::RequestHeaders(
        [this](std::string_view name) {
          asked.emplace_back(name);
          const std::string* value = fields.find(name);
          return value ? std::optional<std::string>(*value) : std::nullopt;
        },
        [this] { return ++read, fields; });
  }
};

TEST(FetchRequest, HeadersAreReadWholeOnlyForACallWithTheKey) {
  // This is the order in which the transport asks for them, and so the order in which their faults
  // are reported.
  const std::vector<std::string> routing = {"Content-Type", "Orvane-Invoke-Key", "Origin",
                                            "Orvane-Callback", "Orvane-Error"};
  struct Case {
    std::vector<std::pair<std::string, std::optional<std::string>>> changes;
    std::size_t asked;  // how many of the routing names are asked for
    int reads;
  };
  // A missing key stops after 2 names and a bad callback id after 4, before Orvane-Error is asked
  // for. A wrong key is noticed after all 5, yet the full set is still not read, so the 1 MiB
  // extra header is not copied for such a call.
  const Case cases[] = {
      {{{"X-Extra", std::string(1 << 20, 'x')}}, routing.size(), 1},
      {{{"X-Extra", std::string(1 << 20, 'x')}, {"Orvane-Invoke-Key", "KEX"}}, routing.size(), 0},
      {{{"Orvane-Invoke-Key", std::nullopt}}, 2, 0},
      {{{"Orvane-Callback", "-1"}}, 4, 0},
  };
  for (const Case& c : cases) {
    FetchFixture f;
    f.family->answer = InvokeResponse::ok_json("null");
    WatchedHeaders watched;
    watched.fields = page_request(c.changes).headers.read();
    http::Request request = page_request();
    request.headers = watched.source();
    f.answer(std::move(request));
    // The expected names are a prefix of the routing list: with 2 asked, that is Content-Type and
    // Orvane-Invoke-Key.
    const std::vector<std::string> expected(routing.begin(),
                                            routing.begin() + static_cast<long>(c.asked));
    EXPECT_EQ(watched.asked, expected) << c.asked;
    EXPECT_EQ(watched.read, c.reads) << c.asked;
    if (c.reads == 1) {
      EXPECT_TRUE(f.family->dispatched.headers.find("X-Extra"));
    }
  }
}

TEST(FetchRequest, BodyOverTheLimitOrUnreadableIsRefusedUncopied) {
  struct Case {
    std::optional<std::size_t> size;
    int reads;
    std::string answer;
  };
  // The limit itself is accepted and one byte more is refused; 33554432 is 32 * 1024 * 1024. The
  // real body is "{}" in each row, so the decision rests on the reported size alone.
  const Case cases[] = {
      {kMaxPayloadBytes + 1, 0, "the request body is larger than 33554432 bytes"},
      {std::nullopt, 0, "the request body could not be read"},
      {kMaxPayloadBytes, 1, R"({"width":1})"},
  };
  for (const Case& c : cases) {
    FetchFixture f;
    f.family->answer = InvokeResponse::ok_json(R"({"width":1})");
    WatchedBody watched{c.size, bytes_of("{}")};
    http::Request request = page_request();
    request.body = watched.source();
    const auto response = f.answer(std::move(request));
    ASSERT_TRUE(response) << c.answer;
    EXPECT_EQ(text_of(response->body), c.answer);
    EXPECT_EQ(response->status, c.reads == 0 ? 500 : 200) << c.answer;
    // The size is asked for once in every row, and the bytes are read only after it has passed, so
    // an oversized body is turned away before it is copied.
    EXPECT_EQ(watched.sized, 1) << c.answer;
    EXPECT_EQ(watched.read, c.reads) << c.answer;
  }
}

TEST(FetchRequest, RefusedCallsKeepTheBodysErrorsFirst) {
  struct Case {
    std::string url, body;
    int status;
    std::string answer;
  };
  const std::string remote = "https://qorva.karvel.ai";
  // The remote origin may not call the command, but broken JSON is still reported first, as status
  // 500 from the transport. Once the body parses, the ACL refusal comes back as status 200 with a
  // JSON string. An empty body counts as valid here. In "[1, 2] x" the stray x is the eighth byte,
  // hence column 8.
  const Case cases[] = {
      {remote, "[1,", 500, "incomplete JSON at line 1 column 4"},
      {remote, "[1, 2] x", 500, "extra data at line 1 column 8"},
      {remote, "[1, 2]", 200, "\"Command plugin:window|inner_size not allowed by ACL\""},
      {remote, "", 200, "\"Command plugin:window|inner_size not allowed by ACL\""},
      {"orvane://localhost", "[1,", 500, "incomplete JSON at line 1 column 4"},
  };
  for (const Case& c : cases) {
    FetchFixture f;
    f.family->answer = InvokeResponse::ok_json("null");
    const auto response = f.answer(
        page_request({{"Origin", c.url}}, "ipc://localhost/plugin%3Awindow%7Cinner_size", c.body));
    ASSERT_TRUE(response) << c.body;
    EXPECT_EQ(response->status, c.status) << c.body;
    EXPECT_EQ(text_of(response->body), c.answer);
  }
}

}  // namespace
}  // namespace kq::bridge
