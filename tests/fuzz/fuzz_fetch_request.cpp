// Arbitrary fetch-transport requests. The input is split at NUL bytes: method, URL, then header
// lines "name:value" up to an empty piece, then the body (the rest, NULs included). An empty
// method stands for a POST that also carries the page's usual headers after the input's own, so
// that the key check and the family are reached without every header name being found first.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/arguments.hpp"
#include "bridge/authority.hpp"
#include "bridge/callback_script.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/fetch_transport.hpp"
#include "outcome.hpp"

namespace {

using namespace kq::bridge;

std::string_view next_piece(std::string_view& in) {
  const std::size_t end = in.find('\0');
  const std::string_view piece = in.substr(0, end);
  in = end == std::string_view::npos ? std::string_view() : in.substr(end + 1);
  return piece;
}

// A "window" family whose inner_size echoes its payload back, so that the answer paths run too.
class EchoFamily final : public CommandFamily {
 public:
  std::string_view name() const override { return "window"; }
  bool has_command(std::string_view command) const override { return command == "inner_size"; }
  void invoke(Invocation call) override {
    if (const auto* bytes = std::get_if<Bytes>(&call.request.body)) {
      call.resolver.resolve(InvokeResponse::ok_bytes(*bytes));
    } else {
      call.resolver.resolve(
          InvokeResponse::ok_value(std::get<boost::json::value>(call.request.body)));
    }
    (void)format_callback(call.request.callback, call.request.cmd);
  }
};

struct Fixture {
  Fixture() { families.add(std::make_unique<EchoFamily>()); }

  CommandAuthority authority;
  FamilyRegistry families;
  std::ostringstream diagnostics;
  Dispatcher dispatcher{InvokeKey("KEY"), authority, families, diagnostics};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  fixture.diagnostics.str({});

  std::string_view in(reinterpret_cast<const char*>(data), size);
  kq::http::Request request;
  request.method = std::string(next_piece(in));
  request.url = std::string(next_piece(in));
  kq::http::Headers headers;
  for (std::string_view line = next_piece(in); !line.empty(); line = next_piece(in)) {
    const std::size_t colon = line.find(':');
    headers.add(std::string(line.substr(0, colon)),
                colon == std::string_view::npos ? "" : std::string(line.substr(colon + 1)));
  }
  if (request.method.empty()) {
    request.method = "POST";
    // Header lookups take the first value, so the input's own headers win.
    headers.add("Content-Type", "application/json");
    headers.add("Orvane-Invoke-Key", "KEY");
    headers.add("Origin", "orvane://localhost");
    headers.add("Orvane-Callback", "1");
    headers.add("Orvane-Error", "2");
  }
  request.headers = std::move(headers);
  const Bytes body(in.begin(), in.end());
  request.body = body;

  // The one case without an answer: a request dropped at the key check.
  const auto head = kq::fuzz::outcome([&] { return parse_fetch_head(request); });
  const bool dropped = request.method == "POST" && std::holds_alternative<FetchHead>(head) &&
                       std::get<FetchHead>(head).request.invoke_key != "KEY";

  int answers = 0;
  // The dispatcher's default executors run everything in place.
  const FetchContext context{[] { return true; }, fixture.dispatcher, Caller{"main", "main"}};
  handle_fetch(std::move(request), context, [&](kq::http::Response response) {
    ++answers;
    if (response.status != 200 && response.status != 405 && response.status != 500)
      __builtin_trap();
  });
  if (answers != (dropped ? 0 : 1)) __builtin_trap();
  // A dropped request leaves its one line in the diagnostics, and only a dropped one.
  const std::string diagnostics = fixture.diagnostics.str();
  if (std::count(diagnostics.begin(), diagnostics.end(), '\n') != (dropped ? 1 : 0))
    __builtin_trap();

  // Checking a body's JSON fails exactly when reading it does, with the same text.
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  const auto checked = kq::fuzz::failure_of([&] { check_json(text); });
  const auto read = kq::fuzz::outcome([&] { return read_json(text); });
  if (const auto* failure = std::get_if<std::string>(&read)) {
    if (checked != *failure) __builtin_trap();
  } else if (checked) {
    __builtin_trap();
  }
  return 0;
}
