// Every shipped level (the scenes of assets/scenes with a level controller) played by the
// self-playing player, timed where it matters to a phone:
//   Headless/LEVEL   each frame of the shot sequence, physics on, from the end of aiming to the
//                    end overlay (ragdolls, effects, the bullet camera): mean, and the worst as
//                    "worst_ms". Goal: at most 1 ms.
//   Rendered/LEVEL   each frame at 1280x720 drawn offscreen on the software rasteriser and waited
//                    for: "aiming_ms" (the most UI) and "shots_ms", each with its worst. Goal: at
//                    most 12 ms.
//   Startup          from a new engine, through the start-up scene as the program runs it, to the
//                    end of the first level's first frame. Goal: at most 100 ms.
// The table at the end gives each figure's range over the repetitions.
//
//   make bench-levels
//   build/bin/bench_shipped_levels --benchmark_repetitions=3 --benchmark_filter=Headless
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/level/auto_player.h"
#include "game/level/game_manager.h"
#include "game/level/level_loader.h"
#include "game/player/player_dead_zone_aim.h"
#include "game/register_game.h"
#include "platform/analytics/analytics_system.h"
#include "platform/audio/audio.h"
#include "platform/events/events_system.h"
#include "platform/haptics/haptics_system.h"
#include "platform/http/http_system.h"
#include "platform/links/links_system.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/store/key_value_store.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui.h"
#include "tests/support/game_test_engine.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr float kDt = 1.0f / 60.0f;
// Frames the player may take to reach the shots, and the shots to reach the end overlay: far more
// than any level needs, so that a level that never gets there is reported, not waited on.
constexpr int kMaxFramesToShots = 120 * 60;
constexpr int kMaxShotFrames = 40 * 60;
// The first frames drawn upload the level's meshes, images and text; the game draws those at its
// first frame, long before aiming, so they are left out of the aiming figure.
constexpr int kWarmUpFrames = 5;

bool HoldsLevelController(const ls::Json& object) {
  if (object.contains("components"))
    for (const ls::Json& c : object["components"])
      if (c.value("type", "") == "GameManager") return true;
  if (object.contains("children"))
    for (const ls::Json& child : object["children"])
      if (HoldsLevelController(child)) return true;
  return false;
}

std::vector<std::string> ShippedLevels() {
  std::vector<std::string> levels;
  for (const auto& entry :
       fs::directory_iterator(fs::path(LOCKSHOT_TEST_SOURCE) / "assets" / "scenes")) {
    ls::Json scene = ls::Json::parse(std::ifstream(entry.path()), nullptr, false);
    if (scene.is_discarded() || !scene.contains("objects")) continue;
    for (const ls::Json& o : scene["objects"])
      if (HoldsLevelController(o)) {
        levels.push_back(entry.path().stem().string());
        break;
      }
  }
  std::sort(levels.begin(), levels.end());
  return levels;
}

// The render system of a headless run draws only the frames that are photographed; this one
// draws offscreen every frame once `drawing` is on, so that the frames before the moment measured
// cost no rasterising.
class DrawnWhenAsked : public ls::RenderSystem {
 public:
  using RenderSystem::RenderSystem;
  bool drawing = false;
  void OnRender() override {
    if (drawing) RenderSystem::OnRender();
  }
};

// The engine as the program puts it together for a headless run (platform_setup.cpp), but with an
// offscreen render target at 1280x720 that draws every frame it is asked to.
class RenderedGame {
 public:
  RenderedGame() {
    dataDir_ = fs::temp_directory_path() / ("lockshot-bench-levels-" + std::to_string(::getpid()) +
                                            "-" + std::to_string(counter_++));
    fs::create_directories(dataDir_);
    ls::RegisterPlatformComponents();
    lockshot::RegisterGameComponents();
    engine.assets.root = std::string(LOCKSHOT_TEST_SOURCE) + "/assets";
    engine.screen = {1280, 720};
    engine.random.Seed(1);
    store = ls::KeyValueStore::Open(dataDir_.string());
    engine.store = store.get();
    engine.AddSystem(std::make_unique<ls::AnalyticsSystem>(dataDir_.string()));
    engine.AddSystem(std::make_unique<ls::HapticsSystem>(/*useDevice=*/false));
    engine.AddSystem(std::make_unique<ls::AudioSystem>(engine, /*useDevice=*/false));
    engine.AddSystem(std::make_unique<ls::HttpSystem>())->waitForAnswers = true;
    engine.AddSystem(
        std::make_unique<ls::EventsSystem>(engine.assets.root + "/" + ls::EventKind::folder));
    engine.AddSystem(
        std::make_unique<ls::LinksSystem>(dataDir_.string(), /*listenForHandOver=*/false));
    auto* physics = engine.AddSystem(std::make_unique<ls::PhysicsWorld>(engine));
    engine.AddSystem(std::make_unique<ls::TweenSystem>(engine));
    render = new DrawnWhenAsked(engine, ls::RenderSettings{ls::RenderSettings::Mode::Offscreen});
    engine.AddSystem(std::unique_ptr<ls::RenderSystem>(render));
    render->worldGravity = [physics] { return physics->Gravity(); };
    render->Start(&error);
    engine.AddSystem(std::make_unique<ls::WindowSystem>(engine, *render));
    engine.AddSystem(std::make_unique<ls::UiSystem>(engine, render));
  }
  ~RenderedGame() {
    std::error_code ec;
    fs::remove_all(dataDir_, ec);
  }

