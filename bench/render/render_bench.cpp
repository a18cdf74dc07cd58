// A 500-object lit scene with post-processing at 1280x720, offscreen. Goals: the median frame
// (scene collection, culling, sorting, uploads, GL draws and the GPU finishing) at most 8 ms, and
// the CPU side of it (collection, culling, sorting, instance upload) at most 1 ms.
//   build/bin/bench_render --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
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
          ("lockshot_bench_render_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "materials");
    std::filesystem::create_directories(dir / "profiles");
    const char* colours[] = {"[0.8, 0.3, 0.2, 1]", "[0.2, 0.6, 0.3, 1]", "[0.3, 0.4, 0.8, 1]",
                             "[0.9, 0.8, 0.3, 1]", "[0.6, 0.6, 0.6, 1]"};
    for (int i = 0; i < 5; ++i)
      std::ofstream(dir / "materials" / ("M" + std::to_string(i) + ".json"))
          << R"({"color": )" << colours[i] << "}";
    std::ofstream(dir / "profiles" / "Aim.json")
        << R"({"chromaticAberration": 0.4, "vignette": 0.925, "colorFilter": [1, 0.9, 0.8, 1]})";

    ls::RegisterCoreComponents();
    engine.assets.root = dir.string();
    engine.screen = {1280, 720};
    render = engine.AddSystem(std::make_unique<ls::RenderSystem>(
        engine, ls::RenderSettings{ls::RenderSettings::Mode::Offscreen}));
    if (!render->Start(&error)) return;

    ls::SceneObject* cam = engine.CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->SetPosition({0, 6, -4});
    cam->SetEuler({25, 0, 0});
    cam->Add<ls::Camera>();
    cam->Add<ls::PostProcessVolume>()->profile.name = "Aim";
    ls::SceneObject* sun = engine.CreateObject("Sun");
    sun->SetEuler({50, -30, 0});
    sun->Add<ls::Light>();
    ls::SceneObject* ground = engine.CreateObject("Ground");
    ground->SetLocalScale({4, 1, 4});
    auto* g = ground->Add<ls::MeshRenderer>();
    g->mesh.name = "plane";
    g->material.name = "M4";
    const char* meshes[] = {"cube", "sphere", "capsule", "cylinder", "cone"};
    for (int i = 0; i < 499; ++i) {
      ls::SceneObject* o = engine.CreateObject("Prop");
      o->SetPosition({(i % 25 - 12) * 1.3f, 0.5f, 2 + (i / 25) * 1.3f});
      o->SetEuler({0, i * 17.0f, 0});
      o->SetLocalScale(ls::Vec3(0.6f));
      auto* r = o->Add<ls::MeshRenderer>();
      r->mesh.name = meshes[i % 5];
      r->material.name = "M" + std::to_string((i / 5) % 5);
    }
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

void BM_FrameFiveHundredLitObjects(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.render->GetRenderer().HasTarget()) {
    state.SkipWithError(("no offscreen GL: " + s.error).c_str());
    return;
  }
  ls::Renderer& r = s.render->GetRenderer();
  for (auto _ : state) {
    // A whole frame of the loop; its render phase is nearly all of it in this scene.
    s.engine.Step(1.0f / 60);
    r.Finish();
  }
  state.counters["drawn"] = r.LastStats().objectsDrawn;
  state.counters["drawCalls"] = r.LastStats().drawCalls;
  state.counters["triangles"] = r.LastStats().triangles;
}
BENCHMARK(BM_FrameFiveHundredLitObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

// Collecting the scene plus the renderer's culling, sorting and instance upload, without the
// GL draws: the CPU cost a frame adds to the game's own.
void BM_CpuSideFiveHundredLitObjects(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.render->GetRenderer().HasTarget()) {
    state.SkipWithError(("no offscreen GL: " + s.error).c_str());
    return;
  }
  ls::Renderer& r = s.render->GetRenderer();
  std::vector<ls::FrameView> views;
  std::vector<ls::DrawItem> items;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    s.render->CollectScene(views, items);
    double collect =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.DrawFrame(views, items);
    state.SetIterationTime(collect + r.LastStats().cpuMilliseconds / 1000.0);
    state.PauseTiming();
    r.Finish();
    state.ResumeTiming();
  }
}
// Fixed iterations: the manual time is a sliver of each loop, which would otherwise run for
// thousands of full frames.
BENCHMARK(BM_CpuSideFiveHundredLitObjects)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
