#include "bridge/message_transport.hpp"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "bridge/arguments.hpp"
#include "bridge/callback_script.hpp"
#include "unit/bridge/fake_webviews.hpp"

namespace kq::bridge {
namespace {

namespace json = boost::json;

constexpr std::string_view kFrame = "https://qorva.karvel.ai/app";

// Exercises the parser alone, so the key in the text is not compared with anything. Only Failure
// is caught; an exception of another type escapes and fails the test.
std::string failure(std::string_view text, std::string_view frame = kFrame) {
  try {
    parse_posted_message(text, frame);
  } catch (const Failure& error) {
    return error.what();
  }
  return "<parsed>";
}

TEST(PostedMessage, AcceptedMessage) {
  // Members the parser doesn't know are ignored, at the top level as well as inside options. The
  // callback id is 2^32 - 1, the largest that fits.
  const InvokeRequest r = parse_posted_message(
      R"({"cmd":"plugin:event|listen","callback":4294967295,"error":0,)"
      R"("payload":{"event":"x"},"__ORVANE_INVOKE_KEY__":"KEY","unknown":1,)"
      R"("options":{"headers":{"X-One":"1","x-two":"caf\u00e9"},"customProtocolIpcBlocked":true,)"
      R"("other":[]}})",
      kFrame);
  EXPECT_EQ(r.cmd, "plugin:event|listen");
  EXPECT_EQ(r.callback, 4294967295u);
  EXPECT_EQ(r.error, 0u);
  EXPECT_EQ(r.invoke_key, "KEY");
  // The URL is that of the frame that posted the message; nothing in the message itself supplies
  // it.
  EXPECT_EQ(r.url, kFrame);
  EXPECT_EQ(std::get<json::value>(r.body), json::parse(R"({"event":"x"})"));
  EXPECT_EQ(r.headers.items(), (std::vector<std::pair<std::string, std::string>>{
                                   {"X-One", "1"}, {"x-two", "caf\xC3\xA9"}}));
}

TEST(PostedMessage, OptionalMembers) {
  // Options may be missing, null or empty, and so may each member inside them; all of these mean
  // no headers. The payload is different: null is accepted as a value, but the member has to be
  // there, as the table of failures shows.
  for (const char* options : {"", R"(,"options":null)", R"(,"options":{})",
                              R"(,"options":{"headers":null,"customProtocolIpcBlocked":null})"}) {
    const std::string text =
        std::string(
            R"({"cmd":"c","callback":1,"error":2,"payload":null,"__ORVANE_INVOKE_KEY__":"k")") +
        options + "}";
    InvokeRequest parsed;
    ASSERT_NO_THROW(parsed = parse_posted_message(text, "orvane://localhost/")) << text;
    EXPECT_TRUE(parsed.headers.empty());
    EXPECT_TRUE(std::get<json::value>(parsed.body).is_null());
  }
}

TEST(PostedMessage, Failures) {
  // Left open on purpose: each row that uses it adds a payload, the options under test and the
  // closing braces.
  const std::string head = R"({"cmd":"c","callback":1,"error":2,"__ORVANE_INVOKE_KEY__":"k",)";
  const std::pair<std::string, std::string> cases[] = {
      {"", "incomplete JSON at line 1 column 1"},
      {"{\n\"cmd\" 1}", "syntax error at line 2 column 7"},
      {"[]", "invalid type: sequence, expected a map"},
      {R"("text")", R"(invalid type: string "text", expected a map)"},
      {R"({"callback":1,"error":2,"payload":{},"__ORVANE_INVOKE_KEY__":"k"})",
       "missing field `cmd`"},
      {R"({"cmd":"c","error":2,"payload":{},"__ORVANE_INVOKE_KEY__":"k"})",
       "missing field `callback`"},
      {R"({"cmd":"c","callback":1,"payload":{},"__ORVANE_INVOKE_KEY__":"k"})",
       "missing field `error`"},
      {R"({"cmd":"c","callback":1,"error":2,"__ORVANE_INVOKE_KEY__":"k"})",
       "missing field `payload`"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{}})",
       "missing field `__ORVANE_INVOKE_KEY__`"},
      {R"({"cmd":7,"callback":1,"error":2,"payload":{},"__ORVANE_INVOKE_KEY__":"k"})",
       "cmd: invalid type: integer `7`, expected a string"},
      {R"({"cmd":"c","callback":-1,"error":2,"payload":{},"__ORVANE_INVOKE_KEY__":"k"})",
       "callback: invalid value: integer `-1`, expected u32"},
      {R"({"cmd":"c","callback":1,"error":4294967296,"payload":{},"__ORVANE_INVOKE_KEY__":"k"})",
       "error: invalid value: integer `4294967296`, expected u32"},
      {R"({"cmd":"c","callback":1.5,"error":2,"payload":{},"__ORVANE_INVOKE_KEY__":"k"})",
       "callback: invalid type: floating point `1.5`, expected u32"},
      {R"({"cmd":"c","callback":"1","error":2,"payload":{},"__ORVANE_INVOKE_KEY__":"k"})",
       R"(callback: invalid type: string "1", expected u32)"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{},"__ORVANE_INVOKE_KEY__":null})",
       "__ORVANE_INVOKE_KEY__: invalid type: null, expected a string"},
      {head + R"("payload":1,"options":[]})", "options: invalid type: sequence, expected a map"},
      {head + R"("payload":1,"options":{"customProtocolIpcBlocked":"yes"}})",
       R"(options.customProtocolIpcBlocked: invalid type: string "yes", expected a boolean)"},
      {head + R"("payload":1,"options":{"headers":[]}})",
       "options.headers: invalid type: sequence, expected a map"},
      {head + R"("payload":1,"options":{"headers":{"a":1}}})",
       "options.headers.a: invalid type: integer `1`, expected a string"},
      {head + R"("payload":1,"options":{"headers":{"a b":"1"}}})",
       "invalid header `a b` `1`: not a valid header name"},
      {head + R"("payload":1,"options":{"headers":{"":"1"}}})",
       "invalid header `` `1`: not a valid header name"},
      {head + R"("payload":1,"options":{"headers":{"a":"x\r\ny: z"}}})",
       "invalid header `a` `x\r\ny: z`: not a valid header value"},
      {head + R"("payload":1,"options":{"headers":{"a":"\u007f"}}})",
       "invalid header `a` `\x7f`: not a valid header value"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(failure(text), error) << text;
}

