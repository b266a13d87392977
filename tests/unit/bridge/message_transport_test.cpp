#include "bridge/message_transport.hpp"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include <sstream>

#include "base/failure.hpp"
#include "bridge/arguments.hpp"

namespace kq::bridge {
namespace {

namespace json = boost::json;

constexpr std::string_view kFrame = "https://qorva.karvel.ai/app";

std::string failure(std::string_view text, std::string_view frame = kFrame) {
  try {
    parse_posted_message(text, frame);
  } catch (const Failure& error) {
    return error.what();
  }
  return "<parsed>";
}

TEST(PostedMessage, AcceptedMessage) {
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
  EXPECT_EQ(r.url, kFrame);
  EXPECT_EQ(std::get<json::value>(r.body), json::parse(R"({"event":"x"})"));
  EXPECT_EQ(r.headers.items(), (std::vector<std::pair<std::string, std::string>>{
                                   {"X-One", "1"}, {"x-two", "caf\xC3\xA9"}}));
}

TEST(PostedMessage, OptionalMembers) {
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
  std::string payload = "[";
  while (payload.size() < size) payload += "12345678,";
  payload.back() = ']';
  return std::string(R"({"cmd":"plugin:event|emit","callback":1,"error":2,)") +
         R"("options":{},"payload":)" + payload + R"(,"__ORVANE_INVOKE_KEY__":")" +
         std::string(key) + "\"}";
}

TEST(PostedMessage, LargeMessagesAreAdmittedBeforeTheirPayloadIsBuilt) {
  const CommandAuthority authority;
  const FamilyRegistry families;
  std::ostringstream diagnostics;
  const Dispatcher dispatcher(InvokeKey("KEY"), authority, families, diagnostics);
  auto take = [&](const std::string& text) {
    diagnostics.str("");
    return take_posted_message(text, kFrame, dispatcher);
  };
  // The failure text of a message that is not taken.
  auto refusal = [&](const std::string& text) -> std::string {
    diagnostics.str("");
    try {
      take_posted_message(text, kFrame, dispatcher);
    } catch (const Failure& failure) {
      return failure.what();
    }
    return "<taken>";
  };

  for (const std::size_t size : {std::size_t{100}, std::size_t{200'000}}) {
    const std::string text = message_of(size, "KEY");
    const auto taken = take(text);
    ASSERT_TRUE(taken) << size;
    EXPECT_EQ(std::get<json::value>(taken->body),
              std::get<json::value>(parse_posted_message(text, kFrame).body));
    EXPECT_EQ(diagnostics.str(), "") << size;
  }

  // A large message with another key is dropped, reported once; a small one is left to dispatch.
  EXPECT_FALSE(take(message_of(200'000, "KEX")));
  EXPECT_EQ(diagnostics.str(), "mismatched __ORVANE_INVOKE_KEY__, the request was dropped\n");
  const auto small = take(message_of(100, "KEX"));
  ASSERT_TRUE(small);
  EXPECT_EQ(diagnostics.str(), "");

  // Failures keep their order, before the key: syntax, then the members.
  const std::string broken = message_of(200'000, "KEX").substr(0, 150'000);
  std::string unnamed = message_of(200'000, "KEX");
  unnamed.replace(unnamed.find(R"("plugin:event|emit")"), 19, "7");
  for (const std::string& text : {broken, unnamed}) {
    const std::string taken = refusal(text);
    EXPECT_EQ(taken, failure(text));
    EXPECT_NE(taken, "<taken>");
    EXPECT_EQ(diagnostics.str(), "");
  }

  EXPECT_EQ(refusal(std::string(kMaxPayloadBytes + 1, ' ')),
            "the message is larger than 33554432 bytes");
}

// The image data of a large message for a command that takes it is read packed, as on the fetch
// transport; other commands' payloads are read as they are.
TEST(PostedMessage, LargeImageDataIsReadPacked) {
  class Images final : public CommandFamily {
   public:
    std::string_view name() const override { return "image"; }
    bool has_command(std::string_view) const override { return true; }
    void invoke(Invocation) override {}
    bool takes_image_data(std::string_view command) const override { return command == "new"; }
  };
  const CommandAuthority authority;
  FamilyRegistry families;
  families.add(std::make_unique<Images>());
  std::ostringstream diagnostics;
  const Dispatcher dispatcher(InvokeKey("KEY"), authority, families, diagnostics);
  std::string rgba = "[7";
  for (int i = 1; i < 40'000; ++i) rgba += ",7";
  rgba += "]";
  for (const std::string command : {"new", "size"}) {
    const std::string text = R"({"cmd":"plugin:image|)" + command +
                             R"(","callback":1,"error":2,"payload":{"rgba":)" + rgba +
                             R"(,"width":100,"height":100},"__ORVANE_INVOKE_KEY__":"KEY"})";
    const auto taken = take_posted_message(text, kFrame, dispatcher);
    ASSERT_TRUE(taken) << command;
    const json::value& value = std::get<json::value>(taken->body).at("rgba");
    if (command == "new") {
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
  EXPECT_EQ(console_error_script("a\"b\\c\nd</script>"), R"(console.error("a\"b\\c\nd</script>"))");
}

}  // namespace
}  // namespace kq::bridge
