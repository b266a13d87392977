/*
 * Checks the Z85 encoder, the shape of generated keys and their comparison with a received text.
 */
#include "bridge/invoke_key.hpp"

#include <gtest/gtest.h>

#include <set>

namespace kq::bridge {
namespace {

TEST(InvokeKey, Z85KnownVectors) {
  const std::uint8_t hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(hello), "HelloWorld");
  const std::uint8_t zeros[4] = {};
  EXPECT_EQ(z85_encode(zeros), "00000");
  // Four bytes become five base-85 digits, highest first; the largest value still fits, as 85^5 is
  // 4437053125 and 2^32 is 4294967296.
  const std::uint8_t ones[4] = {0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(z85_encode(ones), "%nSc0");
  EXPECT_EQ(z85_encode({}), "");
}

TEST(InvokeKey, GeneratedKeysAreTwentyZ85Characters) {
  const std::string alphabet =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  // A repeated key would leave the set smaller than 32.
  std::set<std::string> seen;
  for (int i = 0; i < 32; ++i) {
    const InvokeKey key = InvokeKey::generate();
    ASSERT_EQ(key.text().size(), 20u);
    EXPECT_EQ(key.text().find_first_not_of(alphabet), std::string::npos) << key.text();
    seen.insert(key.text());
  }
  EXPECT_EQ(seen.size(), 32u);
}

TEST(InvokeKey, MatchesExactlyTheSameText) {
  const InvokeKey key("0123456789abcdefghij");
  EXPECT_TRUE(key.matches("0123456789abcdefghij"));
  // Near misses: empty, one character short, one too many, another first character and another
  // case at the end.
  for (const char* other : {"", "0123456789abcdefghi", "0123456789abcdefghijk",
                            "1123456789abcdefghij", "0123456789abcdefghiJ"})
    EXPECT_FALSE(key.matches(other)) << other;
}

}  // namespace
}  // namespace kq::bridge
