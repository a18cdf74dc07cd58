// The order in which the engine calls components, and what destroying and deactivating do.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tests/platform/core/scene_files.h"

namespace ls::test {
namespace {

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.Scene("Order", R"({"name": "Order", "objects": [
      {"name": "A", "components": [{"type": "Recorder", "label": "a"}]},
      {"name": "B", "active": false, "components": [{"type": "Recorder", "label": "b"}],
       "children": [{"name": "C", "components": [{"type": "Recorder", "label": "c"}]}]},
      {"name": "D", "components": [{"type": "Recorder", "label": "d", "enabled": false},
                                   {"type": "Recorder", "label": "e"}]}
    ]})");
    t.engine.assets.root = folder.Root();
  }
  AssetFolder folder;
  TestEngine t;
};

TEST_F(LifecycleTest, EveryComponentIsCreatedBeforeAnyIsEnabledThenPhasesRunInFrameOrder) {
  ASSERT_TRUE(t.engine.LoadSceneNow("Order"));
  EXPECT_EQ(Journal(), (std::vector<std::string>{"a:created", "d:created", "e:created", "a:enabled",
                                                 "e:enabled"}));
  Journal().clear();
  t.engine.Step(0.02f);  // exactly one fixed step, before anything has had its first frame
  EXPECT_EQ(Journal(), (std::vector<std::string>{"a:first", "e:first", "a:frame", "e:frame",
                                                 "a:after", "e:after"}));
  Journal().clear();
  t.engine.Step(0.02f);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"a:fixed", "e:fixed", "a:frame", "e:frame",
                                                 "a:after", "e:after"}));
}

TEST_F(LifecycleTest, ActivatingAParentCreatesAndEnablesTheWholeBranchOnce) {
  ASSERT_TRUE(t.engine.LoadSceneNow("Order"));
  Journal().clear();
  SceneObject* b = t.engine.FindByPath("/B");
  b->SetActive(true);
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"b:created", "c:created", "b:enabled", "c:enabled"}));
  Journal().clear();
  b->SetActive(false);
  b->SetActive(true);
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"b:disabled", "c:disabled", "b:enabled", "c:enabled"}));
  EXPECT_TRUE(t.engine.FindByPath("/B/C")->ActiveInHierarchy());
}

TEST_F(LifecycleTest, FirstFrameWaitsUntilTheComponentIsFirstEnabledOnAnActiveObject) {
  // A level controller held back by an intro: disabled in the scene, or switched off after it
  // went live but before its first frame came, it has its first frame only once enabled.
  ASSERT_TRUE(t.engine.LoadSceneNow("Order"));
  SceneObject* d = t.engine.FindByPath("/D");
  auto* heldInScene = d->Components()[0]->As<Recorder>();
  auto* heldAfterEnable = d->Components()[1]->As<Recorder>();
  heldAfterEnable->SetEnabled(false);
  Journal().clear();
  t.engine.Step(0.02f);
  t.engine.Step(0.02f);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"a:first", "a:frame", "a:after", "a:fixed",
                                                 "a:frame", "a:after"}));
  heldInScene->SetEnabled(true);
  heldAfterEnable->SetEnabled(true);
  Journal().clear();
  t.engine.Step(0.02f);
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"a:fixed", "d:first", "e:first", "a:frame", "d:frame",
                                      "e:frame", "a:after", "d:after", "e:after"}));
}

TEST_F(LifecycleTest, DestroyHappensAtTheEndOfTheFrameAndReferencesReadAsNone) {
  ASSERT_TRUE(t.engine.LoadSceneNow("Order"));
  SceneObject* a = t.engine.FindByPath("/A");
  ObjectRef ref(a);
  ComponentRef<Recorder> cref(a->Find<Recorder>());
  t.engine.Destroy(a);
  EXPECT_TRUE(ref);  // still there for the rest of the frame, but no longer found
  EXPECT_EQ(t.engine.FindActiveObject("A"), nullptr);
  EXPECT_NE(t.engine.FindFirstActive<Recorder>(), a->Find<Recorder>());
  Journal().clear();
  t.engine.Step(1.0f / 60);
  EXPECT_FALSE(ref);
  EXPECT_FALSE(cref);
  EXPECT_EQ(t.engine.FindByPath("/A"), nullptr);
  EXPECT_EQ(Journal().back(), "a:destroyed");
}

