// The frames in which three shipped barrel groups go off at once, headless with physics: each
// barrel hides its body and opens its blast, every guard's ragdoll is thrown as the shots throw
// it, then the blasts' first step (contacts, kills, chunk bursts) and the first step of the
// flying debris and bodies. Every frame lasts one physics step. A frame should stay within
// 1.5 ms.
//
//   build/bin/bench_targets --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "game/level/game_manager.h"
#include "game/player/player_dead_zone_aim.h"
#include "game/targets/activate_ragdoll.h"
#include "game/targets/npc.h"
#include "platform/physics/physics.h"
#include "tests/support/game_test_engine.h"

namespace {

namespace fs = std::filesystem;

constexpr float kStep = 0.02f;

// The level's player, HUD and controller beside three barrel groups on the ground.
constexpr const char* kScene = R"({"name": "Barrels", "objects": [
  {"name": "Player", "tag": "Player", "components": [{"type": "PlayerDeadZoneAim",
     "camHolder": "@/Player/CamHolder", "UI": "@/HUD#UI_Manager"}],
   "children": [{"name": "CamHolder", "position": [0, 1.6, 0], "children": [
     {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]}]}]},
  {"name": "HUD", "template": "LevelHUD", "components": [{"type": "UI_Manager",
     "GM": "@/GameManager#GameManager"}]},
  {"name": "GameManager", "components": [{"type": "GameManager",
     "player": "@/Player#PlayerDeadZoneAim", "UI": "@/HUD#UI_Manager"}]},
  {"name": "Ground", "tag": "Finish", "position": [0, -0.5, 12], "components": [
     {"type": "BoxCollider", "size": [60, 1, 60]}]},
  {"name": "Left", "template": "BarrelGroup", "position": [-6, 0, 12]},
  {"name": "Middle", "template": "BarrelGroup", "position": [0, 0, 12]},
  {"name": "Right", "template": "BarrelGroup", "position": [6, 0, 12]}]})";

class BarrelScene {
 public:
  BarrelScene() {
    root_ = fs::temp_directory_path() / ("lockshot-bench-barrels-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "scenes");
    const fs::path shipped = fs::path(LOCKSHOT_TEST_SOURCE) / "assets";
    for (const auto& entry : fs::directory_iterator(shipped))
      if (entry.path().filename() != "scenes")
        fs::create_directory_symlink(entry.path(), root_ / entry.path().filename());
    std::ofstream(root_ / "scenes" / "Barrels.json") << kScene;
    game = std::make_unique<ls::test::GameTestEngine>(root_.string());
    ls::Log::SetEcho(false);
  }
  ~BarrelScene() {
    game.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // A fresh copy of the scene, settled, with the barrels and their guards in the level's lists.
  bool Reload() {
    if (!game->Load("Barrels")) return false;
    ls::Engine& engine = game->engine;
    game->Frames(3, kStep);
    auto* gm = engine.FindByPath("/GameManager")->Find<lockshot::GameManager>();
    auto* player = engine.FindByPath("/Player")->Find<lockshot::PlayerDeadZoneAim>();
    barrels.clear();
    guards.clear();
    for (const char* group : {"/Left", "/Middle", "/Right"}) {
      auto* ai = engine.FindByPath(group)->Find<lockshot::ExplosiveAI>();
      ai->explosiveBarrel->player = player;
      barrels.push_back(ai->explosiveBarrel.Get());
      gm->AIs.push_back(ai->explosiveBarrel);
      for (auto& guard : ai->AIsToShoot) {
        guard->player = player;
        guards.push_back(guard.Get());
        gm->AIs.push_back(guard);
      }
    }
    return true;
  }

  // What the shots do in the frame they end: every barrel marked dead, every guard thrown.
  void SetOff() {
    for (lockshot::NPC* barrel : barrels) barrel->dead = true;
    for (lockshot::NPC* guard : guards) {
      guard->dead = true;
      lockshot::ActivateRagdoll* ragdoll = guard->ragDol.Get();
      ragdoll->EnableRagdoll();
      ragdoll->rigidbodies[1]->AddForce(ls::Vec3(0, 0.5f, 1) * 40.0f, ls::ForceMode::Impulse);
    }
  }

  std::unique_ptr<ls::test::GameTestEngine> game;
  std::vector<lockshot::NPC*> barrels;
  std::vector<lockshot::NPC*> guards;

 private:
  fs::path root_;
};

// Frame `state.range(0)` after the shots: 0 the barrels go off, 1 the blasts' first step,
// 2 the debris' first step; -1 is the same frame with nothing set off, for comparison.
void BM_ThreeBarrelsGoingOff(benchmark::State& state) {
  BarrelScene scene;
  const int measured = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    if (!scene.Reload()) {
      state.SkipWithError("the barrel scene was refused (see the log)");
      break;
    }
    if (measured >= 0) scene.SetOff();
    for (int i = 0; i < std::max(measured, 0); ++i) scene.game->engine.Step(kStep);
    state.ResumeTiming();
    scene.game->engine.Step(kStep);
  }
  int exploded = 0;
  for (lockshot::NPC* barrel : scene.barrels) exploded += barrel->exploded;
  state.counters["barrels_off"] = exploded;
  state.counters["guards"] = static_cast<double>(scene.guards.size());
}
BENCHMARK(BM_ThreeBarrelsGoingOff)->DenseRange(-1, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
