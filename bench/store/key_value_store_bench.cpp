// Durable writes of the key-value store, as the level flow makes them after every score change.
// Goal: median of a durable write at most 50 microseconds. With the write lock held by another
// process, the first write gives up within the busy timeout (goal: at most 250 ms) and the ones
// after it, kept in memory, cost no wait at all (goal: at most 1 ms). Run with
//   build/bin/bench_store --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <sqlite3.h>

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

// Another connection inside a write transaction, as a hung game or a shell would hold it.
class HeldLock {
 public:
  explicit HeldLock(const std::string& dir) {
    sqlite3_open((fs::path(dir) / ls::KeyValueStore::kFileName).c_str(), &db_);
    sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  }
  ~HeldLock() {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }

 private:
  sqlite3* db_ = nullptr;
};

void BM_FirstWriteUnderAHeldLock(benchmark::State& state) {
  ls::Log::SetEcho(false);
  BenchDir dir;
  ls::KeyValueStore::Open(dir.Path())->SetInt("grwh33", 0);
  HeldLock lock(dir.Path());
  for (auto _ : state) {
    state.PauseTiming();
    auto store = ls::KeyValueStore::Open(dir.Path());
    state.ResumeTiming();
    store->SetInt("grwh33", 1);
    state.PauseTiming();
    store.reset();  // its closing save waits once more; not part of the write
    state.ResumeTiming();
  }
  ls::Log::SetEcho(true);
}
BENCHMARK(BM_FirstWriteUnderAHeldLock)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_KeptWriteUnderAHeldLock(benchmark::State& state) {
  ls::Log::SetEcho(false);
  BenchDir dir;
  ls::KeyValueStore::Open(dir.Path())->SetInt("grwh33", 0);
  HeldLock lock(dir.Path());
  auto store = ls::KeyValueStore::Open(dir.Path());
  store->SetInt("grwh33", 1);
  int32_t score = 1;
  for (auto _ : state) store->SetInt("grwh33", ++score);
  ls::Log::SetEcho(true);
}
BENCHMARK(BM_KeptWriteUnderAHeldLock)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
