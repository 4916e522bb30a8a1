// Serving embedded assets: every request decodes its Brotli stream afresh.
#include <benchmark/benchmark.h>

#include "lib/app_context.hpp"

namespace tolvik {
namespace {

const AppContext& context() {
  static const AppContext built = build_app_context(AssetTable(embedded_assets()), "");
  return built;
}

void BM_ServeIndexWithPolicy(benchmark::State& state) {
  for (auto _ : state) {
    auto served = serve_asset(context(), "/", [] { return uint64_t{42}; });
    benchmark::DoNotOptimize(served);
  }
}
BENCHMARK(BM_ServeIndexWithPolicy);

// The largest embedded file, the way the page's main script is served.
void BM_ServeLargestAsset(benchmark::State& state) {
  std::string_view largest;
  size_t size = 0;
  for (const auto& entry : context().assets.iterate_assets()) {
    if (entry.brotli.size() > size) size = entry.brotli.size(), largest = entry.path;
  }
  const std::string path(largest);
  for (auto _ : state) {
    auto served = serve_asset(context(), path, [] { return uint64_t{42}; });
    benchmark::DoNotOptimize(served);
    state.SetBytesProcessed(state.bytes_processed() +
                            static_cast<int64_t>(served ? served->body.size() : 0));
  }
  state.SetLabel(path);
}
BENCHMARK(BM_ServeLargestAsset);

// The same request answered by a plain copy of bytes held uncompressed: the floor.
void BM_CopyLargestAssetBaseline(benchmark::State& state) {
  std::string body;
  for (const auto& entry : context().assets.iterate_assets()) {
    auto decoded = context().assets.read_asset(entry.path);
    if (decoded && decoded->size() > body.size()) body = *decoded;
  }
  for (auto _ : state) {
    std::string copy = body;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyLargestAssetBaseline);

}  // namespace
}  // namespace tolvik

BENCHMARK_MAIN();
