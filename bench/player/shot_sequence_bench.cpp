// Building the shot sequence when aiming ends: the plan and its timeline for 8 locked enemies of
// the shipped "Level 2" (one lock on each enemy's hips, every effect template set). It runs in
// the one frame that ends aiming, so its cost is part of that frame.
//
// A frame of the sequence as it plays, with the level's own effect templates and kill cam: the
// bullet has just stopped in the last enemy, its camera is on, its impact effects and those of
// the shots are alive, and all 8 ragdolls are in the air. A frame should stay within 1 ms.
//
//   build/bin/bench_player --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "game/level/game_manager.h"
#include "game/player/player_dead_zone_aim.h"
#include "game/player/target_manager.h"
#include "game/targets/activate_ragdoll.h"
#include "game/targets/bullet_move.h"
#include "game/targets/npc.h"
#include "platform/physics/physics.h"
#include "platform/tween/tween.h"
#include "tests/support/game_test_engine.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTargets = 8;

class BenchShots {
 public:
  // With `shippedEffects` the level keeps its own effect templates and bullet camera; otherwise
  // every effect is a small stand-in, so that only the building of the sequence is measured.
  explicit BenchShots(bool shippedEffects = false) {
    root_ = fs::temp_directory_path() / ("lockshot-bench-shots-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "scenes");
    const fs::path shipped = fs::path(LOCKSHOT_TEST_SOURCE) / "assets";
    for (const auto& entry : fs::directory_iterator(shipped))
      if (entry.path().filename() != "scenes")
        fs::create_directory_symlink(entry.path(), root_ / entry.path().filename());
    ls::Json scene = ls::Json::parse(std::ifstream(shipped / "scenes" / "Level 2.json"));
    for (ls::Json& o : scene["objects"]) {
      if (o["name"] == "SpawnPoints") {
        ls::Json points = ls::Json::array();
        for (int i = 0; i < kTargets; ++i)
          points.push_back(
              {{"name", "E" + std::to_string(i)}, {"position", {i * 1.5 - 5.25, 0, 12}}});
        o["children"] = points;
      }
      if (!o.contains("components")) continue;
      for (ls::Json& c : o["components"]) {
        if (c["type"] == "PlayerDeadZoneAim" && !shippedEffects)
          for (const char* fx :
               {"AttackFX", "GunShotFX", "ImpactFX", "ImpactBloodFX", "BodyShotFX"})
            c[fx] = "template:Crosshair";
        if (c["type"] != "GameManager") continue;
        c["minEnemiesLevel"] = kTargets;
        c["spawnsTraps"] = false;
        c["spawnsCivilians"] = false;
        c["EnemiesToSpawn"] = {"template:Enemy"};
        c["countdownTime"] = 100000;
        ls::Json refs = ls::Json::array();
        for (int i = 0; i < kTargets; ++i) refs.push_back("@/SpawnPoints/E" + std::to_string(i));
        c["SpawnPoints"] = refs;
        c["TrapSpawnPoints"] = ls::Json::array();
        c["CivilianSpawnPoints"] = ls::Json::array();
      }
    }
    std::ofstream(root_ / "scenes" / "Bench.json") << scene.dump();
    game = std::make_unique<ls::test::GameTestEngine>(root_.string());
    if (!game->Load("Bench")) {
      game.reset();
      return;
    }
    ls::Log::SetEcho(false);
    game->Frames(1);
    ls::Engine& engine = game->engine;
    gm = engine.FindByPath("/GameManager")->Find<lockshot::GameManager>();
    player = engine.FindByPath("/Player")->Find<lockshot::PlayerDeadZoneAim>();
    lockshot::TargetManager& locks = *player->targMan;
    for (auto& npc : gm->AIs) {
      ls::SceneObject* hips = npc ? npc->Object().Child("Hips") : nullptr;
      if (!hips) continue;
      locks.targets.push_back(hips);
      locks.crossList.push_back(engine.Copy(locks.aimPrefab, locks.canvas.Get()));
    }
    gm->aimingDone = true;
    player->canMouseLook = false;
    player->useKillCam = false;
  }
  ~BenchShots() {
    game.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  std::unique_ptr<ls::test::GameTestEngine> game;
  lockshot::GameManager* gm = nullptr;
  lockshot::PlayerDeadZoneAim* player = nullptr;

 private:
  fs::path root_;
};

void BM_BuildShotSequence(benchmark::State& state) {
  BenchShots level;
  if (!level.game || level.player->targMan->targets.size() != kTargets) {
    state.SkipWithError("the bench level was refused or spawned too few enemies");
    return;
  }
  lockshot::PlayerDeadZoneAim& player = *level.player;
  ls::TweenSystem& tweens = level.game->engine.Require<ls::TweenSystem>();
  for (auto _ : state) {
    player.deadeye = false;
    // The per-frame step that finds aiming done builds and starts the sequence.
    player.OnFrame();
    state.PauseTiming();
    ls::Timeline built = player.ShotTimeline();
    built.Stop();
    tweens.OnTweens();  // lets the stopped timeline go
    state.ResumeTiming();
  }
  state.counters["entries"] = static_cast<double>(player.LastShotPlan().entries.size());
}
BENCHMARK(BM_BuildShotSequence)->Unit(benchmark::kMicrosecond);

// The measured frame on its own, so that a profiler can collect it alone:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*MeasuredShotFrame*' ...
[[gnu::noinline]] void MeasuredShotFrame(ls::Engine& engine, float dt) {
  engine.Step(dt);
  benchmark::ClobberMemory();  // no tail call: the profiler must see the frame end here
}

// Whether every NPC of the level is a ragdoll now.
bool AllThrown(const lockshot::GameManager& gm) {
  for (const auto& npc : gm.AIs)
    if (!npc || !npc->dead || !npc->ragDol || npc->ragDol->rigidbodies.empty() ||
        !npc->ragDol->rigidbodies[0] || npc->ragDol->rigidbodies[0]->isKinematic)
      return false;
  return true;
}

// Argument 1: the frame as it plays; 0: the same frame with the bullet and every effect copy
// taken out first, to tell their share from that of the ragdolls.
void BM_ShotFrameWithBulletCamera(benchmark::State& state) {
  constexpr float kFrame = 1.0f / 60.0f;
  const bool withEffects = state.range(0) != 0;
  bool ready = true;
  lockshot::BulletMove* bullet = nullptr;
  size_t live = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each measured frame comes out of a fresh level: played on, the ragdolls would land and
    // the effects go, and the frame would measure less than the sequence costs.
    auto owned = std::make_unique<BenchShots>(/*shippedEffects=*/true);
    BenchShots& level = *owned;
    ready = level.game && level.player->targMan->targets.size() == kTargets;
    if (ready) {
      ls::Engine& engine = level.game->engine;
      level.player->useKillCam = true;
      engine.time.timeScale = level.gm->bulletTimeShootin;
      ready = level.game->StepUntil(
          [&] {
            bullet = level.player->lastBullet
                         ? level.player->lastBullet->Find<lockshot::BulletMove>()
                         : nullptr;
            return bullet && bullet->hit;
          },
          60 * 20, kFrame);
      ready = ready && AllThrown(*level.gm);
    }
    if (!ready) {
      state.ResumeTiming();
      state.SkipWithError("the sequence never reached the bullet's stop (see the log)");
      break;
    }
    // The earlier ones have landed by now: throw every body up again, as its shot did.
    for (const auto& npc : level.gm->AIs)
      for (const auto& body : npc->ragDol->rigidbodies)
        if (body) body->AddForce(ls::Vec3(0, 6, 2), ls::ForceMode::Impulse);
    if (!withEffects) {
      std::vector<ls::SceneObject*> gone;
      for (ls::SceneObject* root : level.game->engine.SceneRoots())
        if (root->name.find("FX(Clone)") != std::string::npos || root->Find<lockshot::BulletMove>())
          gone.push_back(root);
      for (ls::SceneObject* root : gone) level.game->engine.Destroy(root);
    }
    level.game->Frames(2, kFrame);
    // At the sequence's time scale a frame is shorter than a physics step, so only some frames
    // step physics, and which ones follows from how long the level played. The measured frame
    // is always one that does, the dearer kind: after a frame without a step the next has one.
    ls::PhysicsWorld& physics = level.game->engine.Require<ls::PhysicsWorld>();
    for (int64_t before = -1; before != physics.StepCount();) {
      before = physics.StepCount();
      level.game->Frames(1, kFrame);
    }
    live = 0;
    for (ls::SceneObject* root : level.game->engine.SceneRoots())
      live += root->name.find("FX(Clone)") != std::string::npos;
    const int64_t stepsBefore = physics.StepCount();
    state.ResumeTiming();
    MeasuredShotFrame(level.game->engine, kFrame);
    state.PauseTiming();
    steps = physics.StepCount() - stepsBefore;
    // Its teardown is no part of the frame: the removal of the level's folder alone waits on
    // the disk for longer than the frame takes.
    owned.reset();
    state.ResumeTiming();
  }
  state.counters["effects"] = static_cast<double>(live);
  state.counters["physics_steps"] = static_cast<double>(steps);
}
// Every iteration loads and plays a level before its one measured frame.
BENCHMARK(BM_ShotFrameWithBulletCamera)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
