#include "base/http.hpp"

#include <gtest/gtest.h>

namespace kq::http {
namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

TEST(MediaTypeTest, ParsesTypeSubtypeAndParameters) {
  struct Case {
    std::string_view text;
    MediaType expected;
    std::string_view canonical;
  };
  const Case cases[] = {
      {"application/json", {"application", "json", {}}, "application/json"},
      {"Application/JSON", {"application", "json", {}}, "application/json"},
      {" \tapplication/octet-stream\t ",
       {"application", "octet-stream", {}},
       "application/octet-stream"},
      {"application/json; charset=utf-8",
       {"application", "json", {{"charset", "utf-8"}}},
       "application/json;charset=utf-8"},
      {"text/plain;Charset=\"UTF-8\"",
       {"text", "plain", {{"charset", "UTF-8"}}},
       "text/plain;charset=UTF-8"},
      {"text/plain; a=\"x \\\"y\\\\\"",
       {"text", "plain", {{"a", "x \"y\\"}}},
       "text/plain;a=\"x \\\"y\\\\\""},
      {"text/plain; a=\"\"", {"text", "plain", {{"a", ""}}}, "text/plain;a=\"\""},
      {"text/plain;;a=b; ;", {"text", "plain", {{"a", "b"}}}, "text/plain;a=b"},
      {"application/json;", {"application", "json", {}}, "application/json"},
      {"multipart/form-data ; boundary=--x.y_z ; b=2",
       {"multipart", "form-data", {{"boundary", "--x.y_z"}, {"b", "2"}}},
       "multipart/form-data;boundary=--x.y_z;b=2"},
      {"a!#$%&'*+-.^_`|~0/9", {"a!#$%&'*+-.^_`|~0", "9", {}}, "a!#$%&'*+-.^_`|~0/9"},
      {"text/x; q=\"caf\xC3\xA9\"",
       {"text", "x", {{"q", "caf\xC3\xA9"}}},
       "text/x;q=\"caf\xC3\xA9\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<MediaType> parsed = parse_media_type(c.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, c.expected);
    EXPECT_EQ(parsed->to_string(), c.canonical);
    EXPECT_EQ(parse_media_type(parsed->to_string()), parsed);
  }
}

TEST(MediaTypeTest, RejectsMalformedText) {
  for (std::string_view text : {
           "",
           " \t ",
           "application",
           "application/",
           "/json",
           "application /json",
           "application/ json",
           "application//json",
           "app@/json",
           "text/plain x",
           "text/plain, text/html",
           "text/plain; charset",
           "text/plain; charset=",
           "text/plain; =x",
           "text/plain; a = b",
           "text/plain; a=b c",
           "text/plain; a=\"unterminated",
           "text/plain; a=\"bad\\",
           "text/plain; a=\"ctl\x01\"",
           "text/plain; a=\"x\"y",
           "text/plain\r\n",
       }) {
    EXPECT_EQ(parse_media_type(text), std::nullopt) << text;
  }
  EXPECT_EQ(parse_media_type(std::string_view("text/pl\0ain", 11)), std::nullopt);
}

TEST(MediaTypeTest, ExactlyMeansSameEssenceAndNoParameters) {
  struct Case {
    std::string_view text;
    bool json;
    bool octet_stream;
  };
  const Case cases[] = {
      {"application/json", true, false},
      {"APPLICATION/Json", true, false},
      {"application/json ;", true, false},
      {"application/json; charset=utf-8", false, false},
      {"application/octet-stream", false, true},
      {"application/Octet-Stream", false, true},
      {"application/octet-stream;a=b", false, false},
      {"application/jsonx", false, false},
      {"application/ld+json", false, false},
      {"text/json", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<MediaType> parsed = parse_media_type(c.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->is_exactly("application/json"), c.json);
    EXPECT_EQ(parsed->is_exactly("Application/JSON"), c.json);
    EXPECT_EQ(parsed->is_exactly("application/octet-stream"), c.octet_stream);
  }
}

TEST(HeadersTest, NamesCompareWithoutCaseAndKeepTheirOrder) {
  Headers headers{{"Content-Type", "a"}, {"X-One", "1"}, {"content-type", "b"}};
  ASSERT_TRUE(headers.find("CONTENT-TYPE"));
  EXPECT_EQ(*headers.find("CONTENT-TYPE"), "a") << "the first value";
  EXPECT_EQ(headers.find("X-Two"), nullptr);
  headers.set("CONTENT-type", "c");
  EXPECT_EQ(headers.items(), (std::vector<Headers::Field>{{"X-One", "1"}, {"CONTENT-type", "c"}}));
  EXPECT_FALSE(iequals("ab", "abc"));
  EXPECT_TRUE(iequals("Orvane-Response", "orvane-RESPONSE"));
}

TEST(HeadersTest, RequestHeadersReadFromMemoryOrFromTheirSource) {
  const RequestHeaders held(Headers{{"Origin", "a"}, {"origin", "b"}});
  EXPECT_EQ(held.find("ORIGIN"), std::optional<std::string>("a"));
  EXPECT_EQ(held.find("X-Two"), std::nullopt);
  EXPECT_EQ(held.read().size(), 2U);
  EXPECT_TRUE(RequestHeaders().read().empty());

  int lookups = 0;
  int reads = 0;
  const RequestHeaders source(
      [&](std::string_view name) {
        ++lookups;
        return name == "Origin" ? std::optional<std::string>("c") : std::nullopt;
      },
      [&] {
        return ++reads, Headers{{"Origin", "c"}, {"X-Large", "d"}};
      });
  EXPECT_EQ(source.find("Origin"), std::optional<std::string>("c"));
  EXPECT_EQ(source.find("X-Large"), std::nullopt) << "asked of the source, not of a copy";
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(source.read().size(), 2U);
  EXPECT_EQ(lookups, 2);
  EXPECT_EQ(reads, 1);
}

}  // namespace
}  // namespace kq::http
