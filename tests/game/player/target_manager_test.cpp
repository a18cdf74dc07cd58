// Locking targets by tap and by release, the crosshair markers and the end of a shot sequence.
#include "platform/haptics/haptics_system.h"
#include "tests/game/level/level_fixture.h"

namespace lockshot::test {
namespace {

// A and B: two-zone persons on the tap layer; Decoy: a target on another layer; Behind: a
// collider in front of the camera whose rigid body (the hit transform) stands behind it; Doll:
// a target with a ragdoll straight ahead for the drag tests.
constexpr const char* kTargets = R"(
  {"name": "A", "position": [-2, 1.6, 10], "components": [
     {"type": "NPC", "isPerson": true}, {"type": "AimedCheck"}],
   "children": [
     {"name": "Head", "tag": "targets", "layer": 8, "position": [0, 0.6, 0], "components": [
        {"type": "SphereCollider", "radius": 0.25}, {"type": "HeadShot"}]},
     {"name": "Body", "tag": "targets", "layer": 8, "components": [
        {"type": "BoxCollider", "size": [0.6, 0.8, 0.4]}, {"type": "BodyShot"}]}]},
  {"name": "B", "position": [2, 1.6, 10], "components": [
     {"type": "NPC", "isPerson": true}, {"type": "AimedCheck"}],
   "children": [{"name": "Body", "tag": "targets", "layer": 8, "components": [
        {"type": "BoxCollider", "size": [0.6, 0.8, 0.4]}, {"type": "BodyShot"}]}]},
  {"name": "Decoy", "position": [-2, 4, 10], "components": [
     {"type": "NPC", "isPerson": true}, {"type": "AimedCheck"}, {"type": "BoxCollider"}]},
  {"name": "Behind", "tag": "targets", "layer": 8, "position": [0, 4, -1], "components": [
     {"type": "NPC", "isBottle": true}, {"type": "AimedCheck"},
     {"type": "RigidBody", "isKinematic": true}],
   "children": [{"name": "Shape", "layer": 8, "position": [0, 0, 13], "components": [
        {"type": "BoxCollider"}]}]},
  {"name": "Doll", "position": [0, 1.6, 12], "components": [
     {"type": "NPC", "isPerson": true}, {"type": "AimedCheck"}, {"type": "ActivateRagdoll"}],
   "children": [
     {"name": "Chest", "layer": 8, "components": [
        {"type": "RigidBody", "isKinematic": true}, {"type": "BoxCollider", "size": [0.6, 0.6, 0.4]},
        {"type": "BodyShot"}]},
     {"name": "Leg", "layer": 8, "position": [0, -0.8, 0], "components": [
        {"type": "RigidBody", "isKinematic": true}, {"type": "BoxCollider", "size": [0.3, 0.8, 0.3]},
        {"type": "LimbShot"}]}]},
  {"name": "Crate", "layer": 8, "position": [5, 1.6, 12], "components": [
     {"type": "NPC", "isExplosive": true}, {"type": "AimedCheck"}, {"type": "BoxCollider"}]})";

class TargetManagerTest : public LevelTest {
 protected:
  // The countdown of 30 keeps aiming open for the length of a test. `tap` selects locking while
  // the finger touches or slides; otherwise the screen centre aims and the release locks.
  void Start(bool tap) {
    ASSERT_TRUE(LoadLevel(
        std::string(R"("countdownTime": 30, "isTouch": )") + (tap ? "true" : "false"), kTargets));
    Frames(1);
  }
  // Projects the object's own origin and drops the depth, so the collider must surround that
  // origin for a touch there to hit it.
  ls::Vec2 ScreenOf(const std::string& path) {
    return ls::Vec2(MainCamera().WorldToScreenPoint(engine().FindByPath(path)->Position()));
  }
  // One frame with finger 0 in `phase` at `at`.
  void Finger(ls::TouchPhase phase, ls::Vec2 at) {
    // The hook puts the touch in just before the frame reads its input. It is cleared afterwards,
    // or later frames would repeat the same touch.
    engine().beforeFrame = [this, phase, at] {
      ls::Touch t;
      t.position = at;
      t.phase = phase;
      engine().input.SetTouch(t);
    };
    Frames(1);
    engine().beforeFrame = nullptr;
  }
  // Takes two frames. The point is worked out again for the second one, in case the view or the
  // target has moved.
  void Tap(const std::string& path) {
    Finger(ls::TouchPhase::Began, ScreenOf(path));
    Finger(ls::TouchPhase::Ended, ScreenOf(path));
  }
  // Paths in lock order, so a comparison checks the order as well as the set.
  std::vector<std::string> Locked() {
    std::vector<std::string> out;
    for (auto& t : Targets().targets) out.push_back(engine().PathOf(t.Get()));
    return out;
  }
  // Drag mode aims through the screen centre, so turning the camera holder replaces moving a
  // finger.
  void Face(const std::string& path) {
    Player().camHolder->LookAt(engine().FindByPath(path)->Position());
  }
  // Counts the pulses so far, not those of the last frame.
  size_t Pulses() { return engine().Require<ls::HapticsSystem>().haptics.Pulses().size(); }
};

TEST_F(TargetManagerTest, SlidingFingerLocksEachTargetItPassesInOrder) {
  Start(/*tap=*/true);
  Finger(ls::TouchPhase::Began, ScreenOf("/B/Body"));
  // A and B stand at x -2 and 2 at the same height, so the midpoint looks at x 0, where Doll's
  // chest is.
  Finger(ls::TouchPhase::Moved, (ScreenOf("/B/Body") + ScreenOf("/A/Body")) * 0.5f);
  Finger(ls::TouchPhase::Moved, ScreenOf("/A/Body"));
  // Resting on a target that is already locked adds neither a lock nor a pulse: the counts below
  // stay at 3.
  Finger(ls::TouchPhase::Stationary, ScreenOf("/A/Body"));
  // Doll stands between the two, so the finger passes over it too.
  EXPECT_EQ(Locked(), (std::vector<std::string>{"/B/Body", "/Doll/Chest", "/A/Body"}));
  EXPECT_TRUE(Find<AimedCheck>("/A")->aimed);
  EXPECT_TRUE(Find<AimedCheck>("/B")->aimed);
  ASSERT_EQ(Targets().crossList.size(), 3u);
  for (auto& marker : Targets().crossList) {
    EXPECT_EQ(marker->name, "cross(Clone)");
    EXPECT_EQ(marker->Parent(), &*Targets().canvas);
  }
  EXPECT_EQ(Pulses(), 3u);
}

TEST_F(TargetManagerTest, NpcIsLockedOnceWhicheverZoneIsHitFirst) {
  Start(/*tap=*/true);
  // Head and Body share the AimedCheck on A, so the first zone hit closes the other one too, and
  // the list keeps the collider hit first.
  Tap("/A/Head");
  Tap("/A/Body");
  Tap("/A/Head");
  EXPECT_EQ(Locked(), (std::vector<std::string>{"/A/Head"}));
  EXPECT_EQ(Targets().crossList.size(), 1u);
}

TEST_F(TargetManagerTest, TapLocksOnlyTheTapLayerAndOnlyWhileTargeting) {
  Start(/*tap=*/true);
  Tap("/Decoy");
  EXPECT_TRUE(Locked().empty());
  GM().targeting = false;
  Tap("/A/Body");
  EXPECT_TRUE(Locked().empty());
  // The same tap works once the flag is back, which shows that the flag alone stopped it before.
  GM().targeting = true;
  Tap("/A/Body");
  EXPECT_EQ(Locked().size(), 1u);
}

TEST_F(TargetManagerTest, CandidateBehindTheCameraIsDroppedAndTheManagerMovesOffScreen) {
  Start(/*tap=*/true);
  // The ray hits Shape at z 12, but the hit counts for the rigid body's object at z -1, behind the
  // camera.
  Tap("/Behind/Shape");
  EXPECT_TRUE(Locked().empty());
  EXPECT_FALSE(Targets().target);
  // The flag must stay unset, or the dropped candidate would count as locked.
  EXPECT_FALSE(Find<AimedCheck>("/Behind")->aimed);
  ls::Vec3 away = Targets().Object().Position();
  EXPECT_FLOAT_EQ(away.x, 10000);
  EXPECT_FLOAT_EQ(away.y, 10000);
}

TEST_F(TargetManagerTest, MarkerStartsLargeAtTheOffsetPointThenShrinksAndFollowsItsTarget) {
  Start(/*tap=*/true);
  TargetManager& tm = Targets();
  tm.Xoffset = ls::Vec3(0, 1, 0);
  Finger(ls::TouchPhase::Began, ScreenOf("/B/Body"));
  ASSERT_EQ(tm.crossList.size(), 1u);
  // Refers to the marker object, not to the list's element, so it stays usable when locking A
  // makes the list grow.
  ls::SceneObject& marker = *tm.crossList[0];
  // B at (2, 1.6, 10) plus the offset (0, 1, 0) gives (2, 2.6, 10).
  ls::Vec3 offsetPoint = MainCamera().WorldToScreenPoint(ls::Vec3(2, 2.6f, 10));
  EXPECT_NEAR(marker.Position().x, offsetPoint.x, 0.5f);
  EXPECT_NEAR(marker.Position().y, offsetPoint.y, 0.5f);
  EXPECT_GT(marker.LocalScale().x, 2.0f) << "starts near the large scale";
  // The scale the marker shrinks back to, as the last check of this test shows.
  EXPECT_FLOAT_EQ(tm.initialXScale.x, 1);

  engine().FindByPath("/B")->SetPosition(ls::Vec3(3, 1, 11));
  Finger(ls::TouchPhase::Ended, ScreenOf("/A/Body"));  // A is locked as well on the way
  // Projected after the frame, from B's new place and without the offset: from its second frame on
  // the marker follows the target itself.
  ls::Vec2 own = ScreenOf("/B/Body");
  EXPECT_NEAR(marker.Position().x, own.x, 0.5f);
  EXPECT_NEAR(marker.Position().y, own.y, 0.5f);
  RealSeconds(0.4);
  EXPECT_FLOAT_EQ(marker.LocalScale().x, 1);
}

TEST_F(TargetManagerTest, DragModeLocksOnReleaseOnlyAndMovesTheRagdollToLayerZero) {
  Start(/*tap=*/false);
  Face("/Doll/Chest");
  ls::Vec2 anywhere(100, 100);  // drag mode aims with the screen centre, wherever the finger is
  // Touching, moving and resting show the hover marker but lock nothing; that waits for the Ended
  // phase below.
  Finger(ls::TouchPhase::Began, anywhere);
  Finger(ls::TouchPhase::Moved, anywhere + ls::Vec2(30, 0));
  Finger(ls::TouchPhase::Stationary, anywhere + ls::Vec2(30, 0));
  EXPECT_TRUE(Locked().empty());
  EXPECT_TRUE(Targets().hoverTargetObj) << "a hover marker over a target not yet locked";

  Finger(ls::TouchPhase::Ended, anywhere);
  EXPECT_EQ(Locked(), (std::vector<std::string>{"/Doll/Chest"}));
  EXPECT_EQ(engine().FindByPath("/Doll/Chest")->layer, 0);
  // The leg was not hit, yet it moves with the chest, since the whole ragdoll leaves the tap layer
  // together.
  EXPECT_EQ(engine().FindByPath("/Doll/Leg")->layer, 0);
  EXPECT_FALSE(Targets().hoverTargetObj);

  // Without a ragdoll only the locked collider moves.
  Face("/Crate");
  Finger(ls::TouchPhase::Began, anywhere);
  Finger(ls::TouchPhase::Ended, anywhere);
  EXPECT_EQ(Locked(), (std::vector<std::string>{"/Doll/Chest", "/Crate"}));
  EXPECT_EQ(engine().FindByPath("/Crate")->layer, 0);
  // A was not locked, so it keeps the layer its level gave it.
  EXPECT_EQ(engine().FindByPath("/A/Body")->layer, 8);
}

TEST_F(TargetManagerTest, DragLocksOnlyZoneCollidersAndSeesPastLockedTargets) {
  // Simple: a simple-collider person whose bone sticks out of its zone collider, on the layer
  // the bones use to stay out of taps; Back: a target straight behind Doll.
  ASSERT_TRUE(LoadLevel(R"("countdownTime": 30)", std::string(kTargets) + R"(,
    {"name": "Simple", "position": [8, 1.6, 10], "components": [
       {"type": "NPC", "isPerson": true, "isSimpleCol": true}, {"type": "AimedCheck"},
       {"type": "ActivateRagdoll"}],
     "children": [
       {"name": "BodyCol", "tag": "targets", "layer": 8, "components": [
          {"type": "CapsuleCollider", "radius": 0.3, "height": 1.2}, {"type": "BodyShot"}]},
       {"name": "Arm", "layer": 2, "position": [1, 0, 0], "components": [
          {"type": "RigidBody", "isKinematic": true}, {"type": "BoxCollider", "size": [0.4, 0.2, 0.2]}]}]},
    {"name": "Back", "tag": "targets", "layer": 8, "position": [0, 1.6, 18], "components": [
       {"type": "NPC", "isPerson": true}, {"type": "AimedCheck"}, {"type": "BoxCollider"},
       {"type": "BodyShot"}]})"));
  Frames(1);
  // Arm's box spans x 8.8 to 9.2, while the zone capsule around x 8 has a radius of 0.3, so the
  // ray meets the bone and misses the zone.
  Face("/Simple/Arm");
  Finger(ls::TouchPhase::Began, {10, 10});
  Finger(ls::TouchPhase::Ended, {10, 10});
  EXPECT_TRUE(Locked().empty()) << "a bone without a zone is never locked";

  Face("/Doll/Chest");
  Finger(ls::TouchPhase::Began, {10, 10});
  Finger(ls::TouchPhase::Ended, {10, 10});
  // The camera has not turned since the first release. The chest has moved to layer 0 by now, so
  // the same ray reaches Back at z 18 behind it.
  Finger(ls::TouchPhase::Began, {10, 10});
  Finger(ls::TouchPhase::Ended, {10, 10});
  EXPECT_EQ(Locked(), (std::vector<std::string>{"/Doll/Chest", "/Back"}))
      << "a locked body no longer blocks the centre ray";
}

TEST_F(TargetManagerTest, DragReleaseOverNothingLocksNothingAndDropsTheHoverMarker) {
  Start(/*tap=*/false);
  Face("/Doll/Chest");
  // No finger is down yet: the hover marker follows the view alone.
  Frames(1);
  EXPECT_TRUE(Targets().hoverTargetObj);
  Player().camHolder->LookAt(ls::Vec3(0, 30, 10));  // the sky
  Finger(ls::TouchPhase::Began, {10, 10});
  // Gone in the first frame that looks at nothing, before the finger is lifted.
  EXPECT_FALSE(Targets().hoverTargetObj);
  Finger(ls::TouchPhase::Ended, {10, 10});
  EXPECT_TRUE(Locked().empty());
}

TEST_F(TargetManagerTest, ClosedLockingLocksNothingAndRemovesTheHoverMarker) {
  Start(/*tap=*/false);
  Face("/Doll/Chest");
  Frames(1);
  ASSERT_TRUE(Targets().hoverTargetObj);
  // The view stays on Doll, so the closed flag is the one reason why the release locks nothing.
  Targets().isTargetin = false;
  Finger(ls::TouchPhase::Began, {10, 10});
  Finger(ls::TouchPhase::Ended, {10, 10});
  EXPECT_TRUE(Locked().empty());
  EXPECT_FALSE(Targets().hoverTargetObj);
}

TEST_F(TargetManagerTest, DeadEyeFalseClearsTheListsAndMarkersTrueLeavesThem) {
  Start(/*tap=*/true);
  Tap("/A/Body");
  Tap("/B/Body");
  TargetManager& tm = Targets();
  // Copied because DeadEye(false) empties the list, and the markers have to be checked after that.
  std::vector<ls::ObjectRef> markers = tm.crossList;
  tm.DeadEye(true);
  EXPECT_TRUE(Player().deadeye);
  EXPECT_EQ(tm.targets.size(), 2u);
  EXPECT_EQ(tm.crossList.size(), 2u);
  tm.DeadEye(false);
  EXPECT_FALSE(Player().deadeye);
  EXPECT_TRUE(tm.targets.empty());
  EXPECT_TRUE(tm.crossList.empty());
  // Gives the markers a frame to be destroyed before their references are read.
  Frames(1);
  for (auto& m : markers) EXPECT_FALSE(m) << "destroyed";
  EXPECT_TRUE(Find<AimedCheck>("/A")->aimed) << "lock flags stay";
}

}  // namespace
}  // namespace lockshot::test
