// Each shipped level's rendered frame at 1280x720, offscreen on whatever GL the machine has
// (the software rasteriser on CI), with 0, 2 and 4 samples of multisampling: the scene, sky,
// fog, blob shadows, post-processing and the HUD, after two seconds of play, and the GPU
// finishing. Goal: at most 12 ms each with the default sample count. A level that has no
// Atmosphere yet gets one with fog, so the figure holds for the dressed sets.
// The same frame in the looks of the other phases, without multisampling: "aiming" (the level
// controller's full aiming vignette and fringing) and "end" (its end-of-level profile).
// submitMs is the calling thread's part of a frame (collecting, culling, sorting and handing the
// draws to GL, which the software rasteriser bins on that thread), waitMs the wait after it for
// the rasteriser's threads to finish shading.
//   build/bin/bench_level_render --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
//   build/bin/bench_level_render --benchmark_filter='Town Square'
//   build/bin/bench_level_render --benchmark_filter='EmptyFrame|Main Menu/samples:0'
//   build/bin/bench_level_render --benchmark_filter='Town Square/samples:0'   (all three looks)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>

#include "game/level/game_manager.h"
#include "platform/core/camera.h"
#include "platform/render/render.h"
#include "tests/support/game_test_engine.h"

namespace {

namespace fs = std::filesystem;

struct Level {
  std::unique_ptr<ls::test::GameTestEngine> game;
  ls::RenderSystem* render = nullptr;
};

Level& Loaded(const std::string& scene) {
  static std::map<std::string, Level> levels;
  Level& level = levels[scene];
  if (level.game) return level;
  level.game = std::make_unique<ls::test::GameTestEngine>();
  ls::Engine& engine = level.game->engine;
  level.render = engine.GetSystem<ls::RenderSystem>();
  if (!level.game->Load(scene) || !level.render) {
    level.render = nullptr;
    return level;
  }
  bool hasAtmosphere = false;
  engine.VisitActive([&](ls::SceneObject& o) {
    hasAtmosphere = hasAtmosphere || o.Find<ls::Atmosphere>();
    return !hasAtmosphere;
  });
  if (!hasAtmosphere) {
    ls::Atmosphere* air = engine.CreateObject("Bench Sky")->Add<ls::Atmosphere>();
    air->fogStart = 15;
    air->fogEnd = 80;
  }
  level.game->Frames(120);  // the figures are in and the countdown runs
  engine.screen = {1280, 720};
  return level;
}

enum class Look { kPlay, kAiming, kEnd };

// Puts the showing camera's post-processing in `look`, as the level controller would; the
// levels stay loaded between benchmarks, so each sets its own look. False when the level has
// no controller or volume to take it.
bool SetLook(Level& level, Look look) {
  ls::Engine& engine = level.game->engine;
  auto* gm = engine.FindFirstActive<lockshot::GameManager>();
  ls::Camera* camera = ls::Camera::Main(engine);
  auto* volume = camera ? camera->Object().Find<ls::PostProcessVolume>() : nullptr;
  if (!gm || !volume) return look == Look::kPlay;
  static std::map<const ls::Engine*, std::string> playProfiles;
  const std::string& playName = playProfiles.emplace(&engine, volume->profile.name).first->second;
  ls::PostProfile* play = ls::FindProfile(engine, playName);
  if (!play) return false;
  play->chromaticAberration = look == Look::kAiming ? gm->newChromatic : gm->origChromatic;
  play->vignette = look == Look::kAiming ? gm->newVignette : gm->origVignette;
  volume->SetProfile(look == Look::kEnd ? ls::FindProfile(engine, gm->oldVintageProfile.name)
                                        : play);
  return volume->GetProfile() != nullptr;
}

void LevelFrame(benchmark::State& state, const std::string& scene, int samples,
                Look look = Look::kPlay) {
  Level& level = Loaded(scene);
  if (!level.render) {
    state.SkipWithError(("cannot load " + scene).c_str());
    return;
  }
  if (!SetLook(level, look)) {
    state.SkipWithError((scene + " has no such look").c_str());
    return;
  }
  ls::Renderer& r = level.render->GetRenderer();
  r.SetSamples(samples);
  if (!level.render->DrawNow()) {
    state.SkipWithError("no offscreen GL here");
    return;
  }
  r.Finish();  // the first frame makes the targets and uploads the meshes
  // The frame's serial part (the scene collected, culled, sorted and handed to GL, which bins
  // it on this thread) apart from the wait for the rasteriser's threads to finish shading it.
  using Clock = std::chrono::steady_clock;
  Clock::duration submitting{}, waiting{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    level.render->DrawNow();
    const Clock::time_point submitted = Clock::now();
    r.Finish();
    submitting += submitted - start;
    waiting += Clock::now() - submitted;
  }
  const auto perFrame = [&](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count() /
           static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  };
  state.counters["submitMs"] = perFrame(submitting);
  state.counters["waitMs"] = perFrame(waiting);
  state.counters["samples"] = r.Samples();
  state.counters["drawCalls"] = r.LastStats().drawCalls;
  state.counters["triangles"] = r.LastStats().triangles;
}

// The floor under every figure above: one view that clears colour and depth and draws nothing,
// and the GPU finishing, at the same size.
void EmptyFrame(benchmark::State& state) {
  static ls::Renderer renderer;
  std::string error;
  ls::RendererOptions options;
  options.width = 1280;
  options.height = 720;
  if (!renderer.Start(options, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const ls::FrameView view;
  renderer.DrawFrame(view, {});
  renderer.Finish();
  for (auto _ : state) {
    renderer.DrawFrame(view, {});
    renderer.Finish();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<std::string> scenes;
  for (const auto& entry : fs::directory_iterator(fs::path(LOCKSHOT_TEST_SOURCE) / "assets/scenes"))
    if (entry.path().extension() == ".json") scenes.push_back(entry.path().stem().string());
  std::sort(scenes.begin(), scenes.end());
  for (const std::string& scene : scenes) {
    // Not levels: the loader, and the platform's try-out scenes, whose test-only components
    // this game does not register.
    if (scene == "Loader" || scene == "Sandbox" || scene == "Ragdoll Throw") continue;
    for (int samples : {0, 2, 4})
      benchmark::RegisterBenchmark(
          ("BM_LevelFrame/" + scene + "/samples:" + std::to_string(samples)).c_str(),
          [scene, samples](benchmark::State& s) { LevelFrame(s, scene, samples); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    // The menu has no level controller, so no aiming or end look to draw.
    if (scene == "Main Menu") continue;
    for (auto [name, look] : {std::pair{"aiming", Look::kAiming}, std::pair{"end", Look::kEnd}})
      benchmark::RegisterBenchmark(
          ("BM_LevelFrame/" + scene + "/samples:0/" + name).c_str(),
          [scene, look](benchmark::State& s) { LevelFrame(s, scene, 0, look); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
  }
  benchmark::RegisterBenchmark("BM_EmptyFrame/samples:0", EmptyFrame)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
