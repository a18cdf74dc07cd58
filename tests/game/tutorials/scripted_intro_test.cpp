// The scripted openings: the two-pass locking lesson and the bar's kick, walk and hand-over to
// the level controller.
#include "game/tutorials/bar_level.h"
#include "game/tutorials/tutorial_manager.h"
#include "tests/game/tutorials/tutorial_fixture.h"

namespace lockshot::test {
namespace {

// Three enemies stand in a row at x = -3, 0 and 3, ten units down the z axis, so facing B leaves A
// and C off the screen centre. The prompts load inactive; one that shows was switched on by the
// lesson.
class TwoPassLessonTest : public TutorialTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadLevel(R"("countdownTime": 60, "isTouch": true, "targeting": true)",
                          Enemy("A", -3, 10) + "," + Enemy("B", 0, 10) + "," + Enemy("C", 3, 10) +
                              "," + Prompts({"Aim", "Lock", "Again", "LockAll"}, false) + R"(,
        {"name": "Lesson", "components": [{"type": "TutorialManager",
          "tutorialPopUps": ["@/Prompts/Aim", "@/Prompts/Lock", "@/Prompts/Again",
                             "@/Prompts/LockAll"],
          "GM": "@/GameManager#GameManager",
          "targetManager": "@/HUD/TargetManager#TargetManager",
          "AIs": ["@/A#NPC", "@/B#NPC", "@/C#NPC"]}]})"));
  }
  TutorialManager& Lesson() { return *Find<TutorialManager>("/Lesson"); }
  // Null when no active object carries the marker's name. A marker that is active but has its
  // image disabled is still returned, so hidden and absent can be told apart.
  ls::UiImage* Marker() {
    ls::SceneObject* marker = engine().FindActiveObject(TutorialManager::kMarkerName);
    return marker ? marker->Find<ls::UiImage>() : nullptr;
  }
};

TEST_F(TwoPassLessonTest, OneLockThenThreeWithASecondPassTwiceSlowedByTheAimingScale) {
  // Set before the first frame, so that aiming begins with no enemy under the screen centre and
  // the lesson is still on its first prompt.
  FaceAway();
  ASSERT_TRUE(StepUntil([&] { return TimeScale() == GM().bulletTime; }, 400));
  EXPECT_FALSE(Targets().Enabled());
  EXPECT_TRUE(Active("/Prompts/Aim"));

  // First pass: only the enemy looked at blinks.
  Face("/B/Spine");
  // Face only turns the camera; the lesson notices it in the next frame, which moves to step 1 and
  // stops time. The blink and the pause are checked a frame later.
  Frames(1);
  EXPECT_EQ(Lesson().popUpIndex, 1);
  EXPECT_EQ(TimeScale(), 0.0f);
  Frames(1);
  EXPECT_TRUE(Blinking("/B"));
  EXPECT_FALSE(Blinking("/A"));
  EXPECT_TRUE(GM().paused);
  EXPECT_TRUE(Targets().Enabled());
  Tap("/B/Spine");
  ASSERT_EQ(Targets().targets.size(), 1u);
  EXPECT_EQ(Lesson().popUpIndex, 2);
  EXPECT_FLOAT_EQ(TimeScale(), 0.4f);
  EXPECT_FALSE(GM().paused);
  EXPECT_FALSE(Blinking("/B"));
  // Taken in real time, because the wait that follows runs at a changed time scale.
  const double locked = engine().time.realtimeSinceStartup;

  // waitTime1 = 3 at 0.4 counts at 0.16 of real time: 18.75 real seconds.
  RealSeconds(18.6);
  // The scale enters twice, 0.4 * 0.4 = 0.16, so 18.6 real seconds use up 2.976 of the 3. The
  // 0.024 left takes another 0.15 real seconds, about nine frames.
  EXPECT_EQ(Lesson().popUpIndex, 2);
  EXPECT_GT(Lesson().waitTime1, 0.0f);
  ASSERT_TRUE(StepUntil([&] { return Lesson().popUpIndex == 3; }, 20));
  EXPECT_NEAR(engine().time.realtimeSinceStartup - locked, 3 / 0.16, 2.0 / 60);
  // The frame that freezes again hides the first marker; the lock step shows it again.
  EXPECT_FALSE(Targets().Enabled());
  ASSERT_NE(Marker(), nullptr);
  EXPECT_FALSE(Marker()->Enabled());
  EXPECT_EQ(TimeScale(), 0.0f);
  Frames(1);
  EXPECT_TRUE(Marker()->Enabled());
  EXPECT_TRUE(Blinking("/A"));
  EXPECT_TRUE(Blinking("/C"));

  // The held lock of the first pass counts: two more end it.
  Tap("/A/Spine");
  // With B still held this makes two locks, so step 3 and the freeze must both last until the
  // third. The camera keeps facing B; A and C are tapped at their own projected points, away from
  // the centre.
  EXPECT_EQ(Lesson().popUpIndex, 3);
  EXPECT_EQ(TimeScale(), 0.0f);
  Tap("/C/Spine");
  ASSERT_EQ(Targets().targets.size(), 3u);
  EXPECT_EQ(Lesson().popUpIndex, 4);
  EXPECT_FLOAT_EQ(TimeScale(), 0.4f);
  EXPECT_FALSE(GM().paused);
  EXPECT_FALSE(Blinking("/A"));
  Frames(1);
  for (const char* prompt : {"/Prompts/Aim", "/Prompts/Lock", "/Prompts/Again", "/Prompts/LockAll"})
    EXPECT_FALSE(Active(prompt)) << prompt;
}

