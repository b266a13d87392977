// Cost of one emit on the host side: collecting the ids of 1,000 listeners in one web view and
// building the delivery call (the web view here only takes the script).
#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>

#include <memory>
#include <string>
#include <vector>

#include "commands/event/event_bus.hpp"

namespace {

using kq::bridge::WebviewPort;
using kq::commands::EventBus;
using kq::commands::EventTarget;

// Measures one emit with 1,000 listeners registered by a single web view. The shared helper fills
// an event bus that finds its views through a one-entry directory, then times only the emit calls;
// the two benchmarks differ in the target they emit to. The view discards the delivery, so no
// script is run.
class SinkWebview : public WebviewPort {
 public:
  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return label_; }
  void evaluate_script(std::string script, EvalDone done) override {
    benchmark::DoNotOptimize(script.data());
    if (done) done(std::nullopt);
  }
  void evaluate_in(const kq::bridge::PageDocument&, std::string script, EvalDone done) override {
    evaluate_script(std::move(script), std::move(done));
  }
  void answer_in(const kq::bridge::PageDocument&, std::string script) override {
    benchmark::DoNotOptimize(script.data());
  }
  void run_callback(const kq::bridge::PageDocument&, std::uint32_t, std::string json) override {
    benchmark::DoNotOptimize(json.data());
  }

 private:
  std::string label_ = "main";
};

// Both lookups give out the same shared view, and a label other than its own finds null.
class OneWebview : public kq::bridge::WebviewDirectory {
 public:
  std::shared_ptr<WebviewPort> find(const std::string& label) const override {
    return label == view->label() ? view : nullptr;
  }
  std::vector<std::shared_ptr<WebviewPort>> all() const override { return {view}; }
  std::shared_ptr<SinkWebview> view = std::make_shared<SinkWebview>();
};

// 1,000 listeners of "tick"; every fourth one targets the window "main", the others "Any".
void emit_to_thousand(benchmark::State& state, const EventTarget& emitted) {
  // Declared before the bus, which is constructed from it, so that it is also destroyed after the
  // bus.
  OneWebview views;
  EventBus bus(views);
  for (int i = 0; i < 1000; ++i) {
    // The remainder is 0 for i = 0, 4, up to 996, which gives 250 listeners on the window and 750
    // on any target.
    bus.listen(*views.view, "https://example.com/", "tick",
               i % 4 ? EventTarget::any() : EventTarget::window("main"), 1, {});
  }
  const boost::json::value payload = boost::json::parse(R"({"x":10,"y":20,"label":"main"})");
  for (auto _ : state) bus.emit_to(emitted, "tick", payload);
  // Counts registered listeners, whichever target is emitted to: 10 iterations report 10,000
  // items.
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_EmitToThousandListeners(benchmark::State& state) {
  emit_to_thousand(state, EventTarget::any());
}
BENCHMARK(BM_EmitToThousandListeners);

void BM_EmitToWindowThousandListeners(benchmark::State& state) {
  emit_to_thousand(state, EventTarget::window("main"));
}
BENCHMARK(BM_EmitToWindowThousandListeners);

}  // namespace
