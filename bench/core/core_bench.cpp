// The engine core's speed goals: a frame of 10,000 objects, 10,000 waiting routines, a copy of
// a 30-object template and loading a 1,000-object scene.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "platform/core/camera.h"
#include "platform/core/engine.h"

namespace {

// Each benchmark registers the components, prepares its own engine outside the timed loop, then
// repeats a single operation inside it. The small component here gives the objects something to
// run, and the JSON assets name it by its registered type. The template and scene benchmarks share
// files that are written to the temp directory on first use.
class Nudge : public ls::Component {
 public:
  float speed = 1;
  static void Reflect(ls::TypeBuilder<Nudge>& t) { t.Field("speed", &Nudge::speed); }
  // Just one multiply and one add per object, so that the frame benchmark weighs the engine's
  // handling of objects rather than component work.
  void OnFrame() override { value_ += speed * GetEngine().time.deltaTime; }

 private:
  float value_ = 0;
};

void Register() {
  ls::RegisterCoreComponents();
  ls::ComponentRegistry::Global().Register<Nudge>("Nudge");
}

std::string BenchAssets() {
  // The static's initializer runs once per process, so later callers get the path without writing
  // the files again.
  static std::string root = [] {
    auto dir = std::filesystem::temp_directory_path() / "lockshot-bench-core";
    std::filesystem::create_directories(dir / "scenes");
    std::filesystem::create_directories(dir / "templates");
    // A 30-object template: a root with 29 nested parts, each with a component.
    ls::Json root = {{"name", "Figure"}, {"components", ls::Json::array({{{"type", "Nudge"}}})}};
    ls::Json* parent = &root;
    for (int i = 0; i < 29; ++i) {
      ls::Json child = {{"name", "Piece" + std::to_string(i)},
                        {"position", {0, 0.1 * i, 0}},
                        {"components", ls::Json::array({{{"type", "Nudge"}, {"speed", i}}})}};
      (*parent)["children"] = ls::Json::array({child});
      // Descends into the child just added, so the parts form a chain 30 deep rather than 29
      // siblings: Piece0 hangs under Figure, Piece28 under Piece27.
      parent = &(*parent)["children"][0];
    }
    std::ofstream(dir / "templates" / "Figure.json") << ls::Json{{"name", "Figure"}, {"root", root}}.dump();
    ls::Json objects = ls::Json::array();
    // Integer division lays the objects out in 25 rows of 40: object 999 stands at x 39, z 24.
    for (int i = 0; i < 1000; ++i)
      objects.push_back({{"name", "Object " + std::to_string(i)},
                         {"position", {i % 40, 0, i / 40}},
                         {"components", ls::Json::array({{{"type", "Nudge"}, {"speed", 2}}})}});
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // path is returned.
    std::ofstream(dir / "scenes" / "Thousand.json") << ls::Json{{"name", "Thousand"}, {"objects", objects}}.dump();
    return dir.string();
  }();
  return root;
}

void BM_FrameOf10000Objects(benchmark::State& state) {
  Register();
  ls::Engine engine;
  for (int i = 0; i < 10000; ++i) engine.CreateObject("o")->Add<Nudge>();
  // One untimed step keeps first-frame work out of the measurement.
  engine.Step(1.0f / 60);
  for (auto _ : state) engine.Step(1.0f / 60);
}
BENCHMARK(BM_FrameOf10000Objects)->Unit(benchmark::kMicrosecond);

ls::Routine Waiter(float seconds) {
  for (;;) co_await ls::WaitSeconds(seconds);
}

void BM_10000RoutinesWaitingScheduling(benchmark::State& state) {
  Register();
  ls::Engine engine;
  ls::SceneObject* o = engine.CreateObject("owner");
  Nudge* n = o->Add<Nudge>();
  // The waits run from 1000 to 10999 seconds while the engine steps just 1/60 s, so the timed
  // ticks meet routines that are all still waiting.
  for (int i = 0; i < 10000; ++i) n->StartRoutine(Waiter(1000.0f + i));
  engine.Step(1.0f / 60);
  for (auto _ : state) engine.Routines().Tick();
}
BENCHMARK(BM_10000RoutinesWaitingScheduling)->Unit(benchmark::kMicrosecond);

void BM_CopyOf30ObjectTemplate(benchmark::State& state) {
  Register();
  ls::Engine engine;
  engine.assets.root = BenchAssets();
  ls::TemplateRef figure{"Figure"};
  engine.Destroy(engine.Copy(figure));  // parse and check the template once
  engine.Step(0.01f);
  int made = 0;
  for (auto _ : state) {
    ls::SceneObject* copy = engine.Copy(figure, {0, 0, 0}, ls::Quat(1, 0, 0, 0));
    benchmark::DoNotOptimize(copy);
    state.PauseTiming();
    engine.Destroy(copy);
    // Steps after copies 64, 128 and so on, with the clock stopped, so neither the destroying nor
    // the step counts towards a copy.
    if (++made % 64 == 0) engine.Step(0.01f);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CopyOf30ObjectTemplate)->Unit(benchmark::kMicrosecond);

void BM_Load1000ObjectScene(benchmark::State& state) {
  Register();
  ls::Engine engine;
  engine.assets.root = BenchAssets();
  // One engine serves all iterations, so each load after the first starts from the state the
  // previous one left.
  for (auto _ : state) {
    bool ok = engine.LoadSceneNow("Thousand");
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_Load1000ObjectScene)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
