// Input that arrives as data in bulk: a launch link's query of many parameters and a language
// file of many keys. Both were quadratic (200,000 names: 58 s; 100,000 keys: 38 s).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "game/score_service/uri_helper.h"
#include "game/ui/x_localization.h"
#include "platform/core/log.h"

namespace {

void BM_DecodeQueryOfManyNames(benchmark::State& state) {
  ls::Log::SetEcho(false);
  std::string query = "?";
  // Every name is distinct, so the decoder meets a new one each time, the case where a search
  // through the earlier names would cost quadratic time. A range of 3 gives ?k0=0&k1=1&k2=2, the
  // first pair without an ampersand.
  for (int64_t i = 0; i < state.range(0); ++i)
    query += (i ? "&k" : "k") + std::to_string(i) + "=" + std::to_string(i);
  for (auto _ : state) {
    lockshot::QueryParameters p = lockshot::UriHelper::DecodeQueryParameters(query);
    benchmark::DoNotOptimize(p.entries.data());
  }
  ls::Log::Clear();
}
BENCHMARK(BM_DecodeQueryOfManyNames)->Arg(1000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_LoadLanguageOfManyKeys(benchmark::State& state) {
  ls::Log::SetEcho(false);
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("lockshot-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "resources" / "Localization");
  {
    // The block closes the file, which flushes its last lines before SetLanguage has to read them.
    std::ofstream file(root / "resources" / "Localization" / "Big.txt");
    for (int64_t i = 0; i < state.range(0); ++i) file << "k" << i << " = v" << i << "\n";
  }
  ls::Assets assets;
  assets.root = root.string();
  lockshot::XLocalization::UseAssets(assets);
  for (auto _ : state) {
    lockshot::XLocalization::SetLanguage("Big");
    benchmark::DoNotOptimize(lockshot::XLocalization::dictionary.size());
  }
  // The dictionary is static and outlives this function while assets does not, so the reset comes
  // before assets goes out of scope.
  lockshot::XLocalization::Reset();
  ls::Log::Clear();
  fs::remove_all(root);
}
BENCHMARK(BM_LoadLanguageOfManyKeys)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