TEST_F(LifecycleTest, DestroyingAChildAndItsParentInOneFrameDestroysEachOnce) {
  ASSERT_TRUE(t.engine.LoadSceneNow("Order"));
  SceneObject* b = t.engine.FindByPath("/B");
  b->SetActive(true);
  for (bool childFirst : {true, false}) {
    SCOPED_TRACE(childFirst ? "child first" : "parent first");
    SceneObject* parent = b;
    ASSERT_NE(parent, nullptr);
    SceneObject* child = parent->Child("C");
    ASSERT_NE(child, nullptr);
    Journal().clear();
    if (childFirst) t.engine.Destroy(child);
    t.engine.Destroy(parent);
    if (!childFirst) t.engine.Destroy(child);
    t.engine.Step(1.0f / 60);
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "c:destroyed"), 1);
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "b:destroyed"), 1);
    EXPECT_EQ(t.engine.FindByPath("/B"), nullptr);
    ASSERT_TRUE(t.engine.LoadSceneNow("Order"));
    b = t.engine.FindByPath("/B");
    b->SetActive(true);
  }
}

TEST_F(LifecycleTest, SceneLoadReplacesAllButKeptObjectsAndRaisesTheEvent) {
  ASSERT_TRUE(t.engine.LoadSceneNow("Order"));
  t.engine.KeepAcrossLoads(t.engine.FindByPath("/D"));
  std::vector<std::string> loaded;
  t.engine.AddSceneLoadedListener(
      [&](const std::string& s, SceneLoadMode) { loaded.push_back(s); });
  t.engine.RequestSceneLoad("Order");
  t.engine.Step(1.0f / 60);
  EXPECT_EQ(loaded, std::vector<std::string>{"Order"});
  // The old D survives beside the new one; paths count same-named roots.
  EXPECT_NE(t.engine.FindByPath("/D"), nullptr);
  EXPECT_NE(t.engine.FindByPath("/D[1]"), nullptr);
  EXPECT_EQ(t.engine.PathOf(t.engine.KeptRoots().front()), "/D[1]");

  Log::SetEcho(false);
  t.engine.RequestSceneLoad("Nowhere");
  t.engine.Step(1.0f / 60);
  Log::SetEcho(true);
  EXPECT_EQ(t.engine.CurrentScene(), "Order");
  EXPECT_NE(Log::Lines().back().text.find("no such scene"), std::string::npos);
}

TEST(FrameTime, ScaledTimeIsCappedAndFrozenAtTimeScaleZero) {
  TestEngine t;
  t.engine.Step(3.0f);
  EXPECT_FLOAT_EQ(t.engine.time.deltaTime, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(t.engine.time.unscaledDeltaTime, 3.0f);
  t.engine.time.timeScale = 0;
  double before = t.engine.time.time;
  t.engine.Step(0.5f);
  EXPECT_EQ(t.engine.time.time, before);
  EXPECT_DOUBLE_EQ(t.engine.time.realtimeSinceStartup, 3.5);
}

// Counts the fixed steps of each frame where the physics step would run.
struct StepCounter : EngineSystem {
  int steps = 0;
  void OnFixedStepEnd(float) override { ++steps; }
  int Of(Engine& engine, float realDelta) {
    steps = 0;
    engine.Step(realDelta);
    return steps;
  }
};

TEST(FrameTime, FixedStepsPerFrameAreCappedAsTheFrameTimeIsAndOweNothing) {
  TestEngine t;
  StepCounter& counter = *t.engine.AddSystem(std::make_unique<StepCounter>());
  // The longest frame at time scale 1 keeps every step it had: 1/3 s holds 16 of 0.02 s.
  EXPECT_EQ(counter.Of(t.engine, 3.0f), 16);
  // At the fastest time scale the same frame is 33 s of scaled time, but runs no more steps
  // than the longest frame at time scale 1 may (the remainder carried in makes one more).
  t.engine.time.timeScale = 100;
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(counter.Of(t.engine, 1.0f / 3), 18);
  // What was cut is not owed to later frames.
  t.engine.time.timeScale = 1;
  int steps = 0;
  for (int frame = 0; frame < 10; ++frame) steps += counter.Of(t.engine, 0.02f);
  EXPECT_GE(steps, 10);
  EXPECT_LE(steps, 11);
}

TEST(FrameTime, HostileTimeScalesAreClampedOrRefusedWithOneWarningPerEngine) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();  // 1e300 read into a float
  struct Case {
    float scale;
    float expected;  // 0.5 where the value is refused and the scale before it stays
  };
  const Case cases[] = {{1e6f, 100},  {inf, 100},  {2147483648.0f, 100}, {100, 100},
                        {-inf, 0.5f}, {nan, 0.5f}, {-1, 0.5f},           {0, 0}};
  Log::SetEcho(false);
  Log::Clear();
  TestEngine t;
  StepCounter& counter = *t.engine.AddSystem(std::make_unique<StepCounter>());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    t.engine.time.timeScale = 0.5f;
    t.engine.time.timeScale = c.scale;
    EXPECT_EQ(static_cast<float>(t.engine.time.timeScale), c.expected);
    EXPECT_LE(counter.Of(t.engine, 1.0f / 3), 18);
    EXPECT_TRUE(std::isfinite(t.engine.time.deltaTime));
    EXPECT_TRUE(std::isfinite(t.engine.time.time));
  }
  Log::SetEcho(true);
  std::vector<std::string> warnings;
  for (const LogLine& line : Log::Lines())
    if (line.text.find("time scale") != std::string::npos) warnings.push_back(line.text);
  EXPECT_EQ(warnings, std::vector<std::string>{"time scale 1e+06 is above 100: clamped to 100"});

  // A fresh engine says it again: the warning belongs to the engine, not the process.
  TestEngine other;
  Log::SetEcho(false);
  other.engine.time.timeScale = nan;
  Log::SetEcho(true);
  EXPECT_EQ(static_cast<float>(other.engine.time.timeScale), 1.0f);
  EXPECT_EQ(Log::Lines().back().text, "time scale nan is not from 0 to 100: kept at 1");
}

