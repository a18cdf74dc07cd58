// One frame of the tap-mode level during aiming, headless, with 10, 100 or 1,000 spawned ragdoll
// enemies and a finger resting on the screen (so the lock manager casts its ray every frame).
// A frame's cost should follow the number of enemies: 1,000 enemies at most 1.3 times a hundred
// frames of 10.
//
//   build/bin/bench_level --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "game/level/game_manager.h"
#include "game/player/player_dead_zone_aim.h"
#include "tests/support/game_test_engine.h"

namespace {

namespace fs = std::filesystem;

// The shipped "Level 2" with `enemies` enemies on as many points, no civilian and a long
// countdown.
class BenchLevel {
 public:
  explicit BenchLevel(int enemies) {
    root_ = fs::temp_directory_path() / ("lockshot-bench-level-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "scenes");
    const fs::path shipped = fs::path(LOCKSHOT_TEST_SOURCE) / "assets";
    for (const auto& entry : fs::directory_iterator(shipped))
      if (entry.path().filename() != "scenes")
        fs::create_directory_symlink(entry.path(), root_ / entry.path().filename());
    ls::Json scene = ls::Json::parse(std::ifstream(shipped / "scenes" / "Level 2.json"));
    for (ls::Json& o : scene["objects"]) {
      if (o["name"] == "SpawnPoints") {
        ls::Json points = ls::Json::array();
        // Rows of 25 a body width apart, so that no two enemies touch.
        for (int i = 0; i < enemies; ++i)
          points.push_back({{"name", "E" + std::to_string(i)},
                            {"position", {(i % 25) * 1.2 - 14.4, 0, 12 + (i / 25) * 1.5}}});
        o["children"] = points;
      }
      if (!o.contains("components")) continue;
      for (ls::Json& c : o["components"]) {
        if (c["type"] != "GameManager") continue;
        c["minEnemiesLevel"] = enemies;
        c["spawnsCivilians"] = false;
        c["EnemiesToSpawn"] = {"template:Enemy"};
        c["countdownTime"] = 100000;
        ls::Json refs = ls::Json::array();
        for (int i = 0; i < enemies; ++i) refs.push_back("@/SpawnPoints/E" + std::to_string(i));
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
    auto* gm = game->engine.FindByPath("/GameManager")->Find<lockshot::GameManager>();
    auto* player = game->engine.FindByPath("/Player")->Find<lockshot::PlayerDeadZoneAim>();
    game->StepUntil([&] { return player->canMouseLook; }, 400);
    if (gm->AIsToShoot.size() != static_cast<size_t>(enemies))
      ls::Log::Error("bench level: expected " + std::to_string(enemies) + " enemies");
    game->engine.input.TouchDown(0, ls::Vec2(40, 40));
    game->Frames(60);
  }
  ~BenchLevel() {
    game.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::unique_ptr<ls::test::GameTestEngine> game;

 private:
  fs::path root_;
};

// One measured frame, on its own so that a profiler can be told to look only at these:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*MeasuredFrame*' ...
[[gnu::noinline]] void MeasuredFrame(ls::Engine& engine) {
  engine.Step(1.0f / 60.0f);
}

void AimingFrame(benchmark::State& state, bool physics) {
  BenchLevel level(static_cast<int>(state.range(0)));
  if (!level.game) {
    state.SkipWithError("the bench level was refused (see the log line above)");
    return;
  }
  ls::Engine& engine = level.game->engine;
  // Without physics steps: Bullet never runs, all else (ray casts included) does.
  if (!physics) engine.time.fixedDeltaTime = 1e6f;
  for (auto _ : state) MeasuredFrame(engine);
  state.counters["enemies"] = static_cast<double>(
      engine.FindByPath("/GameManager")->Find<lockshot::GameManager>()->AIs.size());
}

void BM_AimingFrameWithoutPhysicsSteps(benchmark::State& state) {
  AimingFrame(state, false);
}
void BM_AimingFrameWithPhysics(benchmark::State& state) {
  AimingFrame(state, true);
}
BENCHMARK(BM_AimingFrameWithoutPhysicsSteps)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AimingFrameWithPhysics)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
