// One call through a command family's table, from the invocation to its answer: the row looked
// up, the arguments decoded, the target window resolved and the answer built. The host is the
// unit tests' fake, so the figure is the family's own work.
#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>

#include <string>

#include "unit/commands/fake_host.hpp"
#include "commands/path/path_family.hpp"
#include "commands/window/window_family.hpp"

namespace kq::commands {
namespace {

void run_calls(benchmark::State& state, bridge::CommandFamily& family, const std::string& command,
               std::string_view payload, bool ok) {
  const boost::json::value body = boost::json::parse(payload);
  int answered = 0;
  for (auto _ : state) {
    bridge::Invocation call;
    call.command = command;
    call.request.url = "orvane://localhost/";
    call.request.body = body;
    call.resolver = bridge::Resolver([&](bridge::InvokeResponse r) {
      answered += std::holds_alternative<bridge::InvokeResponse::Error>(r.result) != ok;
    });
    call.caller = {"main", "main"};
    family.invoke(std::move(call));
  }
  if (answered != static_cast<int>(state.iterations())) state.SkipWithError("unexpected answer");
}

void BM_WindowSetTitle(benchmark::State& state) {
  testing::FakeHost host;
  WindowFamily family(host);
  run_calls(state, family, "set_title", R"({"value":"Qorva"})", true);
}
BENCHMARK(BM_WindowSetTitle);

void BM_WindowInnerSize(benchmark::State& state) {
  testing::FakeHost host;
  WindowFamily family(host);
  run_calls(state, family, "inner_size", R"({"label":"main"})", true);
}
BENCHMARK(BM_WindowInnerSize);

// An argument error: the rejection's text is built.
void BM_WindowSetTitleBadValue(benchmark::State& state) {
  testing::FakeHost host;
  WindowFamily family(host);
  run_calls(state, family, "set_title", R"({"value":5})", false);
}
BENCHMARK(BM_WindowSetTitleBadValue);

void BM_PathBasename(benchmark::State& state) {
  testing::FakeHost host;
  PathFamily family(host);
  run_calls(state, family, "basename", R"({"path":"/a/b/c.txt","ext":".txt"})", true);
}
BENCHMARK(BM_PathBasename);

}  // namespace
}  // namespace kq::commands