// However far the lesson got when aiming ends, it is over: its prompts go, it gives back what it
// held, and it never freezes the shots (the camera then swings onto the locked spine) or the end.
TEST_F(TwoPassLessonTest, AimingEndsTheLessonWhereverItIsAndTheEndOverlayShowsAlone) {
  struct Case {
    const char* name;
    bool lockOne;
    float waitTime1;
    // The step on the very frame aiming ends; the lesson moves on to kDone only in the frame
    // after.
    int32_t stepAtEnd;
  };
  const Case cases[] = {{"never looked at an enemy", false, 3, 0},
                        {"counting down after the first lock", true, 3, 2},
                        {"looking for the second pass", true, 0.1f, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp for the first case, so only later ones rebuild the
    // level. Comparing addresses works because the loop takes each case by reference; a copy would
    // never equal the array's start.
    if (&c != cases) {
      Restart();
      SetUp();
    }
    // Aiming lasts four seconds, far shorter than the lesson's pause between its passes.
    GM().countdownTime = 4;
    Lesson().waitTime1 = c.waitTime1;
    FaceAway();
    ASSERT_TRUE(StepUntil([&] { return TimeScale() == GM().bulletTime; }, 400));
    if (c.lockOne) {
      Face("/B/Spine");
      // One frame to reach step 1 and one for the lock step to run, as in the first pass above.
      Frames(2);
      Tap("/B/Spine");
      ASSERT_EQ(Targets().targets.size(), 1u);
      FaceAway();
    }
    ASSERT_TRUE(StepUntil([&] { return GM().aimingDone; }, 400));
    EXPECT_EQ(Lesson().popUpIndex, c.stepAtEnd);
    Frames(1);
    EXPECT_EQ(Lesson().popUpIndex, TutorialManager::kDone);
    if (c.lockOne) {
      EXPECT_TRUE(Targets().Enabled()) << "the held lock's marker follows its target";
    }

    bool froze = false;
    ASSERT_TRUE(StepUntil(
        [&] {
          // Collected at every check on the way to the overlay, since a short freeze could be over
          // again by the time the overlay shows.
          froze = froze || TimeScale() == 0 || GM().paused;
          return GM().successCanvas && GM().successCanvas->ActiveInHierarchy();
        },
        1200));
    EXPECT_FALSE(froze);
    for (const char* prompt :
         {"/Prompts/Aim", "/Prompts/Lock", "/Prompts/Again", "/Prompts/LockAll"})
      EXPECT_FALSE(Active(prompt)) << prompt;
  }
}

// A competition run restarted by a launch link ends on its first frame without aiming; the first
// prompt must not stand over the failure overlay either.
TEST_F(TwoPassLessonTest, ALevelEndedWithoutAimingEndsTheLessonToo) {
  WebManager* web = WebManager::Instance(engine());
  // The store and both flags must be in place before the first frame, which is when the level
  // decides to end.
  store().SetInt(web->savedScore, 1);
  web->challenge = true;
  web->justLoaded = true;
  FaceAway();
  ASSERT_TRUE(
      StepUntil([&] { return GM().failCanvas && GM().failCanvas->ActiveInHierarchy(); }, 400));
  // Aiming never finished here, so this end has to reach the lesson by some way other than
  // aimingDone.
  EXPECT_FALSE(GM().aimingDone);
  EXPECT_EQ(Lesson().popUpIndex, TutorialManager::kDone);
  EXPECT_FALSE(Active("/Prompts/Aim"));
}

class BarLevelTest : public TutorialTest {
 protected:
  // The bar opening comes first in the scene, so the controller's set-up waits for step 4. The
  // player's body "Walker" starts at the origin, the shooting position is 10 units ahead.
  void Start(const std::string& settings) {
    // The component's JSON stops after a comma, so `settings` must hold at least one field and no
    // trailing comma.
    const std::string bar = R"({"name": "Bar", "components": [{"type": "BarLevel",
        "tutorialPopUps": ["@/Prompts/P0", "@/Prompts/P1", "@/Prompts/P2", "@/Prompts/P3"],
        "mainMusic": "audio:main_music", "footAnim": "@/Foot#AnimationStateMachine",
        "doorAnim": "@/Door#AnimationStateMachine", "ShootinPosition": "@/ShootinPosition",
        "targetRotation": 90, "UI": "@/HUD", "GM": "@/GameManager#GameManager",
        "targetManager": "@/HUD/TargetManager#TargetManager", "player": "@/Walker",
        "playerAnim": "@/Walker#AnimationStateMachine", )" +
                            settings + "}]}";
    // All three animators load disabled; finding one enabled later shows that the opening started
    // it.
    const std::string objects = R"(
      {"name": "Door", "position": [1, 0, 2], "components": [
         {"type": "AnimationStateMachine", "controller": "animator:Door", "enabled": false}]},
      {"name": "Foot", "position": [0, 0.5, 0.5], "components": [
         {"type": "AnimationStateMachine", "controller": "animator:Foot", "enabled": false}]},
      {"name": "Walker", "components": [
         {"type": "AnimationStateMachine", "controller": "animator:PlayerBody", "enabled": false}]},
      {"name": "ShootinPosition", "position": [0, 0, 10]},
      )" + Prompts({"P0", "P1", "P2", "P3"}, false);
    const std::string level = Level(R"("countdownTime": 60)", objects);
    // Level gives a JSON array. Dropping its "[" and writing a new one before the bar puts the bar
    // first in the same array.
    Scene("Bar", "[" + bar + "," + level.substr(1));
    ASSERT_TRUE(game->Load("Bar"));
  }
  BarLevel& Bar() { return *Find<BarLevel>("/Bar"); }
  bool Enabled(const std::string& path) { return Find<ls::AnimationStateMachine>(path)->Enabled(); }
  std::vector<ls::HapticKind> Pulses() {
    return engine().Require<ls::HapticsSystem>().haptics.Pulses();
  }
};

