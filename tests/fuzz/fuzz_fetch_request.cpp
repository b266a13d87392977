// Arbitrary fetch-transport requests. The input is split at NUL bytes: method, URL, then header
// lines "name:value" up to an empty piece, then the body (the rest, NULs included).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/callback_script.hpp"
#include "bridge/fetch_request.hpp"

namespace {

std::string_view next_piece(std::string_view& in) {
  const std::size_t end = in.find('\0');
  const std::string_view piece = in.substr(0, end);
  in = end == std::string_view::npos ? std::string_view() : in.substr(end + 1);
  return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kq::bridge;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  HttpRequest request;
  request.method = std::string(next_piece(in));
  request.url = std::string(next_piece(in));
  for (std::string_view line = next_piece(in); !line.empty(); line = next_piece(in)) {
    const std::size_t colon = line.find(':');
    request.headers.add(std::string(line.substr(0, colon)),
                        colon == std::string_view::npos ? "" : std::string(line.substr(colon + 1)));
  }
  request.body.assign(in.begin(), in.end());

  int answers = 0;
  handle_fetch(
      request, [] { return true; },
      [](InvokeRequest invoke, Resolver resolver) {
        // Echo the payload back so the answer paths run too.
        if (const auto* bytes = std::get_if<Bytes>(&invoke.body)) {
          resolver.resolve(InvokeResponse::ok_bytes(*bytes));
        } else {
          resolver.resolve(InvokeResponse::ok_value(std::get<boost::json::value>(invoke.body)));
        }
        (void)format_callback(invoke.callback, invoke.cmd);
      },
      [&](HttpResponse response) {
        ++answers;
        if (response.status != 200 && response.status != 405 && response.status != 500)
          __builtin_trap();
      });
  if (answers != 1) __builtin_trap();
  return 0;
}
