#include "bridge/callback_script.hpp"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

namespace kq::bridge {
namespace {

namespace json = boost::json;

constexpr std::string_view kRun = "window.__ORVANE_INTERNALS__.runCallback(";

// JSON text of exactly `size` bytes: `open` "aaa..." `close`, or a string when `open` is empty.
std::string json_of_size(std::size_t size, std::string_view open, std::string_view close) {
  const std::size_t filler = size - open.size() - close.size() - 2;
  return std::string(open) + "\"" + std::string(filler, 'a') + "\"" + std::string(close);
}

// The argument of a runCallback script for `id`.
std::string argument_of(const std::string& script, std::uint32_t id) {
  const std::string head = std::string(kRun) + std::to_string(id) + ", ";
  EXPECT_TRUE(script.starts_with(head) && script.ends_with(")")) << script.substr(0, 80);
  return script.substr(head.size(), script.size() - head.size() - 1);
}

// Undoes the escaping of a single-quoted script literal (the escapes the formatter writes).
std::string unescape_literal(std::string_view literal) {
  std::string out;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    char c = literal[i];
    if (c == '\\') {
      c = literal[++i];
      c = c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    } else {
      EXPECT_NE(c, '\'') << "unescaped quote at " << i;
      EXPECT_NE(c, '\n');
    }
    out += c;
  }
  return out;
}

TEST(CallbackScript, SizeAndShapeDecideTheForm) {
  struct Case {
    std::string text;
    bool parsed;
  };
  const Case cases[] = {
      {json_of_size(10240, "[", "]"), false},       {json_of_size(10240, "{\"k\":", "}"), false},
      {json_of_size(10241, "[", "]"), true},        {json_of_size(10241, "{\"k\":", "}"), true},
      {json_of_size(10241, "", ""), false},  // a long string
      {" " + json_of_size(10240, "[", "]"), false}, {"[1]", false},
  };
  for (const Case& c : cases) {
    const std::string argument = argument_of(format_callback(7, c.text), 7);
    if (c.parsed) {
      EXPECT_EQ(argument, "JSON.parse('" + c.text + "')") << c.text.size();
    } else {
      EXPECT_EQ(argument, c.text) << c.text.size();
    }
  }
  EXPECT_EQ(format_callback(4294967295u, "null"),
            "window.__ORVANE_INTERNALS__.runCallback(4294967295, null)");
}

// The answer script is one call of the bridge world's function with one JSON array (the form the
// script engine reads as data): the origin as a string, the id, the value's text as it is, of any
// size (what the page gets from it: page_scripts_test's harness).
TEST(CallbackScript, AnswerScriptIsOneCallWithOneArray) {
  struct Case {
    std::string_view origin;
    std::uint32_t id;
    std::string json;
    std::string script;
  };
  const std::string big = "\"" + std::string(20000, 'x') + "\"";
  const Case cases[] = {
      {"orvane://localhost", 7, "[1]", R"(__ORVANE_ANSWER__(["orvane://localhost",7,[1]]))"},
      {"http://127.0.0.1:48765", 4294967295u, "null",
       R"(__ORVANE_ANSWER__(["http://127.0.0.1:48765",4294967295,null]))"},
      {"", 0, R"({"a":"'\n"})", R"(__ORVANE_ANSWER__(["",0,{"a":"'\n"}]))"},
      {"a\"b", 1, big, "__ORVANE_ANSWER__([\"a\\\"b\",1," + big + "])"},
  };
  for (const Case& c : cases) EXPECT_EQ(answer_script(c.origin, c.id, c.json), c.script) << c.id;
}

TEST(CallbackScript, EscapedContentSurvives) {
  const std::string text = "[\"it's\",\"back\\\\slash \\\"q\\\" \\u2028\",\n\r" +
                           json_of_size(10300, "{\"'\\\\\":", "}") + "]";
  ASSERT_NO_THROW(json::parse(text));
  const std::string argument = argument_of(format_callback(1, text), 1);
  ASSERT_TRUE(argument.starts_with("JSON.parse('") && argument.ends_with("')"));
  const std::string literal = argument.substr(12, argument.size() - 14);
  EXPECT_EQ(unescape_literal(literal), text);
  EXPECT_NE(literal.find(R"(it\'s)"), std::string::npos);
  EXPECT_NE(literal.find(R"(back\\\\slash)"), std::string::npos);
}

TEST(CallbackScript, LiteralLimit) {
  // The literal is "JSON.parse('" + text + "')": 14 bytes more than the text, plus escapes.
  const std::string text = json_of_size(20000, "[", "]");
  const std::string quoted = json_of_size(20000, "[\"'\",", "]");
  const std::pair<std::size_t, std::string> cases[] = {
      {20015, text}, {20014, text}, {20016, quoted}, {20015, quoted}};
  for (const auto& [limit, t] : cases) {
    const std::string argument = argument_of(format_callback(2, t, limit), 2);
    const std::size_t literal = t.size() + 14 + (t == quoted ? 1 : 0);
    EXPECT_EQ(argument.starts_with("JSON.parse("), literal < limit) << limit;
    EXPECT_EQ(argument.size(), literal < limit ? literal : t.size()) << limit;
  }
  EXPECT_EQ(kMaxJsonParseLiteral, 1073741822u);
}

// The answers of the message transport: which callback runs, with what JSON text, and whether it
// goes to the fixed function: large text, and text that may name "__proto__", which a script
// literal would read as the prototype; text that is not UTF-8 cannot be a string argument.
TEST(CallbackScript, MessageTransportAnswers) {
  struct Case {
    InvokeResponse response;
    std::uint32_t id;
    std::string json;
    bool utf8;
    bool through_function;
  };
  const Case cases[] = {
      {InvokeResponse::ok_json(R"({"a":[1,2]})"), 10, R"({"a":[1,2]})", true, false},
      {InvokeResponse::ok_json(R"({"__proto__":{"x":1}})"), 10, R"({"__proto__":{"x":1}})", true,
       true},
      {InvokeResponse::ok_json(R"({"\u005f_proto__":1})"), 10, R"({"\u005f_proto__":1})", true,
       true},
      {InvokeResponse::ok_bytes({0, 9, 10, 99, 100, 255}), 10, "[0,9,10,99,100,255]", true, false},
      {InvokeResponse::ok_bytes({}), 10, "[]", true, false},
      {InvokeResponse::error("Command x not found"), 20, R"("Command x not found")", true, false},
      {InvokeResponse::error_value(json::parse(R"({"code":1})")), 20, R"({"code":1})", true, false},
      {InvokeResponse::ok_json("{oops"), 20, R"("syntax error at line 1 column 2")", true, false},
      {InvokeResponse::ok_json(""), 20, R"("incomplete JSON at line 1 column 1")", true, false},
      // Text that is not UTF-8 is no JSON for the reader...
      {InvokeResponse::ok_json("\"\xff\""), 20, R"("syntax error at line 1 column 2")", true,
       false},
      // ...but an error value's string is written as it was given.
      {InvokeResponse::error("bad \xff byte"), 20, "\"bad \xff byte\"", false, false},
      {InvokeResponse::error("__proto__ \xff"), 20, "\"__proto__ \xff\"", false, false},
      {InvokeResponse::error("\xe2\x82\xac 5"), 20, "\"\xe2\x82\xac 5\"", true, false},
  };
  for (const Case& c : cases) {
    const CallbackAnswer answer = message_transport_answer(c.response, 10, 20);
    EXPECT_EQ(answer.id, c.id) << c.json;
    EXPECT_EQ(answer.json, c.json);
    EXPECT_EQ(answer.utf8, c.utf8) << c.json;
    EXPECT_EQ(answer.through_function(), c.through_function) << c.json;
    EXPECT_EQ(answer.script(), format_callback(c.id, c.json));
  }

  // Large answers are passed as their text, which the fixed function parses; their script still
  // takes the JSON.parse form.
  const CallbackAnswer large =
      message_transport_answer(InvokeResponse::ok_bytes(Bytes(6000, 7)), 1, 2);
  EXPECT_TRUE(large.through_function());
  EXPECT_FALSE(message_transport_answer(
                   InvokeResponse::ok_json(std::string(kInlineJsonLimit - 1, ' ') + "1"), 1, 2)
                   .through_function());
  EXPECT_EQ(large.json.size(), 6000u * 2 + 1);
  EXPECT_TRUE(large.json.starts_with("[7,7,") && large.json.ends_with(",7]"));
  EXPECT_TRUE(
      large.script().starts_with("window.__ORVANE_INTERNALS__.runCallback(1, JSON.parse('[7,7,"));
}

// Around the size limit, by the first character: only a large object or array goes to the fixed
// function (the only texts whose script would use JSON.parse); a long string or number is
// evaluated inline, "__proto__" and escapes in it notwithstanding.
TEST(CallbackScript, LargeAnswersByKind) {
  struct Case {
    std::string json;
    bool through_function;
  };
  const auto text = [](std::size_t size, char open, std::string_view inside = {}) {
    const char close = open == '[' ? ']' : open == '{' ? '}' : '"';
    if (open == '{') {
      std::string out = R"({"a":")";
      out += inside;
      out.append(size - out.size() - 2, 'x');
      return out + "\"}";
    }
    std::string out(1, open);
    out += inside;
    out.append(size - out.size() - 1, open == '[' ? ' ' : 'x');
    return out + close;
  };
  const Case cases[] = {
      {text(kInlineJsonLimit, '['), false},
      {text(kInlineJsonLimit + 1, '['), true},
      {text(kInlineJsonLimit + 1, '{'), true},
      {text(kInlineJsonLimit, '"'), false},
      {text(kInlineJsonLimit + 1, '"'), false},
      {text(kInlineJsonLimit + 1, '"', "__proto__ \\u0041"), false},
      {"1" + std::string(kInlineJsonLimit, '0'), false},
  };
  for (const Case& c : cases) {
    const CallbackAnswer answer = message_transport_answer(InvokeResponse::ok_json(c.json), 3, 4);
    EXPECT_EQ(answer.through_function(), c.through_function)
        << c.json.substr(0, 16) << " " << c.json.size();
    // What is evaluated is exactly the callback script.
    EXPECT_EQ(answer.script().find("JSON.parse") != std::string::npos, c.through_function)
        << c.json.size();
  }
  // A literal at the limit is not used: the text goes inline, and so not to the function.
  const std::string big = text(kInlineJsonLimit + 1, '[');
  EXPECT_TRUE(is_large_structure(big, big.size() + 15));
  EXPECT_FALSE(is_large_structure(big, big.size() + 14));
  EXPECT_EQ(format_callback(1, big, big.size() + 14),
            "window.__ORVANE_INTERNALS__.runCallback(1, " + big + ")");
  const std::string quotes = "['" + std::string(kInlineJsonLimit, ' ') + "']";  // two escapes
  EXPECT_TRUE(is_large_structure(quotes, quotes.size() + 17));
  EXPECT_FALSE(is_large_structure(quotes, quotes.size() + 16));
}

}  // namespace
}  // namespace kq::bridge
