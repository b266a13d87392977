/*
 * Turns image data sent by a page into Image objects, keeps them in the calling web view's
 * resource table, and hands out their pixels and size again by rid. Both resolve_image_arg
 * overloads and the command table share the two helpers below for reaching that table. Byte
 * buffers come in through the ByteArray decoder at the end, and the Image constructor checks their
 * length, so an Image that exists has passed that check. ArgReason stands for a value of the wrong
 * form and Failure for a recognised form that cannot be served; only the former is given an
 * argument name on its way out.
 */
#include "commands/image/image_family.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "bridge/arguments.hpp"
#include "bridge/callback_script.hpp"
#include "commands/image/image.hpp"

namespace kq::commands {

namespace {

// One text for all form mismatches. The decoders' own reasons speak of a single form, which would
// mislead when the value could have been meant as another, so they are caught and replaced by
// this.
constexpr std::string_view kNoForm =
    "data matches none of the image forms (an image resource id, or an object with rgba, width "
    "and height)";

std::shared_ptr<ResourceTable> caller_table(Host& host, const bridge::Caller& caller) {
  auto table = host.webview_resources(caller.webview_label);
  // Reached when the web view has gone while its call was still being handled.
  if (!table) throw Failure("failed to acquire webview reference");
  return table;
}

std::shared_ptr<Image> image_by_rid(Host& host, const bridge::Caller& caller, std::uint32_t rid) {
  auto image = caller_table(host, caller)->get_as<Image>(rid);
  // Since only the caller's table is asked, a rid handed out to another web view gives no access
  // to that view's image.
  if (!image) throw Failure(invalid_resource_message(rid));
  return image;
}

}  // namespace

Image::Image(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height)
    : rgba_(std::move(rgba)), width_(width), height_(height) {
  // Reads rgba_, since the parameter has been moved from by now. A 2 x 3 image needs 2 * 3 * 4 =
  // 24 bytes, and a 0 x 0 image takes an empty buffer.
  const std::uint64_t expected = std::uint64_t{width} * height * 4;
  if (rgba_.size() != expected) throw Failure(image_length_message(rgba_.size(), width, height));
}

std::string image_length_message(std::size_t length, std::uint32_t width, std::uint32_t height) {
  return "image buffer length " + std::to_string(length) + " does not match " +
         std::to_string(width) + "x" + std::to_string(height) + " RGBA (expected " +
         std::to_string(std::uint64_t{width} * height * 4) + " bytes)";
}

std::shared_ptr<Image> resolve_image_arg(Host& host, const boost::json::value& value,
                                         const bridge::Caller& caller) {
  if (value.is_string()) throw Failure("expected RGBA image data, found a file path");
  if (value.is_array()) {
    try {
      // Decoded only to choose the error; the bytes are dropped. [1, 2] is a byte array and gets
      // the "raw bytes" failure, while [1, 300] is no byte array and gets the form mismatch.
      bridge::ArgType<ByteArray>::decode(value);
    } catch (const bridge::ArgReason&) {
      throw bridge::ArgReason(std::string(kNoForm));
    }
    throw Failure("expected RGBA image data, found raw bytes");
  }
  if (value.is_number()) {
    std::uint32_t rid = 0;
    try {
      rid = bridge::ArgType<std::uint32_t>::decode(value);
    } catch (const bridge::ArgReason&) {
      throw bridge::ArgReason(std::string(kNoForm));
    }
    // Returns the stored image itself, shared with the table, not a copy.
    return image_by_rid(host, caller, rid);
  }
  if (const auto* object = value.if_object()) {
    const auto* rgba = object->if_contains("rgba");
    const auto* width = object->if_contains("width");
    const auto* height = object->if_contains("height");
    // The three members are required together; others in the object are ignored.
    if (!rgba || !width || !height) throw bridge::ArgReason(std::string(kNoForm));
    ByteArray bytes;
    std::uint32_t w = 0, h = 0;
    try {
      bytes = bridge::ArgType<ByteArray>::decode(*rgba);
      w = bridge::ArgType<std::uint32_t>::decode(*width);
      h = bridge::ArgType<std::uint32_t>::decode(*height);
    } catch (const bridge::ArgReason&) {
      throw bridge::ArgReason(std::string(kNoForm));
    }
    // Built outside the try, so a wrong buffer length reaches the caller as the constructor's own
    // Failure and not as a form mismatch. This image is not added to a table and lives as long as
    // the returned pointer is held.
    return std::make_shared<Image>(std::move(bytes.bytes), w, h);
  }
  throw bridge::ArgReason(std::string(kNoForm));
}

std::shared_ptr<Image> resolve_image_arg(Host& host, const bridge::Args& args, std::string_view key,
                                         const bridge::Caller& caller) {
  const boost::json::value& value = args.required_value(key);
  try {
    return resolve_image_arg(host, value, caller);
  } catch (const bridge::ArgReason& reason) {
    throw args.error(key, reason.what());
  }
}

const bridge::CommandTable<HostCall>& ImageFamily::table() const {
  using bridge::command;
  using bridge::required;
  using bridge::Thread;
  // Built on the first call and shared by every ImageFamily, so the handlers capture nothing and
  // take the host from the call.
  static const bridge::CommandTable<HostCall> table(
      {
          command("new", required<ByteArray>("rgba"), required<std::uint32_t>("width"),
                  required<std::uint32_t>("height"))
              .marked({.image_data = true})
              .answers(
                  [](HostCall& call, ByteArray& rgba, std::uint32_t width, std::uint32_t height) {
                    // The length is checked here, before the table is touched, so a bad buffer
                    // leaves nothing behind. The rid returned by add is the command's answer.
                    auto image = std::make_shared<Image>(std::move(rgba.bytes), width, height);
                    return caller_table(call.host(), call.caller())->add(std::move(image));
                  }),
          command("from_bytes").answers([](HostCall&) {
            throw Failure("decoding image files from bytes is not supported in this build");
          }),
          command("from_path").answers([](HostCall&) {
            throw Failure("reading image files from a path is not supported in this build");
          }),
          command("rgba", required<std::uint32_t>("rid"))
              .marked({.thread = Thread::Task})
              .answers([](HostCall& call, std::uint32_t rid) {
                // The shared pointer keeps the pixels alive while they are written out, even if
                // the page drops the rid meanwhile.
                const auto image = image_by_rid(call.host(), call.caller(), rid);
                call.answer(
                    bridge::InvokeResponse::ok_json(bridge::bytes_json_array(image->rgba())));
              }),
          command("size", required<std::uint32_t>("rid"))
              .answers([](HostCall& call, std::uint32_t rid) {
                const auto image = image_by_rid(call.host(), call.caller(), rid);
                return boost::json::object{{"width", image->width()}, {"height", image->height()}};
              }),
      },
      Thread::Any);
  return table;
}

}  // namespace kq::commands