TEST_F(BarLevelTest, OnlyATapInTheKickStepKicksAndTheKickRunsFromThatFrame) {
  Start(R"("waitTime0": 1)");
  // Ten frames are about 0.17 s of the one-second wait, so this tap lands in step 0 and must be
  // ignored.
  Frames(10);
  Tap("/Door");
  EXPECT_FALSE(Bar().kicked);
  EXPECT_FALSE(Enabled("/Foot"));
  ASSERT_TRUE(StepUntil([&] { return Bar().popUpIndex == 1; }, 80));
  // Two idle seconds leave waitTime1 at its full 3: the kick step waits for a tap however long
  // that takes.
  RealSeconds(2);
  EXPECT_EQ(Bar().popUpIndex, 1);
  EXPECT_FLOAT_EQ(Bar().waitTime1, 3.0f);
  EXPECT_TRUE(Pulses().empty());

  // Only the touch-down is sent, in a single frame, so the wait can be checked after exactly one
  // tick of 1/60. Tap would run two frames.
  Finger(ls::TouchPhase::Began, ScreenOf("/Door"));
  EXPECT_TRUE(Bar().kicked);
  EXPECT_TRUE(Enabled("/Foot"));
  EXPECT_TRUE(Enabled("/Door"));
  EXPECT_FLOAT_EQ(Bar().waitTime1, 3.0f - 1.0f / 60);
  ASSERT_TRUE(StepUntil([&] { return Bar().popUpIndex == 2; }, 200));
  EXPECT_EQ(Pulses(), std::vector<ls::HapticKind>{ls::HapticKind::Heavy});
  EXPECT_NEAR(Bar().waitTime1, 0.0f, 1.0f / 60);
}

