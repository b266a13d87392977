#include "base/number_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kq {
namespace {

// What std::to_chars writes here (libstdc++), where it has the floating-point overloads.
std::string to_chars_text(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  EXPECT_EQ(error, std::errc());
  return std::string(buffer, end);
}

TEST(ShortestText, WritesWhatToCharsWrites) {
  using limits = std::numeric_limits<double>;
  std::vector<double> values = {0.0,
                                1.0,
                                0.1,
                                0.3,
                                1.5,
                                100.0,
                                123456.0,
                                1e15,
                                1e16,
                                1e21,
                                1e22,
                                1e23,
                                1e-5,
                                1e-7,
                                0.000123,
                                9007199254740993.0,
                                9007199254740992.0,
                                4.35,
                                2.5e-8,
                                5e-324,
                                limits::min(),
                                limits::max(),
                                limits::epsilon(),
                                limits::infinity(),
                                limits::quiet_NaN()};
  for (int e = -1074; e <= 1023; ++e) values.push_back(std::ldexp(1.0, e));  // powers of two
  for (int e = -323; e <= 308; ++e) values.push_back(std::pow(10.0, e));
  for (std::int64_t n = 1; n <= 1'000'000'000'000'000'000; n *= 7) {
    values.push_back(static_cast<double>(n));
    values.push_back(static_cast<double>(n) / 1000.0);
  }
  std::mt19937_64 random(20270103);
  for (int i = 0; i < 200'000; ++i) {  // every exponent and mantissa alike
    const double d = std::bit_cast<double>(random());
    if (std::isfinite(d)) values.push_back(d);
  }
  std::uniform_real_distribution<double> ordinary(-1e6, 1e6);
  for (int i = 0; i < 50'000; ++i) values.push_back(ordinary(random));
  for (int i = 0; i < 10'000; ++i) {  // a few decimal digits: the values people write
    values.push_back(std::round(ordinary(random)) / 100.0);
  }
  for (const double v : std::vector<double>(values)) {
    values.push_back(-v);
    values.push_back(std::nextafter(v, limits::infinity()));
  }
  int mismatches = 0;
  for (const double v : values) {
    const std::string expected = to_chars_text(v);
    if (shortest_text(v) != expected && ++mismatches <= 10) {
      ADD_FAILURE() << "for " << expected << " wrote " << shortest_text(v);
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << values.size();
}

TEST(ShortestText, NotFinite) {
  using limits = std::numeric_limits<double>;
  EXPECT_EQ(shortest_text(limits::infinity()), "inf");
  EXPECT_EQ(shortest_text(-limits::infinity()), "-inf");
  EXPECT_EQ(shortest_text(limits::quiet_NaN()), "nan");
  EXPECT_EQ(shortest_text(-limits::quiet_NaN()), "-nan");
  EXPECT_EQ(shortest_text(-0.0), "-0");
}

}  // namespace
}  // namespace kq
