// Start-up, headless: from an empty engine on a fresh data dir, through the start-up scene
// "Loader", to the end of the first level's first frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "game/level/level_loader.h"
#include "platform/core/log.h"
#include "tests/support/game_test_engine.h"

namespace {

void BM_StartupToFirstLevelFrame(benchmark::State& state) {
  ls::Log::SetEcho(false);
  for (auto _ : state) {
    // Manual time: tearing the engine and its data dir down afterwards is not start-up.
    const auto begin = std::chrono::steady_clock::now();
    auto game = std::make_unique<ls::test::GameTestEngine>();
    if (!game->Load("Loader")) {
      state.SkipWithError("the start-up scene was refused");
      break;
    }
    int frames = 0;
    while (game->engine.CurrentScene() != lockshot::LevelLoader::kFirstLevel && frames < 10) {
      game->engine.Step(1.0f / 60.0f);
      ++frames;
    }
    game->engine.Step(1.0f / 60.0f);  // the level's first frame
    benchmark::DoNotOptimize(game->engine.time.frameCount);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    game.reset();
  }
}
BENCHMARK(BM_StartupToFirstLevelFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(false)
    ->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
