// Channel ids and channel-data ids: parsing must agree with printing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/http.hpp"
#include "commands/channel/channel.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kq::bridge;
  using namespace kq::commands;
  const std::string_view in(reinterpret_cast<const char*>(data), size);

  if (const auto id = parse_channel_id(in)) {
    // Whatever was accepted names the same callback when printed in the canonical form.
    if (parse_channel_id(std::string(kChannelPrefix) + std::to_string(*id)) != id) __builtin_trap();
    std::string_view digits = in.substr(kChannelPrefix.size());
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) __builtin_trap();
  } else if (in.starts_with(kChannelPrefix) && in.size() > kChannelPrefix.size()) {
    (void)invalid_channel_value(in);
  }

  if (const auto number = kq::http::parse_decimal_u32(in)) {
    if (kq::http::parse_decimal_u32(std::to_string(*number)) != number) __builtin_trap();
  }
  return 0;
}
