// Cost of the access check on every invocation.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string_view>

#include "bridge/authority.hpp"
#include "bridge/command_family.hpp"
#include "bridge/dispatcher.hpp"
#include "config/configuration.hpp"

namespace {

using kq::bridge::classify_caller;
using kq::bridge::CommandAuthority;
using kq::config::kLocalContentUrl;

// Times the access check in two ways. The first two benchmarks share check_call, which classifies
// a caller from its URL and then resolves the grants for one window command, so they differ only
// in the URL passed in. The third sends a whole request through a dispatcher, authorizing it and
// then running it against a family that does almost nothing.
void check_call(benchmark::State& state, std::string_view url) {
  const CommandAuthority authority;
  for (auto _ : state) {
    const auto caller = classify_caller(url, kLocalContentUrl);
    auto grants = authority.resolve_grants("plugin:window|inner_size", "main", "main", caller);
    // Nothing else reads the grants, so without this the compiler could drop the work being timed.
    benchmark::DoNotOptimize(grants);
  }
}

void BM_AccessLocalGrantedCall(benchmark::State& state) {
  check_call(state, "orvane://localhost/index.html");
}
BENCHMARK(BM_AccessLocalGrantedCall);

void BM_AccessRemoteRefusedCall(benchmark::State& state) {
  check_call(state, "https://qorva.karvel.ai/app?x=1");
}
BENCHMARK(BM_AccessRemoteRefusedCall);

class NoOpFamily : public kq::bridge::CommandFamily {
 public:
  std::string_view name() const override { return "window"; }
  bool has_command(std::string_view) const override { return true; }
  // The call's resolver is left untouched, so building an answer is not part of the figure.
  void invoke(kq::bridge::Invocation call) override { benchmark::DoNotOptimize(call.command); }
};

void BM_AccessAuthorizeAndDispatch(benchmark::State& state) {
  const CommandAuthority authority;
  kq::bridge::FamilyRegistry families;
  families.add(std::make_unique<NoOpFamily>());
  std::ostringstream diagnostics;
  const kq::bridge::Dispatcher dispatcher(kq::bridge::InvokeKey("key"), authority, families,
                                          diagnostics);
  const kq::bridge::Caller caller{"main", "main"};
  const kq::bridge::Resolver resolver;
  for (auto _ : state) {
    // Built afresh on each pass because run is given the request by move; filling in its two
    // strings is therefore timed too.
    kq::bridge::InvokeRequest request;
    request.cmd = "plugin:window|inner_size";
    request.url = "orvane://localhost/index.html";
    // Must come before run, which gives up both the decision and the request.
    kq::bridge::Authorization decision = dispatcher.authorize(request, caller);
    dispatcher.run(std::move(decision), std::move(request), resolver, caller);
  }
}
BENCHMARK(BM_AccessAuthorizeAndDispatch);

}  // namespace
