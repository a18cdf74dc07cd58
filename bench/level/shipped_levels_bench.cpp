// Every shipped level (the scenes of assets/scenes with a level controller) played by the
// self-playing player, timed where it matters to a phone:
//   Headless/LEVEL   each frame of the shot sequence, physics on, from the end of aiming to the
//                    end overlay (ragdolls, effects, the bullet camera): mean, and the worst as
//                    "worst_ms". Goal: at most 1 ms. What the worst frame was: its index in the
//                    sequence ("worst_frame"), the time scale and the physics steps it ran, and
//                    the bodies that forces move and that were awake after it ("worst_awake";
//                    "most_awake" is the most after any frame).
//   Rendered/LEVEL   each frame at 1280x720 drawn offscreen on the software rasteriser and waited
//                    for: "aiming_ms" (the most UI) and "shots_ms", each with its worst. Goal: at
//                    most 12 ms.
//   Startup          from a new engine, through the start-up scene as the program runs it, to the
//                    end of the first level's first frame. Goal: at most 100 ms.
//   StartupProcess   the same in `lockshot --headless`, from its launch to its exit.
// The table at the end gives each figure's range over the repetitions.
//
//   make bench-levels
//   build/bin/bench_shipped_levels --benchmark_repetitions=3 --benchmark_filter=Headless
#include <benchmark/benchmark.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define LOCKSHOT_BENCH_CALLGRIND 1
#endif
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/level/auto_player.h"
#include "game/level/game_manager.h"
#include "game/level/level_loader.h"
#include "game/player/player_dead_zone_aim.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "tests/support/game_test_engine.h"
#include "tests/support/shipped_levels.h"

namespace {

namespace fs = std::filesystem;
using lockshot::test::ShippedLevels;
using Clock = std::chrono::steady_clock;

constexpr float kDt = 1.0f / 60.0f;
// Frames the player may take to reach the shots, and the shots to reach the end overlay: far more
// than any level needs, so that a level that never gets there is reported, not waited on.
constexpr int kMaxFramesToShots = 120 * 60;
constexpr int kMaxShotFrames = 40 * 60;
// The first frames drawn upload the level's meshes, images and text; the game draws those at its
// first frame, long before aiming, so they are left out of the aiming figure.
constexpr int kWarmUpFrames = 5;

// With LOCKSHOT_PERF_CONTROL naming the control FIFO of `perf record -D -1 --control fifo:FILE`,
// the profile holds the timed frames alone, for example (from build/):
//   mkfifo ctl; LOCKSHOT_PERF_CONTROL=ctl perf record -D -1 --control fifo:ctl -g
//   bin/bench_shipped_levels --benchmark_filter=Headless
class PerfControl {
 public:
  PerfControl() {
    if (const char* path = std::getenv("LOCKSHOT_PERF_CONTROL")) fifo_ = std::fopen(path, "w");
  }
  ~PerfControl() {
    if (fifo_) std::fclose(fifo_);
  }
  void Enable() { Say("enable\n"); }
  void Disable() { Say("disable\n"); }

 private:
  void Say(const char* command) {
    if (!fifo_) return;
    std::fputs(command, fifo_);
    std::fflush(fifo_);
  }
  std::FILE* fifo_ = nullptr;
};
PerfControl& Profiler() {
  static PerfControl control;
  return control;
}

// A wall clock on a shared host cannot tell a busy frame from a frame the host preempted. With
// LOCKSHOT_CALLGRIND_FRAMES set, under callgrind, each timed frame's instructions are collected
// alone (the player's left out, as its time is) and written to a file of their own, in order.
// From build/, each frame's index (as in "worst_frame") and instructions:
//   mkdir cg; LOCKSHOT_CALLGRIND_FRAMES=1 valgrind --tool=callgrind --collect-atstart=no
//     --callgrind-out-file=cg/frame bin/bench_shipped_levels
//     --benchmark_filter='Headless/Water Tower/'            (one command)
//   for f in $(ls cg/frame.* | sort -t. -k2 -n); do grep -m1 ^totals: $f; done |
//     awk '{print NR - 1, $2}'
class FrameInstructions {
 public:
  FrameInstructions() {
#if LOCKSHOT_BENCH_CALLGRIND
    on_ = std::getenv("LOCKSHOT_CALLGRIND_FRAMES") && RUNNING_ON_VALGRIND;
#endif
  }
  void Resume() {
    Toggle();
  }
  void Pause() {
    Toggle();
  }
  void EndFrame() {
#if LOCKSHOT_BENCH_CALLGRIND
    if (on_) CALLGRIND_DUMP_STATS;
#endif
  }

