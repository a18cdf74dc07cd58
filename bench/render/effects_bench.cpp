// Effects at 1280x720, offscreen: 20 bursts of 20 particles alive over a lit scene, seen by the
// main camera and a corner camera. Goal: bursts add well under a millisecond to a frame, and
// stepping them costs microseconds.
//   build/bin/bench_effects --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/camera.h"
#include "platform/render/render.h"

namespace {

struct Scene {
  ls::Engine engine;
  ls::RenderSystem* render = nullptr;
  std::filesystem::path dir;
  std::string error;

  Scene() {
    dir = std::filesystem::temp_directory_path() /
          ("lockshot_bench_effects_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "scenes");
    // Bursts that outlive the run, so that every frame has all of them alive.
    std::string objects = R"(
      {"name": "Main Camera", "tag": "MainCamera", "position": [0, 3, -6], "rotation": [15, 0, 0],
       "components": [{"type": "Camera"}]},
      {"name": "Panel", "position": [8, 2, 4], "rotation": [0, -90, 0],
       "components": [{"type": "Camera", "depth": 1, "viewport": [0.65, 0.65, 0.33, 0.33]}]},
      {"name": "Sun", "rotation": [50, -30, 0], "components": [{"type": "Light"}]},
      {"name": "Ground", "scale": [3, 1, 3], "components": [{"type": "MeshRenderer", "mesh": "mesh:plane"}]})";
    for (int i = 0; i < 20; ++i)
      objects += R"(, {"name": "Burst", "position": [)" + std::to_string(i % 5 - 2) + ", 1, " +
                 std::to_string(i / 5 + 2) + R"(], "rotation": [-60, 0, 0],
         "components": [{"type": "ParticleBurst", "lifetime": 100000, "speed": 0.01,
                         "spread": 60, "gravity": 0}]})";
    std::ofstream(dir / "scenes" / "Effects.json")
        << R"({"name": "Effects", "objects": [)" << objects << "]}";

    ls::RegisterCoreComponents();
    engine.assets.root = dir.string();
    engine.screen = {1280, 720};
    engine.random.Seed(1);
    render = engine.AddSystem(std::make_unique<ls::RenderSystem>(
        engine, ls::RenderSettings{ls::RenderSettings::Mode::Offscreen}));
    if (!render->Start(&error)) return;
    if (!engine.LoadSceneNow("Effects", &error)) return;
    engine.Step(1.0f / 60);  // first frames, uploads
  }
  ~Scene() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

bool Ready(benchmark::State& state, Scene& s) {
  if (s.render->GetRenderer().HasTarget() && s.render->LiveBursts().size() == 20) return true;
  state.SkipWithError(("no offscreen GL or no scene: " + s.error).c_str());
  return false;
}

// A whole frame of the loop with both cameras and all 400 particles.
void BM_FrameTwentyBursts(benchmark::State& state) {
  Scene& s = TheScene();
  if (!Ready(state, s)) return;
  ls::Renderer& r = s.render->GetRenderer();
  for (auto _ : state) {
    s.engine.Step(1.0f / 60);
    r.Finish();
  }
  state.counters["particles"] = r.LastStats().particles;
  state.counters["drawCalls"] = r.LastStats().drawCalls;
  state.counters["views"] = r.LastStats().views;
}
BENCHMARK(BM_FrameTwentyBursts)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame with the bursts switched off: the difference is what the particles cost.
void BM_FrameNoBursts(benchmark::State& state) {
  Scene& s = TheScene();
  if (!Ready(state, s)) return;
  ls::Renderer& r = s.render->GetRenderer();
  ls::RenderSystem* render = s.render;
  auto bursts = render->LiveBursts();
  for (ls::ParticleBurst* b : bursts) b->SetEnabled(false);
  for (auto _ : state) {
    s.engine.Step(1.0f / 60);
    r.Finish();
  }
  state.counters["particles"] = r.LastStats().particles;
  for (ls::ParticleBurst* b : bursts) {
    b->SetEnabled(true);
    b->Play();
  }
}
BENCHMARK(BM_FrameNoBursts)->Unit(benchmark::kMillisecond)->UseRealTime();

// Moving 400 particles on by one frame, as every frame does, drawn or not.
void BM_StepTwentyBursts(benchmark::State& state) {
  Scene& s = TheScene();
  if (!Ready(state, s)) return;
  s.engine.time.deltaTime = 1.0f / 60;
  for (auto _ : state) s.render->OnInterpolate();
}
BENCHMARK(BM_StepTwentyBursts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
