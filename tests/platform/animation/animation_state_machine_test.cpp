// Triggers, transitions, clip sampling, events and the enabled switch of a state machine, driven
// through scene files and engine frames.
#include "tests/platform/animation/animation_fixture.h"

namespace ls::test {
namespace {

// Idle sways the spine 0 -> 10 -> 0 degrees about x over a looping second; Aim turns the arm to
// -90 about y in half a second and holds; Shoot pushes the arm back and returns to Aim by itself;
// Dead slumps the spine to 90 over a half-second fade; Still has no clip.
constexpr const char* kTestAnimator = R"({
  "default": "Idle",
  "states": {"Idle": {"clip": "sway"}, "Aim": {"clip": "raise"}, "Shoot": {"clip": "kick"},
             "Dead": {"clip": "slump"}, "Still": {}},
  "transitions": [
    {"from": "Idle", "trigger": "aim", "to": "Aim"},
    {"from": "Aim", "trigger": "shoot", "to": "Shoot"},
    {"from": "Shoot", "exitTime": 1, "to": "Aim"},
    {"from": "*", "trigger": "die", "to": "Dead", "fade": 0.5},
    {"from": "*", "trigger": "freeze", "to": "Still"}
  ],
  "clips": {
    "sway": {"length": 1, "loop": true, "events": [{"time": 0.25, "method": "Step"}],
             "tracks": [{"path": "Hips/Spine", "keys": [{"time": 0, "value": [0, 0, 0]},
                                                         {"time": 0.5, "value": [10, 0, 0]},
                                                         {"time": 1, "value": [0, 0, 0]}]}]},
    "raise": {"length": 0.5, "events": [{"time": 0.5, "method": "Step"}],
              "tracks": [{"bone": "Arm", "keys": [{"time": 0, "value": [0, 0, 0]},
                                                  {"time": 0.5, "value": [0, -90, 0]}]}]},
    "kick": {"length": 0.25,
             "tracks": [{"bone": "Arm", "property": "position",
                         "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 0.25, "value": [0, 0, -1]}]}]},
    "slump": {"length": 1, "tracks": [{"bone": "Spine", "keys": [{"time": 0, "value": [90, 0, 0]}]}]}
  }
})";

// The spine's rest pose is turned, so the clip's values must land on top of it.
constexpr const char* kFigureScene = R"({"name": "Figure", "objects": [
  {"name": "Figure", "components": [
     {"type": "AnimationStateMachine", "controller": "animator:Test"},
     {"type": "Probe"}, {"type": "Probe"}],
   "children": [{"name": "Hips", "children": [{"name": "Spine", "rotation": [0, 30, 0]}]},
                {"name": "Arm", "position": [0.5, 0, 0]}]}
]})";

class AnimationStateMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAnimationTestComponents();
    folder.Animator("Test", kTestAnimator);
    folder.Scene("Figure", kFigureScene);
    engine.assets.root = folder.Root();
    std::string error;
    ASSERT_TRUE(engine.LoadSceneNow("Figure", &error)) << error;
    machine = engine.FindByPath("/Figure")->Find<AnimationStateMachine>();
    spine = engine.FindByPath("/Figure/Hips/Spine");
    arm = engine.FindByPath("/Figure/Arm");
    ASSERT_TRUE(machine && spine && arm);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Step(kDt);
  }
  Quat SpineWith(float swayDegrees) const {
    return EulerToQuat({0, 30, 0}) * EulerToQuat({swayDegrees, 0, 0});
  }
  int Steps(int probe) const {
    int seen = 0;
    for (auto& c : engine.FindByPath("/Figure")->Components())
      if (auto* p = dynamic_cast<Probe*>(c.get()))
        if (seen++ == probe) return p->steps;
    return -1;
  }

  AnimationFolder folder;
  Engine engine;
  AnimationStateMachine* machine = nullptr;
  SceneObject* spine = nullptr;
  SceneObject* arm = nullptr;
};

