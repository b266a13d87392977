// The default window icon, decoded from icons/32x32.png when the program is built.
#pragma once

#include <cstdint>
#include <span>

namespace kq::config {

// 8-bit RGBA pixels (alpha not premultiplied), rows top to bottom.
struct RgbaImageView {
  std::uint32_t width;
  std::uint32_t height;
  std::span<const unsigned char> rgba;
};

extern const RgbaImageView default_window_icon;

}  // namespace kq::config
