#include "config/entropy.hpp"

#include <sys/random.h>  // getentropy: here on macOS; Linux has it in <unistd.h> too

#include <cerrno>
#include <cstring>
#include <string>

namespace kq::config {

void fill_random(std::span<std::uint8_t> out) {
  // getentropy serves at most 256 bytes a call.
  while (!out.empty()) {
    const std::size_t n = std::min<std::size_t>(out.size(), 256);
    if (getentropy(out.data(), n) != 0) {
      const int err = errno;
      throw EntropyError("getentropy failed: " + std::string(std::strerror(err)) + " (os error " +
                         std::to_string(err) + ")");
    }
    out = out.subspan(n);
  }
}

std::uint32_t random_u32() {
  std::uint8_t b[4];
  fill_random(b);
  std::uint32_t v;
  std::memcpy(&v, b, sizeof v);
  return v;
}

std::uint64_t random_u64() {
  std::uint8_t b[8];
  fill_random(b);
  std::uint64_t v;
  std::memcpy(&v, b, sizeof v);
  return v;
}

}  // namespace kq::config