 private:
  void Toggle() {
#if LOCKSHOT_BENCH_CALLGRIND
    if (on_) CALLGRIND_TOGGLE_COLLECT;
#endif
  }
  bool on_ = false;
};
FrameInstructions& Instructions() {
  static FrameInstructions counts;
  return counts;
}

struct FrameTimes {
  std::vector<double> ms;
  // What each frame did, looked at after its clock stopped (headless only).
  std::vector<float> timeScale;
  std::vector<int64_t> steps;
  std::vector<int> awake;
  double Mean() const {
    double sum = 0;
    for (double m : ms) sum += m;
    return ms.empty() ? 0 : sum / static_cast<double>(ms.size());
  }
  double Worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
  size_t WorstIndex() const {
    return static_cast<size_t>(std::max_element(ms.begin(), ms.end()) - ms.begin());
  }
};

// One level from its start, played by the self-playing player on `engine`.
class PlayedLevel {
 public:
  PlayedLevel(ls::Engine& engine, const std::string& scene)
      : engine_(engine), player_(engine, {}, {}) {
    // The player stands in for a finger, which costs a phone nothing: its time is taken out.
    engine_.beforeFrame = [this] {
      const auto begin = Clock::now();
      if (timing_) Instructions().Pause();
      player_.BeforeFrame();
      if (timing_) Instructions().Resume();
      playerMs_ += std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    };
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

  // Steps while `goOn`, timing each frame (with `after`, drawing it and waiting for it; with
  // `observe`, noting what the frame did once its clock has stopped).
  FrameTimes Time(const std::function<bool()>& goOn, int maxFrames,
                  const std::function<void()>& after = {},
                  const std::function<void(FrameTimes&)>& observe = {}) {
    FrameTimes times;
    Profiler().Enable();
    for (int i = 0; i < maxFrames && goOn(); ++i) {
      playerMs_ = 0;
      const auto begin = Clock::now();
      timing_ = true;
      Instructions().Resume();
      engine_.Step(kDt);
      if (after) after();
      Instructions().Pause();
      Instructions().EndFrame();
      timing_ = false;
      times.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count() -
                         playerMs_);
      if (observe) {
        Profiler().Disable();  // a profile holds the frames alone
        observe(times);
        Profiler().Enable();
      }
    }
    Profiler().Disable();
    return times;
  }

  std::string error;

