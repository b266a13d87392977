// Arbitrary posted messages. The first byte picks the mode, the first line of the rest is the frame
// URL and what follows the message text. With the low bit of the mode set, the text is appended to
// `{"payload":` and a value long enough to take the intake's path for large messages (a string,
// or with the next bit an array), so the input supplies the rest of that object (`,"cmd":...}`).
#include <boost/json/serialize.hpp>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "bridge/authority.hpp"
#include "bridge/callback_script.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/message_transport.hpp"
#include "outcome.hpp"

namespace {

using namespace kq::bridge;

// The event family, taking any command: a call of it from the local page is routed.
class Events final : public CommandFamily {
 public:
  std::string_view name() const override { return "event"; }
  bool has_command(std::string_view) const override { return true; }
  void invoke(Invocation) override {}
};

struct Fixture {
  Fixture() { families.add(std::make_unique<Events>()); }
  CommandAuthority authority;
  FamilyRegistry families;
  std::ostringstream diagnostics;
  Dispatcher dispatcher{InvokeKey("KEY"), authority, families, diagnostics};
  // The start of a message over 64 KiB (read first only as far as routing needs) with its payload:
  // one long string, or an array of strings.
  const std::string long_string = "{\"payload\":\"" + std::string(80 * 1024, 'a') + "\"";
  const std::string long_array = [] {
    std::string prefix = "{\"payload\":[";
    for (int i = 0; i < 80; ++i) prefix += "\"" + std::string(1024, 'a') + "\",";
    return prefix + "0]";
  }();
};

// Bodies compare as their text: a number such as 0e400 reads as NaN, which equals nothing.
bool same_request(const InvokeRequest& a, const InvokeRequest& b) {
  return a.cmd == b.cmd && a.callback == b.callback && a.error == b.error && a.url == b.url &&
         boost::json::serialize(std::get<boost::json::value>(a.body)) ==
             boost::json::serialize(std::get<boost::json::value>(b.body)) &&
         a.headers.items() == b.headers.items() && a.invoke_key == b.invoke_key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  fixture.diagnostics.str({});
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t newline = in.find('\n');
  const std::string_view frame = in.substr(0, newline);
  const std::string_view rest =
      newline == std::string_view::npos ? std::string_view() : in.substr(newline + 1);
  const std::string padded =
      (mode & 1) ? ((mode & 2) ? fixture.long_array : fixture.long_string) + std::string(rest)
                 : std::string();
  const std::string_view text = (mode & 1) ? std::string_view(padded) : rest;

  auto parsed = kq::fuzz::outcome([&] { return parse_posted_message(text, frame); });
  const auto taken = kq::fuzz::outcome([&] {
    return take_posted_message(text, frame, fixture.dispatcher, Caller{"main", "main"});
  });

  // The intake fails as the parser does, drops exactly the messages with another key, and takes
  // the others whole, but for the payload of a refused call.
  if (const auto* failure = std::get_if<std::string>(&taken)) {
    if (std::get_if<std::string>(&parsed) == nullptr || std::get<std::string>(parsed) != *failure)
      __builtin_trap();
  } else if (const auto& call = std::get<0>(taken); !call) {
    const auto* request = std::get_if<InvokeRequest>(&parsed);
    if (!request || request->invoke_key == "KEY") __builtin_trap();
  } else {
    const auto* parsed_request = std::get_if<InvokeRequest>(&parsed);
    if (!parsed_request || parsed_request->invoke_key != "KEY") __builtin_trap();
    InvokeRequest request = *parsed_request;
    if (std::holds_alternative<Refused>(call->decision)) request.body = boost::json::value();
    if (!same_request(request, call->request)) __builtin_trap();
  }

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
