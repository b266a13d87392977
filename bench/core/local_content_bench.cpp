// The local content scheme: one asset lookup (decompression, sniffing) and one whole request.
#include <benchmark/benchmark.h>

#include "config/asset_store.hpp"
#include "config/build_settings.hpp"
#include "config/configuration.hpp"
#include "native/local_content.hpp"

namespace {

// Times the lookup alone, starting from a path. The store and configuration are made before the
// loop, so their setup is left out.
void BM_LocalContentLookupIndexHtml(benchmark::State& state) {
  const kq::config::AssetStore assets(kq::config::build::packed_assets());
  const kq::config::Configuration config = kq::config::make_configuration();
  for (auto _ : state) {
    auto answer = kq::native::lookup_asset("/index.html", assets, config);
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_LocalContentLookupIndexHtml);

void BM_LocalContentHandleRequest(benchmark::State& state) {
  const kq::config::AssetStore assets(kq::config::build::packed_assets());
  const kq::config::Configuration config = kq::config::make_configuration();
  for (auto _ : state) {
    // Takes a full URL whose path is just "/", where the lookup benchmark names "/index.html"
    // itself.
    auto response = kq::native::handle_local_request("orvane://localhost/",
                                                     "https://qorva.karvel.ai", assets, config);
    // Keeps the response observable, so the compiler cannot drop the work that produced it.
    benchmark::DoNotOptimize(response);
  }
}
BENCHMARK(BM_LocalContentHandleRequest);

}  // namespace
