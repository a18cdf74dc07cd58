// The order in which the engine calls components, and what destroying and deactivating do.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "tests/core/scene_files.h"

namespace ls::test {
namespace {

// Runs the engine against a small scene written to a folder for the test, and reads back what its
// Recorder components noted in Journal() as "label:event" entries. SetUp only writes the scene and
// points the assets at it; each test loads "Order" itself and then drives the engine with Step.
// The journal keeps growing until it is cleared, so tests clear it just before the action whose
// calls they compare.
class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The states are mixed on purpose: b sits on an inactive object, c on a child that is held
    // inactive only by its parent, and d is switched off on an active object beside the enabled e.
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
  // d is created although it is disabled, as its object is active; b and c get no call at all
  // until their branch is activated.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"a:created", "d:created", "e:created",
                                                 "a:enabled", "e:enabled"}));
  Journal().clear();
  t.engine.Step(0.02f);  // exactly one fixed step, before anything has had its first frame
  // No "fixed" entry here: a component gets fixed steps only once its "first" call has run, so
  // they show up from the second Step on, ahead of the frame calls.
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
  // Creation is not repeated: the second activation adds only the enabled calls, parent before
  // child.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"b:disabled", "c:disabled", "b:enabled",
                                                 "c:enabled"}));
  EXPECT_TRUE(t.engine.FindByPath("/B/C")->ActiveInHierarchy());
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
  // The step carries out the pending destruction, so from here on the raw pointer a must not be
  // used; the checks go through the references, the path and the journal.
  t.engine.Step(1.0f / 60);
  EXPECT_FALSE(ref);
  EXPECT_FALSE(cref);
  EXPECT_EQ(t.engine.FindByPath("/A"), nullptr);
  EXPECT_EQ(Journal().back(), "a:destroyed");
}

TEST_F(LifecycleTest, DestroyingAChildAndItsParentInOneFrameDestroysEachOnce) {
  ASSERT_TRUE(t.engine.LoadSceneNow("Order"));
  SceneObject* b = t.engine.FindByPath("/B");
  // Activated first, so that b and c have been created by the time they are destroyed.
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
    // The last round destroyed B, so the scene is loaded again and b fetched anew; the old pointer
    // is dead.
    ASSERT_TRUE(t.engine.LoadSceneNow("Order"));
    b = t.engine.FindByPath("/B");
    b->SetActive(true);
  }
}

TEST_F(LifecycleTest, SceneLoadReplacesAllButKeptObjectsAndRaisesTheEvent) {
  ASSERT_TRUE(t.engine.LoadSceneNow("Order"));
  t.engine.KeepAcrossLoads(t.engine.FindByPath("/D"));
  std::vector<std::string> loaded;
  t.engine.AddSceneLoadedListener([&](const std::string& s, SceneLoadMode) { loaded.push_back(s); });
  t.engine.RequestSceneLoad("Order");
  t.engine.Step(1.0f / 60);
  EXPECT_EQ(loaded, std::vector<std::string>{"Order"});
  // The old D survives beside the new one; paths count same-named roots.
  EXPECT_NE(t.engine.FindByPath("/D"), nullptr);
  EXPECT_NE(t.engine.FindByPath("/D[1]"), nullptr);
  // The newly loaded D takes the plain path and the kept one is counted after it, hence the index
  // 1.
  EXPECT_EQ(t.engine.PathOf(t.engine.KeptRoots().front()), "/D[1]");

  Log::SetEcho(false);
  t.engine.RequestSceneLoad("Nowhere");
  t.engine.Step(1.0f / 60);
  Log::SetEcho(true);
  // A failed load leaves the current scene's name as it was.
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
  // Real time ignores both the cap and the time scale: 3.0 + 0.5 = 3.5.
  EXPECT_DOUBLE_EQ(t.engine.time.realtimeSinceStartup, 3.5);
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
    // The result is dropped, but the draw is needed: b must make the same calls as a, or the
    // integers compared in the next round would come from different points of the sequence.
    b.Range(50.0f, 100.0f);
    EXPECT_GE(f, 50.0f);
    EXPECT_LE(f, 100.0f);
    EXPECT_LE(glm::length(a.InsideUnitSphere()), 1.0f);
    b.InsideUnitSphere();
  }
  EXPECT_TRUE(sawMin);
  // An empty integer range gives back its lower end, although the upper end is otherwise excluded.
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
  // Restored before the assertions, because a failing ASSERT leaves the test at once.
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
  // One character of two bytes in UTF-8. After 4095 letters only one byte is free, so it is
  // dropped whole: its 2 bytes and the "b" make the 3 left out.
  const std::string e = "\xc3\xa9";
  std::string escapedNewlines;
  // Each newline is logged as two bytes, so 2048 of the 4000 fill the 4096; the other 1952 give
  // the 3904 bytes in the note.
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
