// The "probe" family of the test build: commands that make results of a given size, bytes and
// channel messages, so scenarios can reach every size rule of the bridge.
#include "probe_family.hpp"

#include "bridge/arguments.hpp"

namespace kq::probe {

namespace {

// JSON text of exactly `size` bytes (at least 4): an array of digits with no blanks, or a string
// of "x".
std::string json_of_size(std::size_t size, bool array) {
  if (size < 4) size = 4;
  if (!array) return "\"" + std::string(size - 2, 'x') + "\"";
  // "[1,1,...,1]" has an odd length; "[10,1,...,1]" an even one.
  std::string out = size % 2 == 1 ? "[1" : "[10";
  while (out.size() + 1 < size) out += ",1";
  return out + "]";
}

bridge::Bytes bytes_of_size(std::size_t size) {
  bridge::Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i % 251);
  return out;
}

}  // namespace

bool ProbeFamily::has_command(std::string_view command) const {
  return command == "json" || command == "bytes" || command == "channel" || command == "echo";
}

void ProbeFamily::invoke(bridge::Invocation call) {
  try {
    bridge::Args args(call);
    if (call.command == "json") {
      const auto size = args.required<std::uint64_t>("size");
      const bool array = args.optional<bool>("array").value_or(true);
      call.resolver.resolve(bridge::InvokeResponse::ok_json(json_of_size(size, array)));
    } else if (call.command == "bytes") {
      call.resolver.resolve(
          bridge::InvokeResponse::ok_bytes(bytes_of_size(args.required<std::uint64_t>("size"))));
    } else if (call.command == "echo") {
      const auto* body = std::get_if<boost::json::value>(&call.request.body);
      if (body == nullptr) {
        const auto& bytes = std::get<bridge::Bytes>(call.request.body);
        call.resolver.resolve(bridge::InvokeResponse::ok_bytes(bytes));
      } else {
        call.resolver.resolve(bridge::InvokeResponse::ok_value(*body));
      }
    } else {
      // Sends one message per size on the channel, JSON or bytes, then lets the channel go.
      const auto channel_id = args.required<bridge::ChannelId>("onMessage");
      const auto sizes = args.required<std::vector<std::uint64_t>>("sizes");
      const bool bytes = args.optional<bool>("bytes").value_or(false);
      bridge::Channel channel(channel_id.callback, app_.host().find(call.caller.webview_label),
                              app_.host().channel_data());
      for (std::uint64_t size : sizes) {
        if (bytes)
          channel.send(bytes_of_size(size));
        else
          channel.send(bridge::InvokeResponse::Json{json_of_size(size, true)});
      }
      call.resolver.resolve(bridge::InvokeResponse::ok_json("null"));
    }
  } catch (const bridge::ArgError& e) {
    call.resolver.reject(e.what());
  }
}

}  // namespace kq::probe