  ls::Engine engine;
  std::unique_ptr<ls::KeyValueStore> store;
  DrawnWhenAsked* render = nullptr;
  std::string error;

 private:
  static inline int counter_ = 0;
  fs::path dataDir_;
};

struct FrameTimes {
  std::vector<double> ms;
  double Mean() const {
    double sum = 0;
    for (double m : ms) sum += m;
    return ms.empty() ? 0 : sum / static_cast<double>(ms.size());
  }
  double Worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// One level from its start, played by the self-playing player on `engine`.
class PlayedLevel {
 public:
  PlayedLevel(ls::Engine& engine, const std::string& scene)
      : engine_(engine), player_(engine, {}, {}) {
    engine_.beforeFrame = [this] { player_.BeforeFrame(); };
    std::string why;
    if (!engine_.LoadSceneNow(scene, &why)) error = why;
  }
  ~PlayedLevel() { engine_.beforeFrame = nullptr; }

  lockshot::GameManager* Controller() const {
    return engine_.FindFirstActive<lockshot::GameManager>();
  }
  bool Aiming() const {
    auto* gm = Controller();
    return gm && gm->player && gm->player->canMouseLook && !gm->aimingDone;
  }
  bool Shooting() const {
    auto* gm = Controller();
    return gm && gm->aimingDone && !Ended();
  }
  bool Ended() const {
    auto* gm = Controller();
    auto shown = [](const ls::ObjectRef& o) { return o && o->ActiveInHierarchy(); };
    return gm && (shown(gm->successCanvas) || shown(gm->failCanvas));
  }

  // Steps until `done`; false (with `error` set) when it does not come within `maxFrames`.
  bool StepUntil(const std::function<bool()>& done, int maxFrames, const char* what) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      engine_.Step(kDt);
    }
    if (done()) return true;
    error = std::string("the player did not reach ") + what;
    return false;
  }

  // Steps while `go_on`, timing each frame (with `after`, the wait for the frame to finish).
  FrameTimes Time(const std::function<bool()>& goOn, int maxFrames,
                  const std::function<void()>& after = {}) {
    FrameTimes times;
    for (int i = 0; i < maxFrames && goOn(); ++i) {
      const auto begin = Clock::now();
      engine_.Step(kDt);
      if (after) after();
      times.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    }
    return times;
  }

  std::string error;

 private:
  ls::Engine& engine_;
  lockshot::AutoPlayer player_;
};

// Each figure of each row over the repetitions, for the table at the end.
struct Row {
  std::map<std::string, std::vector<double>> figures;
};
std::map<std::string, Row>& Table() {
  static std::map<std::string, Row> table;
  return table;
}
void Record(benchmark::State& state, const std::string& row, const std::string& figure,
            double value) {
  state.counters[figure] = value;
  Table()[row].figures[figure].push_back(value);
}

void Headless(benchmark::State& state, const std::string& scene) {
  for (auto _ : state) {
    ls::test::GameTestEngine game;
    PlayedLevel level(game.engine, scene);
    if (!level.error.empty() ||
        !level.StepUntil([&] { return level.Shooting(); }, kMaxFramesToShots, "the shots")) {
      state.SkipWithError((scene + ": " + level.error).c_str());
      return;
    }
    FrameTimes shots = level.Time([&] { return level.Shooting(); }, kMaxShotFrames);
    state.SetIterationTime(shots.Mean() / 1000);
    Record(state, scene, "headless_ms", shots.Mean());
    Record(state, scene, "headless_worst_ms", shots.Worst());
    state.counters["frames"] = static_cast<double>(shots.ms.size());
  }
}