namespace kq::bridge {

commands::ByteArray ArgType<commands::ByteArray>::decode(const boost::json::value& v) {
  // Packed bytes are tried first and copied whole; the element by element path below is for plain
  // JSON arrays.
  if (const std::optional<std::string_view> packed = packed_bytes(v))
    return {std::vector<std::uint8_t>(packed->begin(), packed->end())};
  const auto* items = v.if_array();
  if (!items) throw invalid_type(v, "a sequence");
  commands::ByteArray out;
  out.bytes.reserve(items->size());
  for (const boost::json::value& item : *items) {
    std::uint64_t n = 0;
    // Boost.JSON's parser stores integers that fit as int64 and uses uint64 for larger ones, so
    // both kinds must be read. A negative integer is an invalid value, whereas a double such as
    // 1.0 is an invalid type.
    if (item.is_uint64()) {
      n = item.get_uint64();
    } else if (item.is_int64() && item.get_int64() >= 0) {
      n = static_cast<std::uint64_t>(item.get_int64());
    } else if (item.is_int64()) {
      throw ArgReason("invalid value: " + describe_json(item) + ", expected u8");
    } else {
      throw invalid_type(item, "u8");
    }
    // Checked before the narrowing cast, which would turn 256 into 0.
    if (n > 255) throw ArgReason("invalid value: " + describe_json(item) + ", expected u8");
    out.bytes.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

}  // namespace kq::bridge