TEST_F(AnimationStateMachineTest, TriggersWaitUntilAStateTakesThemAndAreConsumedOnce) {
  EXPECT_EQ(machine->CurrentState(), "Idle");
  machine->SetTrigger("shoot");  // only Aim takes it
  machine->SetTrigger("wave");   // nothing takes it
  Frames(1);
  EXPECT_TRUE(machine->IsInState("Idle"));
  EXPECT_TRUE(machine->IsTriggerSet("shoot"));
  EXPECT_TRUE(machine->IsTriggerSet("wave"));

  machine->SetTrigger("aim");
  Frames(1);
  EXPECT_EQ(machine->CurrentState(), "Aim");
  EXPECT_FALSE(machine->IsTriggerSet("aim"));
  Frames(1);  // the waiting "shoot" is taken by the first step in Aim
  EXPECT_EQ(machine->CurrentState(), "Shoot");
  EXPECT_FALSE(machine->IsTriggerSet("shoot"));
  Frames(1);  // the kick has played its quarter second
  EXPECT_EQ(machine->CurrentState(), "Shoot");
  Frames(1);  // and goes back on exit time
  EXPECT_EQ(machine->CurrentState(), "Aim");

  machine->ResetTrigger("wave");
  EXPECT_FALSE(machine->IsTriggerSet("wave"));

  Json fields = engine.DumpComponent(*machine)["fields"];
  EXPECT_EQ(fields["controller"], "animator:Test");
  EXPECT_EQ(fields["state"], "Aim");
  EXPECT_EQ(fields["triggers"], Json::array({"shoot", "wave", "aim"}));
}

TEST_F(AnimationStateMachineTest, AnyStateTransitionsLeaveEveryStateButTheirOwnDestination) {
  for (const char* start : {"Idle", "Aim", "Shoot", "Still"}) {
    machine->Play(start);
    machine->SetTrigger("die");
    Frames(1);
    EXPECT_EQ(machine->CurrentState(), "Dead") << "from " << start;
    EXPECT_FALSE(machine->IsTriggerSet("die"));
  }
  Frames(3);
  double before = machine->StateTime();
  machine->SetTrigger("die");  // already dead: not restarted, and the trigger waits
  Frames(1);
  EXPECT_EQ(machine->CurrentState(), "Dead");
  EXPECT_DOUBLE_EQ(machine->StateTime(), before + kDt);
  EXPECT_TRUE(machine->IsTriggerSet("die"));
  EXPECT_EQ(engine.DumpComponent(*machine)["fields"]["triggers"].size(), 5u);
}

TEST_F(AnimationStateMachineTest, LoopingClipWrapsAroundAtKnownTimes) {
  struct Case {
    int frame;
    float sway;
  };
  // Linear keys 0 -> 10 -> 0 over one second, sampled every eighth of a second.
  const Case cases[] = {{2, 5}, {4, 10}, {6, 5}, {8, 0}, {10, 5}, {12, 10}, {17, 2.5f}};
  int at = 0;
  for (const Case& c : cases) {
    Frames(c.frame - at);
    at = c.frame;
    EXPECT_TRUE(SameRotation(spine->LocalRotation(), QuatToEuler(SpineWith(c.sway))))
        << "frame " << c.frame;
  }
  EXPECT_EQ(machine->CurrentState(), "Idle");
}

TEST_F(AnimationStateMachineTest, HoldingClipStopsOnItsLastFrame) {
  machine->Play("Aim");
  Frames(2);
  EXPECT_TRUE(SameRotation(arm->LocalRotation(), {0, -45, 0}));
  Frames(2);
  EXPECT_TRUE(SameRotation(arm->LocalRotation(), {0, -90, 0}));
  Frames(20);
  EXPECT_TRUE(SameRotation(arm->LocalRotation(), {0, -90, 0}));
  EXPECT_TRUE(machine->IsInState("Aim"));
  // Positions add to the rest position: the arm keeps its place until Shoot pushes it.
  EXPECT_EQ(arm->LocalPosition(), Vec3(0.5f, 0, 0));
  machine->SetTrigger("shoot");
  Frames(2);
  EXPECT_NEAR(arm->LocalPosition().z, -1.0f, 1e-5f);
  EXPECT_NEAR(arm->LocalPosition().x, 0.5f, 1e-5f);
}

