// The rendered frame of every shipped level at 1280x720 on the offscreen target, in its aiming
// phase: the scene's views and objects collected, drawn and finished (the HUD aside). Goal: at most
// 12 ms on the software renderer for every level.
//
//   build/bin/bench_level_render --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/level/game_manager.h"
#include "platform/render/render.h"
#include "tests/support/game_test_engine.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string>& Levels() {
  static const std::vector<std::string> names = {
      "Level 1 Tutorial", "Level 2",     "Town Square", "Barrel Yard", "Bar Level",   "Lock Lesson",
      "Bottle Run",       "Rope Bridge", "Dusty Road",  "Water Tower", "Canyon Pass", "High Noon"};
  return names;
}

void BM_RenderedLevelFrame(benchmark::State& state) {
  const std::string& name = Levels()[static_cast<size_t>(state.range(0))];
  state.SetLabel(name);
  ls::test::GameTestEngine game;
  game.engine.screen = {1280, 720};
  if (!game.Load(name)) {
    state.SkipWithError("the level was refused (see the log)");
    return;
  }
  ls::Log::SetEcho(false);
  auto* gm = game.engine.FindByPath("/GameManager")->Find<lockshot::GameManager>();
  // The bar opens on a walk to its shooting position; every level reaches its countdown.
  game.StepUntil([&] { return gm->targeting; }, 60 * 30);
  // A headless run opens its offscreen target for its first screenshot.
  auto& render = game.engine.Require<ls::RenderSystem>();
  const fs::path shot = fs::temp_directory_path() / "lockshot-bench-level-render.png";
  render.RequestScreenshot(shot.string());
  game.Frames(1);
  std::error_code ec;
  fs::remove(shot, ec);
  ls::Renderer& r = render.GetRenderer();
  if (!r.HasTarget()) {
    state.SkipWithError("no offscreen GL");
    return;
  }
  std::vector<ls::FrameView> views;
  std::vector<ls::DrawItem> items;
  for (auto _ : state) {
    render.CollectScene(views, items);
    r.DrawFrame(views, items);
    r.Finish();
  }
  state.counters["drawCalls"] = r.LastStats().drawCalls;
  state.counters["triangles"] = r.LastStats().triangles;
}
BENCHMARK(BM_RenderedLevelFrame)->DenseRange(0, 11)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
