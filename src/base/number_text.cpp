#include "base/number_text.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kq {

std::string shortest_text(double value) {
  const bool negative = std::signbit(value);
  if (std::isnan(value)) return negative ? "-nan" : "nan";
  if (std::isinf(value)) return negative ? "-inf" : "inf";
  // A JSON number: digits ("." digits)? ("E" "-"? digits)?, e.g. "1.2345E-7", "0E0".
  const std::string json = boost::json::serialize(boost::json::value(std::abs(value)));
  const std::size_t e = json.find_first_of("Ee");
  const std::string_view mantissa = std::string_view(json).substr(0, e);
  // The value is `digits` times ten to `scale`.
  int scale = e == std::string::npos ? 0 : std::atoi(json.c_str() + e + 1);
  std::string digits;
  bool after_point = false;
  for (const char c : mantissa) {
    if (c == '.') {
      after_point = true;
      continue;
    }
    if (after_point) --scale;
    if (c != '0' || !digits.empty()) digits += c;
  }
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++scale;
  }
  if (digits.empty()) return negative ? "-0" : "0";
  const int exponent = scale + static_cast<int>(digits.size()) - 1;  // of the first digit

  const auto n = static_cast<int>(digits.size());
  std::string text = negative ? "-" : "";
  std::string scientific = digits.substr(0, 1);
  if (n > 1) scientific += "." + digits.substr(1);
  const int magnitude = std::abs(exponent);
  scientific += exponent < 0 ? "e-" : "e+";
  if (magnitude < 10) scientific += '0';
  scientific += std::to_string(magnitude);
  const int fixed_length = exponent < 0        ? n + 1 - exponent
                           : exponent >= n - 1 ? exponent + 1
                                               : n + 1;
  if (static_cast<std::size_t>(fixed_length) > scientific.size()) return text + scientific;

  if (exponent < 0) {
    text += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else if (exponent < n - 1) {
    text += digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
            digits.substr(static_cast<std::size_t>(exponent) + 1);
  } else {
    // A whole number is written in full, as "%.0f" writes it (no locale reaches it): above 2^53
    // its digits go on past the shortest ones (2^55 is "36028797018963968", not ...970).
    char whole[32];  // fixed notation wins only up to 22 digits
    std::snprintf(whole, sizeof whole, "%.0f", std::abs(value));
    text += whole;
  }
  return text;
}

}  // namespace kq