TEST(PostedMessage, FrameWithoutAUsableUrlIsRefused) {
  // The message itself is valid, so the frame's URL alone decides the outcome.
  const std::string message =
      R"({"cmd":"c","callback":1,"error":2,"payload":{},"__ORVANE_INVOKE_KEY__":"k"})";
  for (const char* frame : {"", "null", "about", "https://", "not a url"}) {
    EXPECT_EQ(failure(message, frame), "the message does not come from a frame with a valid URL")
        << frame;
  }
  for (const char* frame : {"about:blank", "orvane://localhost", "https://a.example:8080/x?y"})
    EXPECT_EQ(failure(message, frame), "<parsed>") << frame;
}

// A message as the page script sends it, with a payload of about `size` bytes.
std::string message_of(std::size_t size, std::string_view key) {
  // The array grows by 9 bytes a step until it reaches `size`, and then its last comma becomes the
  // bracket. For 100 that is 1 + 11 * 9 = 100 bytes, or 11 numbers. `size` must be above 1, or the
  // opening bracket itself would be overwritten.
  std::string payload = "[";
  while (payload.size() < size) payload += "12345678,";
  payload.back() = ']';
  // The key stands after the payload, so a reader can't learn the key without first getting past
  // the payload.
  return std::string(R"({"cmd":"plugin:event|emit","callback":1,"error":2,)") +
         R"("options":{},"payload":)" + payload + R"(,"__ORVANE_INVOKE_KEY__":")" +
         std::string(key) + "\"}";
}

// Families that take any command, the image family's "new" taking image data.
class AnyCommand final : public CommandFamily {
 public:
  explicit AnyCommand(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  bool has_command(std::string_view) const override { return true; }
  // Does nothing, because take_posted_message only decides about a call and leaves running it to
  // its caller.
  void invoke(Invocation) override {}
  bool takes_image_data(std::string_view command) const override {
    // Both the family's name and the command have to match, so "new" of the event family doesn't
    // count.
    return name_ == "image" && command == "new";
  }

 private:
  // A view, not a copy: the name passed in must outlive the family, as the string literals used
  // here do.
  std::string_view name_;
};

// The intake with its own dispatcher (so each case has its own mismatch lines), for callers from
// the local page (allowed the event and image commands) or from a remote one (refused them).
struct Intake {
  Intake() {
    families.add(std::make_unique<AnyCommand>("event"));
    families.add(std::make_unique<AnyCommand>("image"));
  }
  std::optional<PostedCall> take(std::string_view text, std::string_view frame = kLocal) {
    return take_posted_message(text, frame, dispatcher, Caller{"main", "main"});
  }
  // The failure text of a message that is not taken; "<taken>" otherwise.
  std::string refusal(std::string_view text) {
    try {
      take(text);
    } catch (const Failure& failure) {
      return failure.what();
    }
    return "<taken>";
  }