TEST(RandomNumbers, RangesKeepTheirEndsAndTheSeedRepeats) {
  Random a, b;
  a.Seed(7);
  b.Seed(7);
  bool sawMin = false;
  for (int i = 0; i < 2000; ++i) {
    int v = a.Range(2, 5);
    EXPECT_EQ(v, b.Range(2, 5));
    EXPECT_GE(v, 2);
    EXPECT_LT(v, 5);
    sawMin |= v == 2;
    float f = a.Range(50.0f, 100.0f);
    b.Range(50.0f, 100.0f);
    EXPECT_GE(f, 50.0f);
    EXPECT_LE(f, 100.0f);
    EXPECT_LE(glm::length(a.InsideUnitSphere()), 1.0f);
    b.InsideUnitSphere();
  }
  EXPECT_TRUE(sawMin);
  EXPECT_EQ(a.Range(3, 3), 3);
}

}  // namespace
}  // namespace ls::test

namespace ls::test {
namespace {

TEST(LogLines, OneCallIsOneLineAndSecretsNeverShow) {
  Log::SetEcho(false);
  Log::Clear();
  Log::AddSecret("s3cr3t-key");
  Log::Warning("first\nsecond\tthird\x01 key=s3cr3t-key");
  Log::SetEcho(true);
  std::vector<LogLine> lines = Log::Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, LogLevel::Warning);
  EXPECT_EQ(lines[0].text, "first\\nsecond\\tthird\\x01 key=<redacted>");
}

// A 10 MB launch link was logged whole, twice (as received and as its parameter).
TEST(LogLines, ALineIsCutAtFourKilobytesWithANoteOfWhatWasLeftOut) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const std::string a4k(4096, 'a');
  const std::string e = "\xc3\xa9";
  std::string escapedNewlines;
  for (int i = 0; i < 2048; ++i) escapedNewlines += "\\n";
  const Case cases[] = {
      {"4 KiB", a4k, a4k},
      {"a byte more", a4k + "b", a4k + "... (1 more bytes not logged)"},
      {"10 MB", std::string(10 << 20, 'x'),
       std::string(4096, 'x') + "... (" + std::to_string((10 << 20) - 4096) +
           " more bytes not logged)"},
      {"never half a character", std::string(4095, 'a') + e + "b",
       std::string(4095, 'a') + "... (3 more bytes not logged)"},
      {"escapes count as they are logged", std::string(4000, '\n'),
       escapedNewlines + "... (3904 more bytes not logged)"},
  };
  Log::SetEcho(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log::Clear();
    Log::Info(c.text);
    std::vector<LogLine> lines = Log::Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, c.expected);
  }
  Log::SetEcho(true);
}

}  // namespace
}  // namespace ls::test
