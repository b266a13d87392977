// Cost of one channel message on the host side: giving it its index and building the page call
// (the web view here only takes the script).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "commands/channel/channel.hpp"

namespace {

using kq::bridge::PageDocument;
using kq::bridge::WebviewPort;
using kq::commands::Channel;
using kq::commands::ChannelDataQueue;

// Measures Channel::send for a short JSON text and for a small block of bytes, against a web view
// that discards what it receives. Each benchmark makes its channel once before the loop, so
// successive sends go through the same channel object. The view passes the text's address to
// DoNotOptimize, which keeps the building of that text from being optimized away.
class SinkWebview : public WebviewPort {
 public:
  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return label_; }
  void evaluate_script(std::string script, EvalDone done) override {
    benchmark::DoNotOptimize(script.data());
    // Completion is reported before this returns, with no value; a caller that passes an empty
    // callback is simply not told.
    if (done) done(std::nullopt);
  }
  void evaluate_in(const PageDocument&, std::string script, EvalDone done) override {
    evaluate_script(std::move(script), std::move(done));
  }
  void answer_in(const PageDocument&, std::string script) override {
    benchmark::DoNotOptimize(script.data());
  }
  void run_callback(const PageDocument&, std::uint32_t, std::string json) override {
    benchmark::DoNotOptimize(json.data());
  }

 private:
  std::string label_ = "main";
};

void BM_ChannelSmallJsonMessage(benchmark::State& state) {
  const auto view = std::make_shared<SinkWebview>();
  // The id is above 2147483647, so it needs the full unsigned 32-bit range that run_callback
  // takes.
  const Channel channel(3141592653, view, std::make_shared<ChannelDataQueue>(),
                        PageDocument{1, "http://127.0.0.1:48765"});
  const std::string message = R"({"event":"Progress","data":{"chunkLength":4096,"total":1048576}})";
  for (auto _ : state) {
    // The text is const and reused, so wrapping it in a Json response is timed along with the
    // send.
    benchmark::DoNotOptimize(channel.send(kq::bridge::InvokeResponse::Json{message}));
  }
}
BENCHMARK(BM_ChannelSmallJsonMessage);

void BM_ChannelSmallBytesMessage(benchmark::State& state) {
  const auto view = std::make_shared<SinkWebview>();
  const Channel channel(7, view, std::make_shared<ChannelDataQueue>(),
                        PageDocument{1, "http://127.0.0.1:48765"});
  const kq::bridge::Bytes bytes(512, 0xA5);
  for (auto _ : state) benchmark::DoNotOptimize(channel.send(bytes));
}
BENCHMARK(BM_ChannelSmallBytesMessage);

}  // namespace
