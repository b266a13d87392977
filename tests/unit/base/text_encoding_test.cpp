#include "base/text_encoding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kq {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(TextEncoding, Utf8RepairReplacesEachMaximalSubpart) {
  const std::pair<std::string_view, std::string> cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"\xFF", kFffd},
      {"a\xF0\x9F\x98", "a" + kFffd},
      {"\xC0\xAF", kFffd + kFffd},
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},
      {"\xE2\x82x", kFffd + "x"},
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(to_valid_utf8(in), out) << in;
}

TEST(TextEncoding, CodePointsAreDecodedOnlyFromWellFormedSequences) {
  struct Case {
    std::string_view bytes;
    std::optional<char32_t> code_point;  // of the sequence at the start
    std::size_t next;                    // where the decoder is left
  };
  const Case cases[] = {
      {"a", U'a', 1},
      {"\xC3\xA9x", U'\u00E9', 2},
      {"\xE0\xA4\xBE", U'\u093E', 3},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
      {"", std::nullopt, 0},
      {"\xC0\xAF", std::nullopt, 0},          // overlong
      {"\xE0\x80\xAF", std::nullopt, 0},      // overlong
      {"\xED\xA0\x80", std::nullopt, 0},      // surrogate
      {"\xF4\x90\x80\x80", std::nullopt, 0},  // past U+10FFFF
      {"\xE2\x82", std::nullopt, 0},          // cut short
      {"\x80", std::nullopt, 0},              // a continuation byte
      {"\xFF", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    std::size_t i = 0;
    EXPECT_EQ(next_code_point(c.bytes, i), c.code_point) << c.bytes;
    EXPECT_EQ(i, c.next) << c.bytes;
  }
  // From the middle of a text.
  const std::string_view text = "x\xC3\xA9\xE2\x82\xAC";
  std::size_t i = 1;
  EXPECT_EQ(next_code_point(text, i), U'\u00E9');
  EXPECT_EQ(next_code_point(text, i), U'\u20AC');
  EXPECT_EQ(i, text.size());
  EXPECT_EQ(next_code_point(text, i), std::nullopt);
}

TEST(TextEncoding, PercentDecodingKeepsMalformedEscapes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a%20b", "a b"}, {"%2f%2F", "//"}, {"%", "%"},       {"%4", "%4"},
      {"%zz", "%zz"},   {"%%41", "%A"},   {"100%", "100%"}, {"%E9", "\xE9"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode(in), out) << in;
}

}  // namespace
}  // namespace kq