  static constexpr std::string_view kLocal = "orvane://localhost/index.html";
  const CommandAuthority authority;
  FamilyRegistry families;
  std::ostringstream diagnostics;
  const Dispatcher dispatcher{InvokeKey("KEY"), authority, families, diagnostics};
};

constexpr std::string_view kDropped = "mismatched __ORVANE_INVOKE_KEY__, the request was dropped\n";

// Small messages are built whole, large ones have their payload built only once the key is
// admitted and the call authorized; either way a call is taken only with the key, and a refused
// call carries no payload.
TEST(PostedMessage, CallsAreAdmittedAndAuthorizedBeforeTheirPayloadIsTaken) {
  for (const std::size_t size : {std::size_t{100}, std::size_t{200'000}}) {
    const std::string text = message_of(size, "KEY");
    {
      Intake intake;
      const auto taken = intake.take(text);
      ASSERT_TRUE(taken) << size;
      EXPECT_TRUE(std::holds_alternative<Route>(taken->decision)) << size;
      const InvokeRequest parsed = parse_posted_message(text, Intake::kLocal);
      EXPECT_EQ(std::get<json::value>(taken->request.body), std::get<json::value>(parsed.body));
      EXPECT_EQ(taken->request.cmd, parsed.cmd);
      EXPECT_EQ(intake.diagnostics.str(), "") << size;
    }
    {
      Intake intake;
      const auto refused = intake.take(text, kFrame);
      ASSERT_TRUE(refused) << size;
      EXPECT_EQ(std::get<Refused>(refused->decision).text,
                "Command plugin:event|emit not allowed by ACL");
      EXPECT_TRUE(std::get<json::value>(refused->request.body).is_null()) << size;
    }
    {
      Intake intake;
      EXPECT_FALSE(intake.take(message_of(size, "KEX"))) << size;
      EXPECT_EQ(intake.diagnostics.str(), kDropped) << size;
    }
  }

  // Failures keep their order, before the key: syntax (of the whole text), then the members.
  const std::string broken = message_of(200'000, "KEX").substr(0, 150'000);
  std::string unnamed = message_of(200'000, "KEX");
  unnamed.replace(unnamed.find(R"("plugin:event|emit")"), 19, "7");
  std::string extra_broken = message_of(200'000, "KEY");
  extra_broken.insert(1, R"("extra":[1,2,)");
  for (const std::string& text : {broken, unnamed, extra_broken}) {
    Intake intake;
    const std::string taken = intake.refusal(text);
    EXPECT_EQ(taken, failure(text));
    EXPECT_NE(taken, "<taken>");
    EXPECT_EQ(intake.diagnostics.str(), "");
  }

  Intake intake;
  EXPECT_EQ(intake.refusal(std::string(kMaxPayloadBytes + 1, ' ')),
            "the message is larger than 33554432 bytes");
}

// A large message with another key and a large member besides its payload is dropped, and of it
// the intake builds only the routing members: its payload reads as null (it must be there) and
// other members are left out.
TEST(PostedMessage, LargeMessageIsReadOnlyAsFarAsRoutingNeeds) {
  std::string numbers = "[0";
  for (int i = 1; i < 100'000; ++i) numbers += "," + std::to_string(i);
  numbers += "]";
  std::string text = message_of(100, "KEX");
  // The message becomes large through this extra member, not through its payload. The member holds
  // a "cmd" of its own, which must not be taken for the one at the top level.
  text.insert(1, R"("extra":{"cmd":"plugin:x|y","n":)" + numbers + "},");
  Intake intake;
  EXPECT_FALSE(intake.take(text));
  EXPECT_EQ(intake.diagnostics.str(), kDropped);

  // The members in the first list are built in full, and those in the second only leave a null to
  // show that they were present. "extra" is in neither list and is missing from the result.
  const json::value routing = read_json_selecting(
      text, {"cmd", "callback", "error", "options", "__ORVANE_INVOKE_KEY__"}, {"payload"});
  EXPECT_EQ(routing, json::parse(R"({"cmd":"plugin:event|emit","callback":1,"error":2,)"
                                 R"("options":{},"payload":null,"__ORVANE_INVOKE_KEY__":"KEX"})"));
}

// The image data of a large message for a command that takes it is read packed, as on the fetch
// transport; other commands' payloads are read as they are.
TEST(PostedMessage, LargeImageDataIsReadPacked) {
  // An image of 100 by 100 pixels with 4 bytes each needs 40,000 bytes, which are sent here as a
  // JSON array of numbers.
  std::string rgba = "[7";
  for (int i = 1; i < 40'000; ++i) rgba += ",7";
  rgba += "]";
  // Both commands belong to the image family, so the difference below comes from the command and
  // not from the family.
  for (const std::string command : {"new", "size"}) {
    const std::string text = R"({"cmd":"plugin:image|)" + command +
                             R"(","callback":1,"error":2,"payload":{"rgba":)" + rgba +
                             R"(,"width":100,"height":100},"__ORVANE_INVOKE_KEY__":"KEY"})";
    Intake intake;
    const auto taken = intake.take(text);
    ASSERT_TRUE(taken) << command;
    const json::value& value = std::get<json::value>(taken->request.body).at("rgba");
    if (command == "new") {
      // packed_bytes gives a null result for a value that isn't packed, so this has to hold before
      // the bytes are compared.
      ASSERT_TRUE(packed_bytes(value));
      EXPECT_EQ(*packed_bytes(value), std::string(40'000, '\7'));
    } else {
      ASSERT_TRUE(value.is_array());
      EXPECT_EQ(value.as_array().size(), 40'000u);
    }
  }
}

TEST(PostedMessage, ConsoleErrorScript) {
  EXPECT_EQ(console_error_script("missing field `cmd`"), R"(console.error("missing field `cmd`"))");
  // Quotes, backslashes and line breaks are escaped, since any of them could end or change the
  // string literal. "</script>" stays as it is, because the text is evaluated as a script and not
  // placed in markup.
  EXPECT_EQ(console_error_script("a\"b\\c\nd</script>"), R"(console.error("a\"b\\c\nd</script>"))");
}

// What the relay posted is taken in on the main thread when it is small, and in a task when it is
// large, however quick its command; either way the page's callback runs with the answer.
TEST(PostedMessage, LargeMessagesAreTakenInATask) {
  class Quick final : public CommandFamily {
   public:
    std::string_view name() const override { return "event"; }
    bool has_command(std::string_view) const override { return true; }
    Thread thread(std::string_view) const override { return Thread::Any; }
    void invoke(Invocation call) override { call.resolver.resolve(InvokeResponse::ok_json("7")); }
  };
  for (const std::size_t size : {std::size_t{100}, kAnsweredAtOnceBytes + 1000}) {
    const CommandAuthority authority;
    FamilyRegistry families;
    families.add(std::make_unique<Quick>());
    std::ostringstream diagnostics;
    std::vector<std::function<void()>> tasks;
    bool in_task = false;
    const Dispatcher dispatcher{
        InvokeKey("KEY"), authority, families, diagnostics,
        Executors{[&] { return !in_task; }, [](std::function<void()> work) { work(); },
                  [&](std::function<void()> task) { tasks.push_back(std::move(task)); }}};
    auto webview = std::make_shared<testing::FakePort>("main");
    webview->commits = 2;
    auto text = std::make_shared<const std::string>(message_of(size, "KEY"));
    receive_posted_message(PostedMessage{std::string(Intake::kLocal), *text, text}, webview,
                           dispatcher);
    const bool small = size <= kAnsweredAtOnceBytes;
    EXPECT_EQ(tasks.size(), small ? 0u : 1u) << size;
    EXPECT_EQ(webview->scripts.size(), small ? 1u : 0u) << size;
    // The document is the one shown when the message arrived, not when its task ran.
    webview->commits = 3;
    in_task = true;
    for (auto& task : std::exchange(tasks, {})) task();
    in_task = false;
    EXPECT_TRUE(tasks.empty()) << size;
    ASSERT_EQ(webview->documents.size(), 1u) << size;
    EXPECT_EQ(webview->documents[0].commit, 2u) << size;
    EXPECT_EQ(webview->scripts,
              std::vector<std::string>{answer_script(page_origin(Intake::kLocal), 1, "7")})
        << size;
    EXPECT_TRUE(webview->callbacks.empty()) << size;
  }
}

// Where each outcome of a posted message goes: console errors are evaluated as scripts; an answer
// runs the call's callback or error callback, as its answer script in the bridge's world when small
// and through the answer function when large or when it may name a member "__proto__".
TEST(PostedMessage, AnswersAndConsoleErrorsReachThePage) {
  class Answering final : public CommandFamily {
   public:
    std::string_view name() const override { return "event"; }
    bool has_command(std::string_view) const override { return true; }
    Thread thread(std::string_view) const override { return Thread::Any; }
    // Answers as the payload's member "answer" says.
    void invoke(Invocation call) override {
      const std::string_view answer =
          std::get<json::value>(call.request.body).as_object().at("answer").as_string();
      call.resolver.resolve(answer == "ok"      ? InvokeResponse::ok_json("[1]")
                            : answer == "bytes" ? InvokeResponse::ok_bytes({1, 2})
                            : answer == "bad"   ? InvokeResponse::ok_json("{")
                            : answer == "latin" ? InvokeResponse::error("caf\xe9")
                            : answer == "proto" ? InvokeResponse::ok_json(R"({"__proto__":1})")
                            : answer == "large" ? InvokeResponse::ok_bytes(Bytes(6000, 7))
                                                : InvokeResponse::error("no"));
    }
  };
  using Answers = std::vector<std::pair<std::uint32_t, std::string>>;
  struct Case {
    std::string text;
    std::vector<std::string> scripts;
    Answers callbacks;
  };
  // The answer script the page's bridge world gets for a document of the posting frame's origin.
  const auto answered = [](std::uint32_t id, std::string_view json) {
    return answer_script(page_origin(Intake::kLocal), id, json);
  };
  const auto call = [](std::string_view answer, std::string_view key = "KEY",
                       std::string_view cmd = "plugin:event|emit") {
    return R"({"cmd":")" + std::string(cmd) + R"(","callback":5,"error":6,"payload":{"answer":")" +
           std::string(answer) + R"("},"__ORVANE_INVOKE_KEY__":")" + std::string(key) + "\"}";
  };
  std::string large = "[7";
  for (int i = 1; i < 6000; ++i) large += ",7";
  large += "]";
  const Case cases[] = {
      // The relay refuses these two itself; one that reaches the host anyway is refused there.
      {std::string(kMaxPayloadBytes + 1, ' '),
       {console_error_script(too_large_text("message"))},
       {}},
      {"[1]", {console_error_script("invalid type: sequence, expected a map")}, {}},
      {"{}", {console_error_script("missing field `cmd`")}, {}},
      {call("ok", "KEX"), {}, {}},
      {call("ok"), {answered(5, "[1]")}, {}},
      {call("bytes"), {answered(5, "[1,2]")}, {}},
      {call("bad"), {answered(6, R"("incomplete JSON at line 1 column 2")")}, {}},
      {call("other"), {answered(6, R"("no")")}, {}},
      {call("latin"), {answered(6, "\"caf\xe9\"")}, {}},
      {call("proto"), {}, {{5, R"({"__proto__":1})"}}},
      {call("large"), {}, {{5, large}}},
      {call("ok", "KEY", "plugin:window|close"),
       {answered(6, R"("Command plugin:window|close not allowed by ACL")")},
       {}},
  };
  for (const Case& c : cases) {
    const CommandAuthority authority;
    FamilyRegistry families;
    families.add(std::make_unique<Answering>());
    std::ostringstream diagnostics;
    const Dispatcher dispatcher{InvokeKey("KEY"), authority, families, diagnostics};
    auto webview = std::make_shared<testing::FakePort>("main");
    webview->commits = 4;
    auto text = std::make_shared<const std::string>(c.text);
    PostedMessage posted{std::string(Intake::kLocal), *text, text};
    receive_posted_message(std::move(posted), webview, dispatcher);
    EXPECT_EQ(webview->scripts, c.scripts) << c.text;
    EXPECT_EQ(webview->callbacks, c.callbacks) << c.text;
    // Every answer and console error is for the document that posted the message.
    EXPECT_EQ(webview->documents,
              std::vector<PageDocument>(c.scripts.size() + c.callbacks.size(),
                                        PageDocument{4, page_origin(Intake::kLocal)}))
        << c.text;
  }
}

}  // namespace
}  // namespace kq::bridge