void Rendered(benchmark::State& state, const std::string& scene) {
  for (auto _ : state) {
    RenderedGame game;
    if (!game.render->GetRenderer().HasTarget()) {
      state.SkipWithError(("no offscreen GL: " + game.error).c_str());
      return;
    }
    PlayedLevel level(game.engine, scene);
    ls::Renderer& renderer = game.render->GetRenderer();
    auto finish = [&] { renderer.Finish(); };
    if (!level.error.empty() ||
        !level.StepUntil([&] { return level.Aiming(); }, kMaxFramesToShots, "aiming")) {
      state.SkipWithError((scene + ": " + level.error).c_str());
      return;
    }
    game.render->drawing = true;
    level.Time([&] { return level.Aiming(); }, kWarmUpFrames, finish);
    FrameTimes aiming = level.Time([&] { return level.Aiming(); }, kMaxFramesToShots, finish);
    if (!level.StepUntil([&] { return level.Shooting(); }, kMaxFramesToShots, "the shots")) {
      state.SkipWithError((scene + ": " + level.error).c_str());
      return;
    }
    FrameTimes shots = level.Time([&] { return level.Shooting(); }, kMaxShotFrames, finish);
    state.SetIterationTime(std::max(aiming.Mean(), shots.Mean()) / 1000);
    Record(state, scene, "aiming_ms", aiming.Mean());
    Record(state, scene, "aiming_worst_ms", aiming.Worst());
    Record(state, scene, "shots_ms", shots.Mean());
    Record(state, scene, "shots_worst_ms", shots.Worst());
    state.counters["drawCalls"] = renderer.LastStats().drawCalls;
    state.counters["triangles"] = renderer.LastStats().triangles;
  }
}

void Startup(benchmark::State& state) {
  for (auto _ : state) {
    const auto begin = Clock::now();
    auto game = std::make_unique<ls::test::GameTestEngine>();
    std::string why;
    if (!game->engine.LoadSceneNow("Loader", &why)) {
      state.SkipWithError(("the start-up scene was refused: " + why).c_str());
      return;
    }
    int frames = 0;
    while (game->engine.CurrentScene() != lockshot::LevelLoader::kFirstLevel && frames++ < 60)
      game->engine.Step(kDt);
    game->engine.Step(kDt);  // the level's first frame
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    // Tearing the engine and its data dir down is not start-up.
    state.SetIterationTime(ms / 1000);
    Record(state, lockshot::LevelLoader::kFirstLevel, "startup_ms", ms);
    game.reset();
  }
}

std::string Range(const std::vector<double>& values) {
  if (values.empty()) return "-";
  auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  char text[48];
  if (values.size() == 1 || *hi - *lo < 0.005)
    std::snprintf(text, sizeof text, "%.2f", *lo);
  else
    std::snprintf(text, sizeof text, "%.2f-%.2f", *lo, *hi);
  return text;
}

void PrintTable() {
  if (Table().empty()) return;
  const std::vector<std::pair<std::string, std::string>> columns = {
      {"headless_ms", "headless mean"},           {"headless_worst_ms", "headless worst"},
      {"aiming_ms", "rendered aiming"},           {"shots_ms", "rendered shots"},
      {"shots_worst_ms", "rendered shots worst"}, {"startup_ms", "start-up"}};
  std::printf("\n| level |");
  for (const auto& [key, title] : columns) std::printf(" %s (ms) |", title.c_str());
  std::printf("\n|---|");
  for (size_t i = 0; i < columns.size(); ++i) std::printf("---|");
  std::printf("\n");
  for (const auto& [level, row] : Table()) {
    std::printf("| %s |", level.c_str());
    for (const auto& [key, title] : columns) {
      auto it = row.figures.find(key);
      std::printf(" %s |", it == row.figures.end() ? "-" : Range(it->second).c_str());
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  ls::Log::SetEcho(false);
  for (const std::string& scene : ShippedLevels()) {
    benchmark::RegisterBenchmark(("Headless/" + scene).c_str(),
                                 [scene](benchmark::State& s) { Headless(s, scene); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  for (const std::string& scene : ShippedLevels()) {
    benchmark::RegisterBenchmark(("Rendered/" + scene).c_str(),
                                 [scene](benchmark::State& s) { Rendered(s, scene); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("Startup", Startup)
      ->UseManualTime()
      ->Iterations(10)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();
  return 0;
}
