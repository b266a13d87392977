#include "base/text_encoding.hpp"

#include <gtest/gtest.h>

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

TEST(TextEncoding, PercentDecodingKeepsMalformedEscapes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a%20b", "a b"}, {"%2f%2F", "//"}, {"%", "%"},       {"%4", "%4"},
      {"%zz", "%zz"},   {"%%41", "%A"},   {"100%", "100%"}, {"%E9", "\xE9"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode(in), out) << in;
}

}  // namespace
}  // namespace kq