 private:
  ls::Engine& engine_;
  lockshot::AutoPlayer player_;
  double playerMs_ = 0;
  bool timing_ = false;  // inside a timed frame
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

// Bodies that forces move and that are awake: what a physics step costs grows with them.
int AwakeBodies(const ls::Engine& engine) {
  int awake = 0;
  for (const ls::RigidBody* rb : engine.FindAllActive<ls::RigidBody>())
    if (rb->Enabled() && !rb->isKinematic && !rb->IsSleeping()) ++awake;
  return awake;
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
    ls::Engine& engine = game.engine;
    const ls::PhysicsWorld& physics = engine.Require<ls::PhysicsWorld>();
    int64_t stepsBefore = physics.StepCount();
    auto observe = [&](FrameTimes& times) {
      times.timeScale.push_back(engine.time.timeScale);
      times.steps.push_back(physics.StepCount() - stepsBefore);
      stepsBefore = physics.StepCount();
      times.awake.push_back(AwakeBodies(engine));
    };
    FrameTimes shots = level.Time([&] { return level.Shooting(); }, kMaxShotFrames, {}, observe);
    state.SetIterationTime(shots.Mean() / 1000);
    Record(state, scene, "headless_ms", shots.Mean());
    Record(state, scene, "headless_worst_ms", shots.Worst());
    state.counters["frames"] = static_cast<double>(shots.ms.size());
    if (!shots.ms.empty()) {
      const size_t worst = shots.WorstIndex();
      state.counters["worst_frame"] = static_cast<double>(worst);
      state.counters["worst_time_scale"] = shots.timeScale[worst];
      state.counters["worst_steps"] = static_cast<double>(shots.steps[worst]);
      state.counters["worst_awake"] = shots.awake[worst];
      state.counters["most_awake"] = *std::max_element(shots.awake.begin(), shots.awake.end());
    }
  }
}

void Rendered(benchmark::State& state, const std::string& scene) {
  for (auto _ : state) {
    ls::test::GameTestEngine game;
    game.engine.screen = {1280, 720};
    PlayedLevel level(game.engine, scene);
    if (!level.error.empty() ||
        !level.StepUntil([&] { return level.Aiming(); }, kMaxFramesToShots, "aiming")) {
      state.SkipWithError((scene + ": " + level.error).c_str());
      return;
    }
    // A headless run draws only the frames it photographs: the frames before the moment
    // measured cost no rasterising, and each timed one is drawn offscreen and waited for.
    ls::RenderSystem& render = game.engine.Require<ls::RenderSystem>();
    if (!render.DrawNow()) {
      state.SkipWithError("no offscreen GL here");
      return;
    }
    ls::Renderer& renderer = render.GetRenderer();
    auto draw = [&] {
      render.DrawNow();
      renderer.Finish();
    };
    level.Time([&] { return level.Aiming(); }, kWarmUpFrames, draw);
    FrameTimes aiming = level.Time([&] { return level.Aiming(); }, kMaxFramesToShots, draw);
    if (!level.StepUntil([&] { return level.Shooting(); }, kMaxFramesToShots, "the shots")) {
      state.SkipWithError((scene + ": " + level.error).c_str());
      return;
    }
    FrameTimes shots = level.Time([&] { return level.Shooting(); }, kMaxShotFrames, draw);
    state.SetIterationTime(std::max(aiming.Mean(), shots.Mean()) / 1000);
    Record(state, scene, "aiming_ms", aiming.Mean());
    Record(state, scene, "aiming_worst_ms", aiming.Worst());
    Record(state, scene, "shots_ms", shots.Mean());
    Record(state, scene, "shots_worst_ms", shots.Worst());
    state.counters["drawCalls"] = renderer.LastStats().drawCalls;
    state.counters["triangles"] = renderer.LastStats().triangles;
  }
}

// Frames the start-up scene takes to load the first level; -1 when it does not within a second.
int StartupFrames(ls::test::GameTestEngine& game, std::string& why) {
  if (!game.engine.LoadSceneNow("Loader", &why)) return -1;
  int frames = 0;
  while (game.engine.CurrentScene() != lockshot::LevelLoader::kFirstLevel) {
    if (++frames > 60) {
      why = std::string("the start-up scene did not load ") + lockshot::LevelLoader::kFirstLevel;
      return -1;
    }
    game.engine.Step(kDt);
  }
  return frames;
}

void Startup(benchmark::State& state) {
  for (auto _ : state) {
    const auto begin = Clock::now();
    auto game = std::make_unique<ls::test::GameTestEngine>();
    std::string why;
    if (StartupFrames(*game, why) < 0) {
      state.SkipWithError(why.c_str());
      return;
    }
    game->engine.Step(kDt);  // the level's first frame
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    // Tearing the engine and its data dir down is not start-up.
    state.SetIterationTime(ms / 1000);
    Record(state, lockshot::LevelLoader::kFirstLevel, "startup_ms", ms);
    game.reset();
  }
}

// The program itself, headless, run for as many frames as the start-up scene needs plus the
// first level's first: from the fork to its exit, so its teardown counts too.
void StartupProcess(benchmark::State& state) {
  std::string why;
  int frames = 0;
  {
    ls::test::GameTestEngine probe;
    frames = StartupFrames(probe, why);
  }
  if (frames < 0) {
    state.SkipWithError(why.c_str());
    return;
  }
  const std::string binary = LOCKSHOT_BINARY;
  const std::string frameCount = std::to_string(frames + 1);
  for (auto _ : state) {
    const fs::path data =
        fs::temp_directory_path() / ("lockshot-bench-startup-" + std::to_string(::getpid()));
    const std::string dataDir = data.string();
    std::vector<const char*> args = {
        binary.c_str(), "--headless",       "--dt",       "0.0166666667",  "--seed", "1",
        "--frames",     frameCount.c_str(), "--data-dir", dataDir.c_str(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const auto begin = Clock::now();
    pid_t pid = 0;
    int status = -1;
    const bool spawned = posix_spawn(&pid, binary.c_str(), &quiet, nullptr,
                                     const_cast<char* const*>(args.data()), environ) == 0;
    if (spawned) waitpid(pid, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    posix_spawn_file_actions_destroy(&quiet);
    std::error_code ec;
    fs::remove_all(data, ec);
    if (!spawned || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError((binary + " did not run to its end").c_str());
      return;
    }
    state.SetIterationTime(ms / 1000);
    Record(state, lockshot::LevelLoader::kFirstLevel, "process_startup_ms", ms);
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
      {"headless_ms", "headless mean"}, {"headless_worst_ms", "headless worst"},
      {"aiming_ms", "rendered aiming"}, {"aiming_worst_ms", "rendered aiming worst"},
      {"shots_ms", "rendered shots"},   {"shots_worst_ms", "rendered shots worst"},
      {"startup_ms", "start-up"},       {"process_startup_ms", "program start to exit"}};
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
  using Run = void (*)(benchmark::State&, const std::string&);
  for (auto [name, run] : {std::pair<const char*, Run>{"Headless/", Headless},
                           std::pair<const char*, Run>{"Rendered/", Rendered}})
    for (const std::string& scene : ShippedLevels())
      benchmark::RegisterBenchmark((name + scene).c_str(),
                                   [run, scene](benchmark::State& s) { run(s, scene); })
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Startup", Startup)
      ->UseManualTime()
      ->Iterations(10)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("StartupProcess", StartupProcess)
      ->UseManualTime()
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();
  return 0;
}
