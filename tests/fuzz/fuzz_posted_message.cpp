// Arbitrary posted messages: the first line is the frame URL, the rest the message text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/callback_script.hpp"
#include "bridge/posted_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kq::bridge;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = in.find('\n');
  const std::string_view frame = in.substr(0, newline);
  const std::string_view text =
      newline == std::string_view::npos ? std::string_view() : in.substr(newline + 1);

  auto parsed = parse_posted_message(text, frame);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    (void)console_error_script(*error);
    return 0;
  }
  const InvokeRequest& request = std::get<InvokeRequest>(parsed);
  if (request.url != frame) __builtin_trap();
  (void)message_transport_answer(
      InvokeResponse::ok_value(std::get<boost::json::value>(request.body)), request.callback,
      request.error);
  return 0;
}
