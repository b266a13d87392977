// The page bridge's host side: parsing a fetch request, formatting a large callback script, and
// one call from HTTP request to HTTP response through key check, authorization and a family.
#include <benchmark/benchmark.h>

#include "bridge/authority.hpp"
#include "bridge/callback_script.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/fetch_transport.hpp"
#include "bridge/message_transport.hpp"
#include "bridge/page_document.hpp"
#include "bridge/webview_port.hpp"
#include "commands/image/image.hpp"

namespace kq::bridge {
namespace {

constexpr std::string_view kKey = "0123456789abcdefghij";

http::Request typical_request() {
  const std::string_view body = R"({"label":"main","options":{"x":1,"y":2,"title":"Qorva"}})";
  http::Request request{"POST", "ipc://localhost/plugin%3Awindow%7Cinner_size", {}, {}};
  request.headers =
      http::Headers{{"Accept", "*/*"},
                    {"Content-Type", "application/json"},
                    {"Orvane-Callback", "3141592653"},
                    {"Orvane-Error", "2718281828"},
                    {"Orvane-Invoke-Key", std::string(kKey)},
                    {"Origin", "orvane://localhost"},
                    {"User-Agent", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15"}};
  request.body = Bytes(body.begin(), body.end());
  return request;
}

void BM_ParseFetchRequest(benchmark::State& state) {
  const http::Request request = typical_request();
  for (auto _ : state) {
    FetchHead head = parse_fetch_head(request);
    head.request.body = decode_fetch_body(head.body, *request.body.read());
    benchmark::DoNotOptimize(head);
  }
}
BENCHMARK(BM_ParseFetchRequest);

void BM_FormatCallback1MiB(benchmark::State& state) {
  std::string json = "[";
  while (json.size() < (1u << 20) - 64) json += R"({"id":12345,"name":"it's \"quoted\""},)";
  json.back() = ']';
  for (auto _ : state) benchmark::DoNotOptimize(format_callback(7, json));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}
BENCHMARK(BM_FormatCallback1MiB);

// A small answer of the message transport as the host makes it, without and with what ties it to
// the document that posted the call (the frame's origin, remembered from the previous call, and
// the origin check around the script).
constexpr std::string_view kFrameUrl = "http://127.0.0.1:48765/app/index.html";
constexpr std::string_view kVersion = R"("1.4.2")";

void BM_SmallAnswerScript(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(format_callback(3141592653, kVersion));
}
BENCHMARK(BM_SmallAnswerScript);

void BM_SmallAnswerScriptForItsDocument(benchmark::State& state) {
  for (auto _ : state) {
    const PageDocument document{7, cached_page_origin(kFrameUrl)};
    benchmark::DoNotOptimize(
        document_guarded(document.origin, format_callback(3141592653, kVersion)));
  }
}
BENCHMARK(BM_SmallAnswerScriptForItsDocument);

class NoopFamily : public CommandFamily {
 public:
  std::string_view name() const override { return "window"; }
  bool has_command(std::string_view command) const override { return command == "inner_size"; }
  void invoke(Invocation call) override { call.resolver.resolve(InvokeResponse::ok_json("null")); }
};

void BM_DispatchEndToEnd(benchmark::State& state) {
  const CommandAuthority authority;
  FamilyRegistry families;
  families.add(std::make_unique<NoopFamily>());
  const Dispatcher dispatcher(InvokeKey(std::string(kKey)), authority, families);
  const http::Request request = typical_request();
  // The dispatcher's default executors run everything in place, so that the figure is the host's
  // own work per call.
  const FetchContext context{[] { return true; }, dispatcher, Caller{"main", "main"}};
  int answered = 0;
  for (auto _ : state) {
    handle_fetch(request, context,
                 [&](http::Response response) { answered += response.status == 200; });
  }
  if (answered != static_cast<int>(state.iterations())) state.SkipWithError("unanswered call");
}
BENCHMARK(BM_DispatchEndToEnd);

// A web view that counts the answers it is given.
class CountingWebview final : public WebviewPort {
 public:
  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return label_; }
  void evaluate_script(std::string /*script*/, EvalDone /*done*/) override { ++answers; }
  void evaluate_in(const PageDocument& /*document*/, std::string /*script*/,
                   EvalDone /*done*/) override {
    ++answers;
  }
  void answer_in(const PageDocument& /*document*/, std::string /*script*/) override { ++answers; }
  void run_callback(const PageDocument& /*document*/, std::uint32_t /*id*/,
                    std::string /*json*/) override {
    ++answers;
  }
  int answers = 0;

 private:
  std::string label_ = "main";
};

// The same call as a posted message, from the text the relay hands over to the page's callback
// script: the message transport's share of a call.
void BM_PostedMessageEndToEnd(benchmark::State& state) {
  const CommandAuthority authority;
  FamilyRegistry families;
  families.add(std::make_unique<NoopFamily>());
  const Dispatcher dispatcher(InvokeKey(std::string(kKey)), authority, families);
  const auto text = std::make_shared<const std::string>(
      R"({"cmd":"plugin:window|inner_size","callback":3141592653,"error":2718281828,)"
      R"("payload":{"label":"main","options":{"x":1,"y":2,"title":"Qorva"}},"options":{},)"
      R"("__ORVANE_INVOKE_KEY__":")" +
      std::string(kKey) + "\"}");
  auto webview = std::make_shared<CountingWebview>();
  for (auto _ : state) {
    receive_posted_message(PostedMessage{"orvane://localhost/index.html", *text, text}, webview,
                           dispatcher);
  }
  if (webview->answers != static_cast<int>(state.iterations())) state.SkipWithError("unanswered");
}
BENCHMARK(BM_PostedMessageEndToEnd);

// The host's side of image|new for 1024 x 1024 pixels: the JSON body the page sends (about 15 MiB
// of numbers) read into the image's bytes.
void BM_ImageBodyToPixels1024(benchmark::State& state) {
  std::string text = R"({"rgba":[)";
  for (int i = 0; i < 1024 * 1024 * 4; ++i) text += std::to_string(i % 256) + ",";
  text.back() = ']';
  text += R"(,"width":1024,"height":1024})";
  const Bytes body(text.begin(), text.end());
  for (auto _ : state) {
    InvokeBody decoded = decode_fetch_body(FetchHead::Body::Json, body, /*image_data=*/true);
    const auto& object = std::get<boost::json::value>(decoded).as_object();
    auto bytes = ArgType<commands::ByteArray>::decode(object.at("rgba"));
    benchmark::DoNotOptimize(commands::Image(std::move(bytes.bytes), 1024, 1024));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ImageBodyToPixels1024)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kq::bridge
