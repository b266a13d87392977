/*
 * Feeds page messages as text to parse_posted_message and checks both outcomes of the variant it
 * returns: an InvokeRequest built from the JSON members and the frame's URL, or a string saying
 * what was wrong. The failure table fixes the exact wording. The last test checks
 * console_error_script, which turns such a text into a script that logs it.
 */
#include "bridge/posted_message.hpp"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

namespace kq::bridge {
namespace {

namespace json = boost::json;

constexpr std::string_view kFrame = "https://qorva.karvel.ai/app";

// Gives the error text, or a fixed marker when the message was accepted, so one comparison serves
// both refused and accepted input.
std::string failure(std::string_view text, std::string_view frame = kFrame) {
  auto parsed = parse_posted_message(text, frame);
  const auto* error = std::get_if<std::string>(&parsed);
  return error ? *error : "<parsed>";
}

TEST(PostedMessage, AcceptedMessage) {
  // The two ids sit at the ends of the u32 range, 4294967295 and 0. `unknown` and `other` are
  // members the parser must ignore.
  auto parsed = parse_posted_message(
      R"({"cmd":"plugin:event|listen","callback":4294967295,"error":0,)"
      R"("payload":{"event":"x"},"__ORVANE_INVOKE_KEY__":"KEY","unknown":1,)"
      R"("options":{"headers":{"X-One":"1","x-two":"caf\u00e9"},"customProtocolIpcBlocked":true,)"
      R"("other":[]}})",
      kFrame);
  ASSERT_TRUE(std::holds_alternative<InvokeRequest>(parsed)) << std::get<std::string>(parsed);
  const InvokeRequest& r = std::get<InvokeRequest>(parsed);
  EXPECT_EQ(r.cmd, "plugin:event|listen");
  EXPECT_EQ(r.callback, 4294967295u);
  EXPECT_EQ(r.error, 0u);
  EXPECT_EQ(r.invoke_key, "KEY");
  EXPECT_EQ(r.url, kFrame);
  EXPECT_EQ(std::get<json::value>(r.body), json::parse(R"({"event":"x"})"));
  // Names keep their case and their order, and the escaped e-acute arrives as its two UTF-8 bytes.
  EXPECT_EQ(r.headers.items(), (std::vector<std::pair<std::string, std::string>>{
                                   {"X-One", "1"}, {"x-two", "caf\xC3\xA9"}}));
}

TEST(PostedMessage, OptionalMembers) {
  // Options left out, null, empty or with null members must all read as no headers.
  for (const char* options : {"", R"(,"options":null)", R"(,"options":{})",
                              R"(,"options":{"headers":null,"customProtocolIpcBlocked":null})"}) {
    const std::string text =
        std::string(
            R"({"cmd":"c","callback":1,"error":2,"payload":null,"__ORVANE_INVOKE_KEY__":"k")") +
        options + "}";
    auto parsed = parse_posted_message(text, "orvane://localhost/");
    ASSERT_TRUE(std::holds_alternative<InvokeRequest>(parsed)) << text;
    EXPECT_TRUE(std::get<InvokeRequest>(parsed).headers.empty());
    // A null payload still counts as a payload, while leaving the member out is an error in the
    // failure table.
    EXPECT_TRUE(std::get<json::value>(std::get<InvokeRequest>(parsed).body).is_null());
  }
}

TEST(PostedMessage, Failures) {
  // Has every required member except the payload, and ends in a comma so that a case can add that
  // and its options.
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
  // Not every scheme needs a host: about:blank passes.
  for (const char* frame : {"about:blank", "orvane://localhost", "https://a.example:8080/x?y"})
    EXPECT_EQ(failure(message, frame), "<parsed>") << frame;
}

TEST(PostedMessage, ConsoleErrorScript) {
  EXPECT_EQ(console_error_script("missing field `cmd`"), R"(console.error("missing field `cmd`"))");
  // Quote, backslash and newline are escaped, since a raw one would end or break the string
  // literal; the script end tag stays as it is.
  EXPECT_EQ(console_error_script("a\"b\\c\nd</script>"), R"(console.error("a\"b\\c\nd</script>"))");
}

}  // namespace
}  // namespace kq::bridge
