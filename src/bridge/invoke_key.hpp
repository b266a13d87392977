// The process's invoke key: proves that a request comes from a page that ran the bridge scripts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kq::bridge {

// Z85 text of `bytes`, whose length must be a multiple of 4 (5 characters per 4 bytes).
std::string z85_encode(std::span<const std::uint8_t> bytes);

class InvokeKey {
 public:
  // 16 bytes from the operating system's entropy source, as 20 characters of Z85.
  // Throws config::EntropyError when the entropy source fails.
  static InvokeKey generate();
  explicit InvokeKey(std::string text) : text_(std::move(text)) {}

  const std::string& text() const { return text_; }
  // Compares in time that does not depend on where the texts differ.
  bool matches(std::string_view presented) const;

 private:
  std::string text_;
};

}  // namespace kq::bridge