TEST_F(AnimationStateMachineTest, StateWithoutClipHoldsThePoseItWasEnteredWith) {
  Frames(2);
  machine->SetTrigger("freeze");
  Frames(8);
  EXPECT_EQ(machine->CurrentState(), "Still");
  EXPECT_TRUE(SameRotation(spine->LocalRotation(), QuatToEuler(SpineWith(5))));
}

TEST_F(AnimationStateMachineTest, CrossFadeBlendsFromThePoseItStartedFrom) {
  Frames(4);  // spine at 10
  machine->SetTrigger("die");
  const float expected[] = {30, 50, 70, 90, 90};  // a quarter of the way per frame of 0.5 s
  for (float sway : expected) {
    Frames(1);
    EXPECT_TRUE(SameRotation(spine->LocalRotation(), QuatToEuler(SpineWith(sway))))
        << "expected " << sway;
  }
  EXPECT_FALSE(machine->IsInTransition());
}

TEST_F(AnimationStateMachineTest, EventsCallEveryDeclaringComponentOncePerPass) {
  Frames(16);  // two passes of the looping sway, event at 0.25 of each
  EXPECT_EQ(Steps(0), 2);
  EXPECT_EQ(Steps(1), 2);

  machine->Play("Aim");  // event on the clip's last frame, which it then holds
  Frames(16);
  EXPECT_EQ(Steps(0), 3);
  EXPECT_EQ(Steps(1), 3);
  EXPECT_EQ(LogCount("has an operation"), 0);
}

// A state played at the largest speed a file can give runs its state time far past where adding
// the clip's length still changes it; its events must still end each frame.
TEST(AnimationEventsTest, AStateOfHugeSpeedCallsABoundedNumberOfEventsPerFrame) {
  RegisterAnimationTestComponents();
  AnimationFolder folder;
  folder.Animator("Fast", R"({"default": "Spin", "states": {"Spin": {"clip": "c", "speed": 3e38}},
    "clips": {"c": {"length": 1, "loop": true, "events": [{"time": 0.5, "method": "Step"}]}}})");
  folder.Scene("Fast", R"({"name": "Fast", "objects": [{"name": "F", "components": [
    {"type": "AnimationStateMachine", "controller": "animator:Fast"}, {"type": "Probe"}]}]})");
  Engine engine;
  engine.assets.root = folder.Root();
  std::string error;
  ASSERT_TRUE(engine.LoadSceneNow("Fast", &error)) << error;
  for (int i = 0; i < 8; ++i) engine.Step(kDt);
  Probe* probe = engine.FindByPath("/F")->Find<Probe>();
  ASSERT_TRUE(probe);
  EXPECT_LE(probe->steps, 8 * 66);
}

TEST_F(AnimationStateMachineTest, DisabledMachineLeavesTheBonesAloneAndResumesWhereItStopped) {
  Frames(2);  // sway at 5, a quarter second in
  machine->SetEnabled(false);
  // What a ragdoll would do to the bone meanwhile.
  spine->SetLocalRotation(EulerToQuat({0, 0, 45}));
  Frames(6);
  EXPECT_TRUE(SameRotation(spine->LocalRotation(), {0, 0, 45}));
  EXPECT_DOUBLE_EQ(machine->StateTime(), 2 * kDt);
  machine->SetTrigger("aim");  // kept for when the machine runs again
  Frames(1);
  EXPECT_EQ(machine->CurrentState(), "Idle");

  machine->SetTrigger("aim");
  machine->ResetTrigger("aim");
  machine->SetEnabled(true);
  Frames(1);  // resumes the sway at 0.375 s, not where the frame count would be
  EXPECT_TRUE(SameRotation(spine->LocalRotation(), QuatToEuler(SpineWith(7.5f))));
  EXPECT_EQ(machine->CurrentState(), "Idle");
}

