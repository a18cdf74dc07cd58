// Durable writes of the key-value store, as the level flow makes them after every score change.
// Goal: median of a durable write at most 50 microseconds. Run with
//   build/bin/bench_store --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/core/log.h"
#include "platform/store/key_value_store.h"

namespace {

namespace fs = std::filesystem;

// A fresh data dir on the real disk for each run, removed afterwards.
class BenchDir {
 public:
  BenchDir() {
    std::string pattern = (fs::temp_directory_path() / "lockshot-bench-store-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~BenchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

void BM_DurableSetInt(benchmark::State& state) {
  BenchDir dir;
  auto store = ls::KeyValueStore::Open(dir.Path());
  int32_t score = 0;
  for (auto _ : state) {
    if (!store->SetInt("grwh33", ++score)) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_DurableSetInt);

// PersistScores: the four writes the score service makes in a row.
void BM_PersistScores(benchmark::State& state) {
  BenchDir dir;
  auto store = ls::KeyValueStore::Open(dir.Path());
  int32_t score = 0;
  for (auto _ : state) {
    ++score;
    store->SetInt("grwh33", score);
    store->SetFloat("3543d232ee23", static_cast<float>(score) * 0.25f);
    store->SetInt("e31yd", 1);
    store->SetInt("nfsbrnsi", 1);
  }
}
BENCHMARK(BM_PersistScores);

void BM_GetInt(benchmark::State& state) {
  BenchDir dir;
  auto store = ls::KeyValueStore::Open(dir.Path());
  for (int i = 0; i < 20; ++i) store->SetInt("key" + std::to_string(i), i);
  for (auto _ : state) benchmark::DoNotOptimize(store->GetInt("key7"));
}
BENCHMARK(BM_GetInt);

}  // namespace

BENCHMARK_MAIN();
