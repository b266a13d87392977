// Randomness from the operating system's entropy source.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>

namespace kq::config {

// Raised when the operating system cannot supply randomness; carries the system error.
class EntropyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Fills `out` from getentropy; throws EntropyError on failure.
void fill_random(std::span<std::uint8_t> out);
std::uint32_t random_u32();
std::uint64_t random_u64();

}  // namespace kq::config