// A held key leaves the bone untouched, so nothing reads it as moved, yet whatever else writes
// the bone meanwhile is undone on the next frame; a bone destroyed mid-play is left out while the
// rest plays on.
TEST_F(AnimationStateMachineTest, AHeldPoseIsWrittenAgainOnlyOverSomeoneElsesWrite) {
  machine->SetTrigger("aim");
  Frames(6);  // the raise ends at half a second and holds
  ASSERT_TRUE(SameRotation(arm->LocalRotation(), {0, -90, 0}));
  const uint64_t held = arm->LocalVersion();
  Frames(3);
  EXPECT_EQ(arm->LocalVersion(), held);
  for (Vec3 elsewhere : {Vec3(0, 0, 45), Vec3(20, -90, 0)}) {
    arm->SetLocalRotation(EulerToQuat(elsewhere));
    Frames(1);
    EXPECT_TRUE(SameRotation(arm->LocalRotation(), {0, -90, 0}));
  }
  arm->SetLocalPosition({0, 2, 0});  // another channel of the bone: the rotation stays held
  Frames(1);
  EXPECT_TRUE(SameRotation(arm->LocalRotation(), {0, -90, 0}));

  machine->Play("Idle");
  Frames(1);
  engine.Destroy(arm);
  Frames(3);  // the sway at 0.5 s
  EXPECT_TRUE(SameRotation(spine->LocalRotation(), QuatToEuler(SpineWith(10))));
  machine->Play("Shoot");  // drives the destroyed arm alone
  Frames(2);
  EXPECT_EQ(engine.FindByPath("/Figure/Arm"), nullptr);
}

TEST_F(AnimationStateMachineTest, FrozenTimeMovesNothingButStillTakesTriggers) {
  Frames(1);
  engine.time.timeScale = 0;
  machine->SetTrigger("aim");
  Frames(4);
  EXPECT_EQ(machine->CurrentState(), "Aim");
  EXPECT_DOUBLE_EQ(machine->StateTime(), 0);
  EXPECT_TRUE(SameRotation(arm->LocalRotation(), {0, 0, 0}));
  EXPECT_EQ(Steps(0), 0);
  engine.time.timeScale = 0.5f;
  Frames(4);  // a quarter second of scaled time
  EXPECT_TRUE(SameRotation(arm->LocalRotation(), {0, -45, 0}));
}

TEST_F(AnimationStateMachineTest, PlayingAnUnknownStateIsReportedAndIgnored) {
  Log::SetEcho(false);
  Log::Clear();
  machine->Play("Dance");
  machine->Play("Dance");
  Log::SetEcho(true);
  EXPECT_EQ(machine->CurrentState(), "Idle");
  EXPECT_EQ(LogCount("no state \"Dance\" to play on /Figure"), 1);
}

TEST_F(AnimationStateMachineTest, MissingBonesAreReportedOnceAndTheRestOfTheClipPlays) {
  Log::SetEcho(false);
  Log::Clear();
  folder.Scene("Armless", R"({"name": "Armless", "objects": [
    {"name": "A", "components": [{"type": "AnimationStateMachine", "controller": "animator:Test"}],
     "children": [{"name": "Hips", "children": [{"name": "Spine"}]}]},
    {"name": "B", "components": [{"type": "AnimationStateMachine", "controller": "animator:Test"}]}
  ]})");
  ASSERT_TRUE(engine.LoadSceneNow("Armless"));
  Frames(4);
  Log::SetEcho(true);
  EXPECT_EQ(LogCount("clips.raise.tracks[0]: no object named \"Arm\" below /A"), 1);
  EXPECT_EQ(LogCount("clips.sway.tracks[0]: no object at path \"Hips/Spine\" below /B"), 1);
  EXPECT_TRUE(SameRotation(engine.FindByPath("/A/Hips/Spine")->LocalRotation(), {10, 0, 0}));
}

}  // namespace
}  // namespace ls::test