TEST_F(BarLevelTest, WalkEndsOnTheShootingPositionOrShortOfIt) {
  struct Case {
    float speed;
    float along;  // where the body stands when the walk ends
  };
  // At speed 2 the body covers 6 units, which makes the walk three seconds long. Speed 5 would
  // cover 15 in that time, so there the walk must stop at the position, 10 units ahead.
  for (const Case& c : {Case{5, 10}, Case{2, 6}}) {
    SCOPED_TRACE(c.speed);
    Restart();
    // With `kicked` already true in the data, the kick step needs no tap and just counts down.
    Start(R"("waitTime0": 0.1, "waitTime2": 0.1, "speed": )" + std::to_string(c.speed) +
          R"(, "kicked": true, "waitTime1": 0.1)");
    ASSERT_TRUE(StepUntil([&] { return Bar().popUpIndex == 3; }, 60));
    Frames(1);
    EXPECT_FALSE(Active("/Foot"));
    ASSERT_TRUE(StepUntil([&] { return Bar().popUpIndex == 4; }, 400));
    const ls::Vec3 at = engine().FindByPath("/Walker")->Position();
    // The tolerance is one frame of travel, 5 / 60 = 0.083 units at the higher speed, plus a
    // little for rounding.
    EXPECT_NEAR(at.z, c.along, c.speed / 60 + 1e-4f);
    EXPECT_FLOAT_EQ(at.x, 0);
    EXPECT_NEAR(engine().FindByPath("/Walker")->Euler().y, 90, 0.5f);
    // Half a second into step 4 the body must not have walked any further.
    Frames(30);
    EXPECT_NEAR(engine().FindByPath("/Walker")->Position().z, c.along, c.speed / 60 + 1e-4f);
  }
}

TEST_F(BarLevelTest, ControllerStartsAfterTheOpeningAndStepFourKeepsEverythingOn) {
  Start(R"("waitTime0": 0.1, "kicked": true, "waitTime1": 0.1, "waitTime2": 0.1, "waitTime3": 1)");
  Frames(2);
  EXPECT_FALSE(GM().Enabled());
  EXPECT_FALSE(Targets().Enabled());
  EXPECT_FALSE(Active("/HUD"));
  EXPECT_TRUE(Active("/Prompts/P0"));
  ASSERT_TRUE(StepUntil([&] { return Bar().popUpIndex == 4; }, 200));
  // On the frame that enters step 4 the controller has not written its text yet; two frames later
  // its prompt is up, so its set-up ran only after the opening.
  EXPECT_EQ(Text("/HUD/CountdownText"), "");
  Frames(2);
  EXPECT_TRUE(GM().Enabled());
  EXPECT_TRUE(Targets().Enabled());
  EXPECT_TRUE(Active("/HUD"));
  EXPECT_TRUE(Enabled("/Walker"));
  EXPECT_EQ(Text("/HUD/CountdownText"), "PREPARE TO AIM!");

  // Everything step 4 switched on is turned off by hand, and one frame brings it all back. The
  // step applies its state repeatedly, not just on entry, so other code cannot keep these off
  // while the bar stays in step 4.
  GM().SetEnabled(false);
  Targets().SetEnabled(false);
  Find<ls::AnimationStateMachine>("/Walker")->SetEnabled(false);
  engine().FindByPath("/HUD")->SetActive(false);
  Frames(1);
  EXPECT_TRUE(GM().Enabled());
  EXPECT_TRUE(Targets().Enabled());
  EXPECT_TRUE(Enabled("/Walker"));
  EXPECT_TRUE(Active("/HUD"));
}

TEST_F(TutorialTest, ShippedBarOpensWithAKickAndAWalkBeforeItsLevelAims) {
  ShippedScene("Bar Level");
  ASSERT_TRUE(game->Load("Bar Level"));
  BarLevel& bar = *Find<BarLevel>("/Bar");
  ASSERT_TRUE(StepUntil([&] { return bar.popUpIndex == 1; }, 400));
  EXPECT_FALSE(GM().Enabled());
  EXPECT_EQ(Text("/Bar/Kick/Text"), "TAP TO KICK THE DOOR OPEN");
  Tap("/Door/Panel");
  ASSERT_TRUE(StepUntil([&] { return bar.popUpIndex == 4; }, 600));
  // Compared without a tolerance: the shipped walk has to end exactly on the shooting position,
  // not merely within a frame's travel of it.
  EXPECT_EQ(engine().FindByPath("/Player")->Position(), bar.ShootinPosition->Position());
  // Swung open by 100 degrees, inwards.
  EXPECT_NEAR(engine().FindByPath("/Door")->LocalEuler().y, 260, 0.5f);
  ASSERT_TRUE(StepUntil([&] { return Player().canMouseLook; }, 400));
  EXPECT_EQ(Text("/HUD/CountdownText"), "8");
  EXPECT_EQ(GM().AIsToShoot.size(), 3u);
  EXPECT_FLOAT_EQ(TimeScale(), GM().bulletTime);
}

}  // namespace
}  // namespace lockshot::test
