// Physics costs: a fixed step with ten falling ragdolls and a hundred debris chunks, a step of
// one body in a world that has seen many come and go, one ray cast among 300 colliders, and a
// step of a crowd of figures whose bones only animation moves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/core/camera.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_backend.h"

namespace ls {
namespace {

std::string AssetsRoot() {
  const char* env = std::getenv("LOCKSHOT_ASSETS");
  return env ? env : LOCKSHOT_ASSETS_DIR;
}

// Ten figures thrown onto a ground plane among 100 falling chunks; the run is 600 fixed steps
// and the figure that matters is the median step. Run with the game's step settings and with
// the earlier ones, side by side.
void BM_RagdollsAndDebrisStep(benchmark::State& state, StepSettings settings) {
  RegisterCoreComponents();
  RegisterPhysicsComponents();
  std::vector<double> all;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<Engine>();
    engine->assets.root = AssetsRoot();
    engine->AddSystem(std::make_unique<PhysicsWorld>(*engine));
    engine->random.Seed(7);
    engine->Require<PhysicsWorld>().Backend().SetStepSettings(settings);
    SceneObject* ground = engine->CreateObject("Ground");
    ground->SetPosition({0, -0.5f, 0});
    ground->Add<BoxCollider>()->size = {60, 1, 60};
    std::vector<RigidBody*> figures;
    for (int i = 0; i < 10; ++i) {
      SceneObject* f = engine->Copy(
          TemplateRef{"RagdollFigure"},
          {static_cast<float>(i % 5) * 2.5f - 5, 0.5f, static_cast<float>(i / 5) * 3.0f},
          EulerToQuat({0, 36.0f * i, 0}));
      if (!f) {
        state.SkipWithError("RagdollFigure did not load");
        return;
      }
      for (RigidBody* rb : f->FindAllInDescendants<RigidBody>()) figures.push_back(rb);
    }
    for (int i = 0; i < 100; ++i) {
      SceneObject* chunk = engine->CreateObject("Chunk");
      chunk->SetPosition({engine->random.Range(-6.0f, 6.0f), engine->random.Range(1.0f, 4.0f),
                          engine->random.Range(-2.0f, 5.0f)});
      chunk->SetEuler({engine->random.Range(0.0f, 360.0f), engine->random.Range(0.0f, 360.0f), 0});
      chunk->Add<RigidBody>()->mass = 0.3f;
      chunk->Add<BoxCollider>()->size = {0.25f, 0.15f, 0.2f};
    }
    engine->Step(0.02f);  // bodies in place, animated
    for (size_t i = 0; i < figures.size(); ++i) {
      figures[i]->isKinematic = false;
      if (i % 14 == 2) figures[i]->AddForce({0, 40, 80}, ForceMode::Impulse);
    }
    state.ResumeTiming();
    for (int step = 0; step < 600; ++step) {
      auto start = std::chrono::steady_clock::now();
      engine->Step(0.02f);
      all.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    }
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  std::sort(all.begin(), all.end());
  state.counters["median_step_ms"] = all[all.size() / 2];
  state.counters["p90_step_ms"] = all[all.size() * 9 / 10];
  state.counters["first_step_ms"] = all.front();
}
BENCHMARK_CAPTURE(BM_RagdollsAndDebrisStep, EarlierSettings, StepSettings::Earlier())
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_RagdollsAndDebrisStep, GameSettings, StepSettings{})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One moving body stepped in a fresh world and in one where `range(0)` debris chunks were
// spawned, stepped and destroyed before: what is gone must cost nothing, so the two should match.
void BM_OneBodyStepAfterAddsAndRemoves(benchmark::State& state) {
  RegisterPhysicsComponents();
  Engine engine;
  PhysicsWorld& world = *engine.AddSystem(std::make_unique<PhysicsWorld>(engine));
  SceneObject* mover = engine.CreateObject("Mover");
  RigidBody* body = mover->Add<RigidBody>();
  body->useGravity = false;
  mover->Add<SphereCollider>();
  engine.Step(engine.time.fixedDeltaTime);
  const int64_t churn = state.range(0);
  for (int64_t done = 0; done < churn; done += 100) {
    std::vector<SceneObject*> chunks;
    for (int i = 0; i < 100; ++i) {
      SceneObject* chunk = engine.CreateObject("Chunk");
      chunk->SetPosition({static_cast<float>(i % 10), 2, static_cast<float>(i / 10)});
      chunk->Add<RigidBody>();
      chunk->Add<BoxCollider>()->size = {0.25f, 0.15f, 0.2f};
      chunks.push_back(chunk);
    }
    engine.Step(engine.time.fixedDeltaTime);
    for (SceneObject* chunk : chunks) engine.Destroy(chunk);
    engine.Step(engine.time.fixedDeltaTime);
  }
  // Kept moving so it never sleeps.
  body->SetVelocity({1, 0, 0});
  for (auto _ : state) world.OnFixedStepEnd(0.02f);
  state.counters["bodies"] = world.Backend().BodyCount();
}
BENCHMARK(BM_OneBodyStepAfterAddsAndRemoves)->Arg(0)->Arg(10000)->Unit(benchmark::kMicrosecond);

// 300 colliders of the three kinds scattered in front of a camera; rays towards random points.
void BM_RaycastAmong300Colliders(benchmark::State& state) {
  RegisterPhysicsComponents();
  Engine engine;
  engine.random.Seed(3);
  PhysicsWorld& world = *engine.AddSystem(std::make_unique<PhysicsWorld>(engine));
  for (int i = 0; i < 300; ++i) {
    SceneObject* o = engine.CreateObject("Target");
    o->SetPosition({engine.random.Range(-15.0f, 15.0f), engine.random.Range(0.0f, 6.0f),
                    engine.random.Range(5.0f, 40.0f)});
    o->layer = i % 3 == 0 ? 8 : 0;
    switch (i % 3) {
      case 0:
        o->Add<BoxCollider>()->size = {0.6f, 0.6f, 0.6f};
        break;
      case 1:
        o->Add<SphereCollider>()->radius = 0.3f;
        break;
      default:
        o->Add<CapsuleCollider>()->height = 1.6f;
        break;
    }
  }
  std::vector<Vec3> directions;
  for (int i = 0; i < 256; ++i)
    directions.push_back(
        glm::normalize(Vec3(engine.random.Range(-15.0f, 15.0f), engine.random.Range(0.0f, 6.0f),
                            engine.random.Range(5.0f, 40.0f)) -
                       Vec3(0, 1.6f, 0)));
  RaycastHit hit;
  world.SyncTransforms();
  size_t i = 0;
  int hits = 0;
  for (auto _ : state) {
    hits += world.Raycast({0, 1.6f, 0}, directions[i++ & 255], hit) ? 1 : 0;
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hit_share"] =
      benchmark::Counter(static_cast<double>(hits) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RaycastAmong300Colliders)->Unit(benchmark::kMicrosecond);

// `range(0)` figures of twelve kinematic bone bodies standing in rows on a ground plane, each
// bone swaying a few centimetres as an idle animation moves it, with a trigger box beside every
// tenth figure and a small ball falling onto each fifth. One iteration places every bone and
// steps: the cost of a level's enemies to the backend, which should grow no faster than their
// number.
void BM_SwayingCrowdStep(benchmark::State& state) {
  PhysicsBackend backend;
  ShapeDesc ground;
  ground.size = {400, 1, 400};
  backend.AddCollider(ground, false, kNoId, {{0, -0.5f, 0}, Quat(1, 0, 0, 0)}, 0);
  const int figures = static_cast<int>(state.range(0));
  struct Bone {
    BodyId body;
    Vec3 rest;
    float phase;
  };
  std::vector<Bone> bones;
  BodyDesc kinematic;
  kinematic.isKinematic = true;
  ShapeDesc limb;
  limb.kind = ShapeKind::Capsule;
  limb.radius = 0.07f;
  limb.height = 0.4f;
  for (int f = 0; f < figures; ++f) {
    Vec3 at(static_cast<float>(f % 25) * 1.5f, 0, static_cast<float>(f / 25) * 1.5f);
    for (int b = 0; b < 12; ++b) {
      Vec3 rest = at + Vec3(0.12f * static_cast<float>(b % 3 - 1), 0.3f + 0.13f * (b / 3), 0);
      BodyId body = backend.AddBody(kinematic, {rest, Quat(1, 0, 0, 0)}, 1);
      backend.AddCollider(limb, false, body, {}, 1);
      bones.push_back({body, rest, 0.37f * static_cast<float>(b + f)});
    }
    if (f % 10 == 0) {
      ShapeDesc zone;
      zone.size = {0.6f, 2, 0.6f};
      backend.AddCollider(zone, true, kNoId, {at + Vec3(0.75f, 1, 0), Quat(1, 0, 0, 0)}, 0);
    }
    if (f % 5 == 0) {
      BodyId ball = backend.AddBody({}, {at + Vec3(0.3f, 2.5f, 0.2f), Quat(1, 0, 0, 0)}, 0);
      ShapeDesc round;
      round.kind = ShapeKind::Sphere;
      round.radius = 0.1f;
      backend.AddCollider(round, false, ball, {}, 0);
    }
  }
  float t = 0;
  auto place = [&] {
    t += 0.02f;
    for (const Bone& b : bones) {
      float s = std::sin(2.0f * t + b.phase);
      backend.SetBodyPose(b.body, {b.rest + Vec3(0.02f * s, 0.015f * s, 0),
                                   glm::angleAxis(0.1f * s, Vec3(0, 0, 1))});
    }
    backend.Step(0.02f);
  };
  for (int i = 0; i < 100; ++i) place();  // the balls land and settle
  for (auto _ : state) place();
  state.counters["bones"] = static_cast<double>(bones.size());
  state.counters["contacts"] = static_cast<double>(backend.Contacts().size());
}
BENCHMARK(BM_SwayingCrowdStep)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ls

BENCHMARK_MAIN();
