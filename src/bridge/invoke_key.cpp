/*
 * Makes the invoke key as printable text from random bytes and compares a presented key with it.
 */
#include "bridge/invoke_key.hpp"

#include <array>
#include <cassert>

#include "config/entropy.hpp"

namespace kq::bridge {

std::string z85_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  assert(bytes.size() % 4 == 0);
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    // The first byte is the most significant, whatever the machine's byte order.
    std::uint32_t value = std::uint32_t{bytes[i]} << 24 | std::uint32_t{bytes[i + 1]} << 16 |
                          std::uint32_t{bytes[i + 2]} << 8 | std::uint32_t{bytes[i + 3]};
    char chunk[5];
    // Remainders come lowest digit first, so the chunk fills from its end: bytes 0, 0, 0, 1 give
    // "00001".
    for (int d = 4; d >= 0; --d) {
      chunk[d] = kAlphabet[value % 85];
      value /= 85;
    }
    out.append(chunk, 5);
  }
  return out;
}

InvokeKey InvokeKey::generate() {
  std::array<std::uint8_t, 16> bytes;
  config::fill_random(bytes);
  return InvokeKey(z85_encode(bytes));
}

bool InvokeKey::matches(std::string_view presented) const {
  if (presented.size() != text_.size()) return false;
  // Differences are gathered over the whole text instead of returning at the first one, which
  // keeps the timing independent of its position.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < text_.size(); ++i)
    diff |= static_cast<unsigned char>(text_[i] ^ presented[i]);
  return diff == 0;
}

}  // namespace kq::bridge
