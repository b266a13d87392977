// Images held for pages: RGBA pixel data in a resource table, and the image argument that other
// families (window icons, menu icons) accept.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.hpp"
#include "bridge/arguments.hpp"
#include "bridge/command_family.hpp"
#include "commands/resource_table.hpp"

namespace kq::commands {

class Host;

// 8-bit RGBA pixels, rows top to bottom.
class Image : public Resource {
 public:
  // Throws Failure when the buffer is not width x height x 4 bytes long.
  Image(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

  std::string_view kind() const override { return "Image"; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }

 private:
  std::vector<std::uint8_t> rgba_;
  std::uint32_t width_;
  std::uint32_t height_;
};

// "image buffer length <n> does not match <w>x<h> RGBA (expected <m> bytes)"
std::string image_length_message(std::size_t length, std::uint32_t width, std::uint32_t height);

// An argument holding byte values (integers 0 to 255).
struct ByteArray {
  std::vector<std::uint8_t> bytes;
};

// Resolves an image argument given as
//   a number:  the rid of an image in the calling web view's table;
//   an object: {"rgba": [bytes], "width": u32, "height": u32}, a new image;
//   a string or an array of bytes: refused, as files are not decoded here.
// Throws bridge::ArgReason when the value has none of these forms (wrap it with Args::error) and
// Failure for the other failures (unknown rid, file forms, a buffer of the wrong length).
std::shared_ptr<Image> resolve_image_arg(Host& host, const boost::json::value& value,
                                         const bridge::Caller& caller);

// The same for the argument `key` of a call; the form mismatch is thrown as bridge::ArgError.
std::shared_ptr<Image> resolve_image_arg(Host& host, const bridge::Args& args, std::string_view key,
                                         const bridge::Caller& caller);

}  // namespace kq::commands

namespace kq::bridge {
template <>
struct ArgType<commands::ByteArray> {
  static commands::ByteArray decode(const boost::json::value& v);
};
}  // namespace kq::bridge
