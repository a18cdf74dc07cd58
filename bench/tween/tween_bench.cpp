// One frame of the engine with 10,000 tweens running (the goal is at most 1 ms): value tweens
// handing every value to a callback, and tweens of objects' transforms.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/tween/tween.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// Long enough that no tween ends while the benchmark runs.
constexpr float kForever = 1e6f;

void BM_ValueTweens(benchmark::State& state) {
  ls::Engine engine;
  auto& tweens = *engine.AddSystem(std::make_unique<ls::TweenSystem>(engine));
  std::vector<float> values(static_cast<size_t>(state.range(0)));
  for (float& v : values) tweens.Value(0.0f, 1.0f, kForever, [&v](float x) { v = x; });
  for (auto _ : state) {
    engine.Step(kFrame);
    benchmark::DoNotOptimize(values.data());
  }
  state.counters["tweens"] = static_cast<double>(tweens.PlayingCount());
}
BENCHMARK(BM_ValueTweens)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A third each of look-at, rotation and scale tweens, on one object each.
void BM_TransformTweens(benchmark::State& state) {
  ls::Engine engine;
  auto& tweens = *engine.AddSystem(std::make_unique<ls::TweenSystem>(engine));
  for (int i = 0; i < state.range(0); ++i) {
    ls::SceneObject* o = engine.CreateObject("Tweened");
    o->SetPosition(ls::Vec3(static_cast<float>(i % 100), 0, static_cast<float>(i / 100)));
    switch (i % 3) {
      case 0:
        tweens.LookAt(*o, ls::Vec3(50, 10, 50), kForever);
        break;
      case 1:
        tweens.RotateTo(*o, ls::EulerToQuat(ls::Vec3(10, 170, 0)), kForever);
        break;
      default:
        tweens.ScaleTo(*o, ls::Vec3(3), kForever);
        break;
    }
  }
  for (auto _ : state) engine.Step(kFrame);
  state.counters["tweens"] = static_cast<double>(tweens.PlayingCount());
}
BENCHMARK(BM_TransformTweens)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The engine's own frame over as many objects with nothing tweened: what the figure above owes
// to the engine rather than to the tweens.
void BM_ObjectsWithoutTweens(benchmark::State& state) {
  ls::Engine engine;
  engine.AddSystem(std::make_unique<ls::TweenSystem>(engine));
  for (int i = 0; i < state.range(0); ++i) engine.CreateObject("Still");
  for (auto _ : state) engine.Step(kFrame);
}
BENCHMARK(BM_ObjectsWithoutTweens)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
