// The animation module's speed goal: a level's worth of figures (the game has a dozen or so
// targets; 100 leaves room) driven by the shipped Enemy animator, one frame at a time, both
// while they hold a looping idle and while every one of them cross-fades into a new state.
#include <benchmark/benchmark.h>

#include "platform/animation/animation_state_machine.h"
#include "platform/core/engine.h"

namespace {

ls::SceneObject* Humanoid(ls::Engine& engine, float x) {
  ls::SceneObject* root = engine.CreateObject("Enemy");
  root->SetLocalPosition({x, 0, 10});
  ls::SceneObject* hips = engine.CreateObject("Hips", root);
  ls::SceneObject* chest = engine.CreateObject("Chest", engine.CreateObject("Spine", hips));
  engine.CreateObject("Head", chest);
  for (std::string side : {"Left", "Right"}) {
    ls::SceneObject* lower =
        engine.CreateObject(side + "LowerArm", engine.CreateObject(side + "UpperArm", chest));
    engine.CreateObject(side + "Hand", lower);
    engine.CreateObject(side + "LowerLeg", engine.CreateObject(side + "UpperLeg", hips));
  }
  return root;
}

std::vector<ls::AnimationStateMachine*> Figures(ls::Engine& engine, int count) {
  ls::RegisterAnimationComponents();
  engine.assets.root = std::string(LOCKSHOT_SOURCE) + "/assets";
  std::vector<ls::AnimationStateMachine*> machines;
  for (int i = 0; i < count; ++i) {
    auto* m = Humanoid(engine, static_cast<float>(i))->Add<ls::AnimationStateMachine>();
    m->SetController("Enemy");
    machines.push_back(m);
  }
  engine.Step(1.0f / 60);
  return machines;
}

void BM_FrameOfIdleFigures(benchmark::State& state) {
  ls::Engine engine;
  Figures(engine, static_cast<int>(state.range(0)));
  for (auto _ : state) engine.Step(1.0f / 60);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameOfIdleFigures)->Arg(100);

// Every frame, every figure starts a cross-fade (Idle and Aim in turn), the dearest case.
void BM_FrameOfCrossFadingFigures(benchmark::State& state) {
  ls::Engine engine;
  auto machines = Figures(engine, static_cast<int>(state.range(0)));
  bool aim = true;
  for (auto _ : state) {
    for (auto* m : machines) m->CrossFade(aim ? "Aim" : "Idle", 0.2f);
    aim = !aim;
    engine.Step(1.0f / 60);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameOfCrossFadingFigures)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
