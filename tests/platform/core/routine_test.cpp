// Timed routines: scaled and real waits, nesting, stopping by name, and what deactivation does.
#include <gtest/gtest.h>

#include <limits>

#include "tests/platform/core/test_components.h"

namespace ls::test {
namespace {

// An operation the test completes by hand: a routine that awaits it stays suspended while done is
// false and goes on in a frame after the test sets it.
struct FakeOperation : AsyncOperation {
  bool done = false;
  bool IsDone() const override { return done; }
};

// Logs the frame number at each resumption, so a test can read off how many frames each kind of
// wait took. The log and the engine are held by reference across the waits, so both must outlive
// the routine.
Routine Ticker(std::vector<std::string>& log, const Engine& e) {
  log.push_back("start");
  co_await WaitSeconds(1.0f);
  log.push_back("scaled@" + std::to_string(e.time.frameCount));
  co_await WaitRealSeconds(0.5f);
  log.push_back("real@" + std::to_string(e.time.frameCount));
  co_await NextFrame();
  log.push_back("next@" + std::to_string(e.time.frameCount));
}

Routine Inner(std::vector<std::string>& log) {
  log.push_back("inner");
  co_await WaitSeconds(0.1f);
  log.push_back("inner done");
}

Routine Outer(std::vector<std::string>& log, FakeOperation& op) {
  co_await Inner(log);
  log.push_back("after inner");
  co_await op;
  log.push_back("after op");
}

class RoutineTest : public ::testing::Test {
 protected:
  RoutineTest() {
    owner = t.engine.CreateObject("Owner");
    rec = owner->Add<Recorder>();
  }
  TestEngine t;
  SceneObject* owner;
  Recorder* rec;
  std::vector<std::string> log;
};

TEST_F(RoutineTest, WaitsCountScaledRealAndFrameTime) {
  t.engine.time.timeScale = 0.5f;
  rec->StartRoutine(Ticker(log, t.engine));
  EXPECT_EQ(log, std::vector<std::string>{"start"});  // runs at once to its first wait
  t.Frames(100, 0.1f);
  // 1 scaled second at half speed takes 20 frames of 0.1 s; 0.5 real seconds 5 more.
  EXPECT_EQ(log, (std::vector<std::string>{"start", "scaled@20", "real@25", "next@26"}));
  EXPECT_EQ(t.engine.Routines().Count(), 0u);
}

TEST_F(RoutineTest, TimeScaleZeroFreezesScaledWaits) {
  rec->StartRoutine(Ticker(log, t.engine));
  t.engine.time.timeScale = 0;
  // Fifty frames pass 5 real seconds but no scaled time, so the log still holds only "start". Ten
  // more at full speed make up the one scaled second; the real wait begins only then, so the count
  // is 2.
  t.Frames(50, 0.1f);
  EXPECT_EQ(log.size(), 1u);
  t.engine.time.timeScale = 1;
  t.Frames(10, 0.1f);
  EXPECT_EQ(log.size(), 2u);
}

Routine WaitThenNote(std::vector<std::string>& log, float seconds, bool real) {
  if (real)
    co_await WaitRealSeconds(seconds);
  else
    co_await WaitSeconds(seconds);
  log.push_back("done");
}

TEST_F(RoutineTest, AWaitOfNoNumberEndsLikeAZeroWaitInsteadOfNever) {
  // Ordering comparisons with NaN are false, so a check such as elapsed >= seconds would never
  // come true and the routine would hang.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (bool real : {false, true}) {
    log.clear();
    rec->StartRoutine(WaitThenNote(log, nan, real));
    t.Frames(2, 0.1f);
    EXPECT_EQ(log, std::vector<std::string>{"done"}) << (real ? "real" : "scaled");
  }
}

TEST_F(RoutineTest, NestedRoutinesAndOperationsResumeTheirParent) {
  FakeOperation op;
  rec->StartRoutine(Outer(log, op));
  // The second that passes covers Inner's 0.1 s, and Outer then stays parked on the operation.
  t.Frames(10, 0.1f);
  EXPECT_EQ(log, (std::vector<std::string>{"inner", "inner done", "after inner"}));
  op.done = true;
  t.Frames(1, 0.1f);
  EXPECT_EQ(log.back(), "after op");
}

TEST_F(RoutineTest, StoppingByNameAndDeactivationEndRoutinesForGood) {
  rec->StartRoutine(Ticker(log, t.engine), "Tick");
  EXPECT_TRUE(rec->IsRoutineRunning("Tick"));
  rec->StopRoutine("Tick");
  rec->StopRoutine("Tick");  // stopping twice does nothing
  EXPECT_FALSE(rec->IsRoutineRunning("Tick"));

  rec->StartRoutine(Ticker(log, t.engine), "Tick");
  owner->SetActive(false);
  owner->SetActive(true);
  // Three seconds would outlast both of Ticker's waits, so a routine that came back with its
  // object would add lines; the two starts are the ones logged before each stop.
  t.Frames(30, 0.1f);
  EXPECT_EQ(log, (std::vector<std::string>{"start", "start"}));
  owner->SetActive(false);
  EXPECT_FALSE(rec->StartRoutine(Ticker(log, t.engine)).IsSet());
}

TEST_F(RoutineTest, ARoutineThatDestroysItsObjectEndsWithIt) {
  auto selfDestruct = [](Engine& e, SceneObject* o, std::vector<std::string>& l) -> Routine {
    co_await WaitSeconds(0.05f);
    // Destroying the owner doesn't cut the body off here: it runs on to its next wait and is never
    // resumed from it.
    e.Destroy(o);
    l.push_back("destroying");
    co_await WaitSeconds(0.05f);
    l.push_back("never");
  };
  rec->StartRoutine(selfDestruct(t.engine, owner, log));
  t.Frames(10, 0.1f);
  EXPECT_EQ(log, std::vector<std::string>{"destroying"});
  EXPECT_EQ(t.engine.Routines().Count(), 0u);
}

}  // namespace
}  // namespace ls::test
