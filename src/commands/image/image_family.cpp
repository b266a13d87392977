#include "commands/image/image_family.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <array>

#include "bridge/arguments.hpp"
#include "commands/image/image.hpp"

namespace kq::commands {

namespace {

constexpr std::array<std::string_view, 5> kCommands = {"new", "from_bytes", "from_path", "rgba",
                                                       "size"};

constexpr std::string_view kNoForm =
    "data matches none of the image forms (an image resource id, or an object with rgba, width "
    "and height)";

std::shared_ptr<ResourceTable> caller_table(Host& host, const bridge::CallerWebview& caller) {
  auto table = host.webview_resources(caller.webview_label);
  if (!table) throw ImageError("failed to acquire webview reference");
  return table;
}

std::shared_ptr<Image> image_by_rid(Host& host, const bridge::CallerWebview& caller,
                                    std::uint32_t rid) {
  auto image = caller_table(host, caller)->get_as<Image>(rid);
  if (!image) throw ImageError(invalid_resource_message(rid));
  return image;
}

}  // namespace

Image::Image(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height)
    : rgba_(std::move(rgba)), width_(width), height_(height) {
  const std::uint64_t expected = std::uint64_t{width} * height * 4;
  if (rgba_.size() != expected) throw ImageError(image_length_message(rgba_.size(), width, height));
}

std::string image_length_message(std::size_t length, std::uint32_t width, std::uint32_t height) {
  return "image buffer length " + std::to_string(length) + " does not match " +
         std::to_string(width) + "x" + std::to_string(height) + " RGBA (expected " +
         std::to_string(std::uint64_t{width} * height * 4) + " bytes)";
}

std::shared_ptr<Image> resolve_image_arg(Host& host, const boost::json::value& value,
                                         const bridge::CallerWebview& caller) {
  if (value.is_string()) throw ImageError("expected RGBA image data, found a file path");
  if (value.is_array()) {
    try {
      bridge::ArgType<ByteArray>::decode(value);
    } catch (const bridge::ArgReason&) {
      throw bridge::ArgReason(std::string(kNoForm));
    }
    throw ImageError("expected RGBA image data, found raw bytes");
  }
  if (value.is_number()) {
    std::uint32_t rid = 0;
    try {
      rid = bridge::ArgType<std::uint32_t>::decode(value);
    } catch (const bridge::ArgReason&) {
      throw bridge::ArgReason(std::string(kNoForm));
    }
    return image_by_rid(host, caller, rid);
  }
  if (const auto* object = value.if_object()) {
    const auto* rgba = object->if_contains("rgba");
    const auto* width = object->if_contains("width");
    const auto* height = object->if_contains("height");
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
    return std::make_shared<Image>(std::move(bytes.bytes), w, h);
  }
  throw bridge::ArgReason(std::string(kNoForm));
}

std::shared_ptr<Image> resolve_image_arg(Host& host, const bridge::Args& args, std::string_view key,
                                         const bridge::CallerWebview& caller) {
  const boost::json::value& value = args.required_value(key);
  try {
    return resolve_image_arg(host, value, caller);
  } catch (const bridge::ArgReason& reason) {
    throw args.error(key, reason.what());
  }
}

bool ImageFamily::has_command(std::string_view command) const {
  for (auto c : kCommands) {
    if (c == command) return true;
  }
  return false;
}

void ImageFamily::invoke(bridge::Invocation call) {
  const bridge::Args args(call);
  const std::string_view cmd = call.command;
  try {
    if (cmd == "new") {
      auto rgba = args.required<ByteArray>("rgba");
      const auto width = args.required<std::uint32_t>("width");
      const auto height = args.required<std::uint32_t>("height");
      auto image = std::make_shared<Image>(std::move(rgba.bytes), width, height);
      const std::uint32_t rid = caller_table(host_, call.caller)->add(std::move(image));
      call.resolver.resolve(bridge::InvokeResponse::ok_value(rid));
    } else if (cmd == "from_bytes") {
      call.resolver.reject("decoding image files from bytes is not supported in this build");
    } else if (cmd == "from_path") {
      call.resolver.reject("reading image files from a path is not supported in this build");
    } else if (cmd == "rgba") {
      const auto rid = args.required<std::uint32_t>("rid");
      const auto image = image_by_rid(host_, call.caller, rid);
      boost::json::array out;
      out.reserve(image->rgba().size());
      for (std::uint8_t b : image->rgba()) out.emplace_back(b);
      call.resolver.resolve(bridge::InvokeResponse::ok_value(out));
    } else if (cmd == "size") {
      const auto rid = args.required<std::uint32_t>("rid");
      const auto image = image_by_rid(host_, call.caller, rid);
      call.resolver.resolve(bridge::InvokeResponse::ok_value(
          boost::json::object{{"width", image->width()}, {"height", image->height()}}));
    } else {
      call.resolver.reject("Command " + std::string(cmd) + " not found");
    }
  } catch (const bridge::ArgError& e) {
    call.resolver.reject(e.what());
  } catch (const ImageError& e) {
    call.resolver.reject(e.what());
  }
}

}  // namespace kq::commands

namespace kq::bridge {

commands::ByteArray ArgType<commands::ByteArray>::decode(const boost::json::value& v) {
  const auto* items = v.if_array();
  if (!items) throw invalid_type(v, "a sequence");
  commands::ByteArray out;
  out.bytes.reserve(items->size());
  for (const boost::json::value& item : *items) {
    std::uint64_t n = 0;
    if (item.is_uint64()) {
      n = item.get_uint64();
    } else if (item.is_int64() && item.get_int64() >= 0) {
      n = static_cast<std::uint64_t>(item.get_int64());
    } else if (item.is_int64()) {
      throw ArgReason("invalid value: " + describe_json(item) + ", expected u8");
    } else {
      throw invalid_type(item, "u8");
    }
    if (n > 255) throw ArgReason("invalid value: " + describe_json(item) + ", expected u8");
    out.bytes.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

}  // namespace kq::bridge
