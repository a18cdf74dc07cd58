// The ragdoll switch, the death tumble on "Finish" ground and the R-key toggle.
#include "tests/game/level/level_fixture.h"

namespace lockshot::test {
namespace {

// A body of three bones without gravity (so only the game's pushes move it), one of them
// inactive when the body is created, standing on a platform over "Finish" ground.
constexpr const char* kBody = R"(
  {"name": "Platform", "position": [0, 0, 10], "children": [
    {"name": "Body", "components": [
       {"type": "AnimationStateMachine"},
       {"type": "NPC", "isPerson": true}, {"type": "AimedCheck"},
       {"type": "ActivateRagdoll", "anim": "@/Platform/Body#AnimationStateMachine"},
       {"type": "EnemyDeathTumble"}],
     "children": [
       {"name": "Hips", "position": [0, 1, 0], "components": [
          {"type": "RigidBody", "useGravity": false, "isKinematic": false},
          {"type": "BoxCollider", "size": [0.4, 0.2, 0.2]}, {"type": "HipGroundCheck"}],
        "children": [
          {"name": "Spine", "position": [0, 0.3, 0], "components": [
             {"type": "RigidBody", "useGravity": false, "isKinematic": false},
             {"type": "BoxCollider", "size": [0.3, 0.3, 0.2]}]},
          {"name": "Spare", "active": false, "components": [
             {"type": "RigidBody", "useGravity": false, "isKinematic": false},
             {"type": "BoxCollider"}]}]}]}]},
  {"name": "Ground", "tag": "Finish", "position": [0, -0.5, 10], "components": [
     {"type": "BoxCollider", "size": [40, 1, 40]}]},
  {"name": "Rug", "position": [0, -0.5, 50], "components": [
     {"type": "BoxCollider", "size": [40, 1, 10]}]})";

// Start loads kBody and runs one frame, enough for the components to collect their bones and
// settle into the animated state. Tests that need another scene call LoadLevel themselves instead.
class RagdollTest : public LevelTest {
 protected:
  void Start() {
    ASSERT_TRUE(LoadLevel("", kBody));
    Frames(1);
  }
  // Looks the body up again on each call, so it works only while the body hangs under the
  // platform. Once a dead body has been detached, its path is /Body and the lookup has to use
  // that.
  ActivateRagdoll& Ragdoll() { return *Find<ActivateRagdoll>("/Platform/Body"); }
  ls::RigidBody& Bone(const std::string& path) { return *Find<ls::RigidBody>(path); }
};

TEST_F(RagdollTest, CollectsActiveBonesInHierarchyOrderAndStartsAnimated) {
  Start();
  ActivateRagdoll& r = Ragdoll();
  // Two of the three bones: Spare was inactive when the body was created, so it is in neither
  // list.
  ASSERT_EQ(r.rigidbodies.size(), 2u);
  EXPECT_EQ(r.rigidbodies[0].Get(), &Bone("/Platform/Body/Hips"));
  EXPECT_EQ(r.rigidbodies[1].Get(), &Bone("/Platform/Body/Hips/Spine"));
  EXPECT_EQ(r.colliders.size(), 2u);
  // The scene gives both bones isKinematic false, so true here shows that the component itself
  // switched them.
  EXPECT_TRUE(r.rigidbodies[0]->isKinematic);
  EXPECT_TRUE(r.rigidbodies[1]->isKinematic);
  EXPECT_TRUE(r.anim->Enabled());
}

TEST_F(RagdollTest, SwitchesNeverTouchABoneThatWasInactiveAtCreation) {
  Start();
  ls::SceneObject* spare = engine().FindByPath("/Platform/Body/Hips/Spare");
  spare->SetActive(true);
  ls::RigidBody* spareBody = spare->Find<ls::RigidBody>();
  // Before each switch the spare bone gets the opposite of what that switch writes to the listed
  // bones, so a stray write would show. EnableRagdoll writes false, hence true here;
  // DisableRagdoll writes true, hence false below.
  spareBody->SetKinematic(true);
  Ragdoll().EnableRagdoll();
  EXPECT_FALSE(Ragdoll().anim->Enabled());
  EXPECT_FALSE(Bone("/Platform/Body/Hips").isKinematic);
  EXPECT_TRUE(spareBody->isKinematic);
  spareBody->SetKinematic(false);
  Ragdoll().DisableRagdoll();
  EXPECT_TRUE(Bone("/Platform/Body/Hips").isKinematic);
  EXPECT_FALSE(spareBody->isKinematic);
  Ragdoll().SetCollidersEnabled(false);
  EXPECT_FALSE(Find<ls::BoxCollider>("/Platform/Body/Hips")->Enabled());
  EXPECT_TRUE(spare->Find<ls::BoxCollider>()->Enabled());
}

TEST_F(RagdollTest, ThrowForceIsDrawnFromMinIncludedToMaxExcluded) {
  Template("Doll", R"({"name": "Doll", "components": [{"type": "ActivateRagdoll"}]})");
  ASSERT_TRUE(LoadLevel(""));
  std::vector<ActivateRagdoll*> dolls;
  // With a uniform draw over the 50 values 50 to 99, one given end is missed by all 400 dolls with
  // a chance of 0.98^400, about 0.03 %.
  for (int i = 0; i < 400; ++i) dolls.push_back(engine().Copy({"Doll"})->Find<ActivateRagdoll>());
  ActivateRagdoll* narrow = engine().Copy({"Doll"})->Find<ActivateRagdoll>();
  // Set after the copy but before its first frame, and still obeyed: the force is drawn in that
  // frame, not while copying. From 7 up to but excluding 8, only 7 can come out.
  narrow->ragdollThrowforceMin = 7;
  narrow->ragdollThrowforceMax = 8;
  Frames(1);
  int lowest = 1000, highest = 0;
  for (ActivateRagdoll* d : dolls) {
    lowest = std::min(lowest, d->ragdollThrowforce);
    highest = std::max(highest, d->ragdollThrowforce);
  }
  EXPECT_EQ(lowest, 50);
  EXPECT_EQ(highest, 99);
  EXPECT_EQ(narrow->ragdollThrowforce, 7);
}

TEST_F(RagdollTest, DeadEnemyIsDetachedButPushedOnlyAfterItsHipTouchesFinishGround) {
  Start();
  ls::SceneObject& body = *engine().FindByPath("/Platform/Body");
  Frames(5);
  EXPECT_EQ(body.Parent(), engine().FindByPath("/Platform")) << "alive: stays on its platform";

  // Makes the bones non-kinematic, so that a push could move them. It has to come before the
  // frames below, which change the body's path.
  Ragdoll().EnableRagdoll();
  Find<NPC>("/Platform/Body")->dead = true;
  // Turned round: the push still goes along world -x.
  body.SetEuler(ls::Vec3(0, 135, 0));
  Frames(10);
  ASSERT_NE(engine().FindByPath("/Body"), nullptr) << "detached, keeping its place";
  // The platform stands at z 10 and the body at local 0, so a detach that kept the local position
  // would give 0 here.
  EXPECT_NEAR(body.Position().z, 10, 1e-4);
  EXPECT_FALSE(Find<EnemyDeathTumble>("/Body")->grounded);
  EXPECT_NEAR(Bone("/Body/Hips/Spine").Velocity().x, 0, 1e-4);

  // The hip drops onto a rug that is not "Finish" ground: still no push.
  ls::RigidBody& hip = Bone("/Body/Hips");
  // The hip's box is 0.2 high, so its underside starts at 0.1 over the rug's top at 0 and meets it
  // within a few frames at speed 3. The rug spans z 45 to 55 and the "Finish" ground ends at z 30,
  // so the hip can touch only the rug.
  hip.Object().SetPosition(ls::Vec3(0, 0.2f, 50));
  hip.SetVelocity(ls::Vec3(0, -3, 0));
  Frames(30);
  EXPECT_FALSE(Find<EnemyDeathTumble>("/Body")->grounded);

  hip.Object().SetPosition(ls::Vec3(0, 0.2f, 10));
  hip.SetVelocity(ls::Vec3(0, -3, 0));
  ASSERT_TRUE(StepUntil([&] { return Find<EnemyDeathTumble>("/Body")->grounded; }, 60));
  // Lift the hip off the ground: grounded stays, and the second bone is pushed along -x.
  hip.Object().SetPosition(ls::Vec3(0, 5, 10));
  Frames(30);
  EXPECT_TRUE(Find<EnemyDeathTumble>("/Body")->grounded);
  ls::Vec3 v = Bone("/Body/Hips/Spine").Velocity();
  EXPECT_LT(v.x, -1);
  // Tells world from local axes: with the body turned by 135 degrees, a push along its own x would
  // give z about the same size as x, so more than 1.
  EXPECT_NEAR(v.z, 0, 0.5f);
}

TEST_F(RagdollTest, RKeyTogglesTheBodyBetweenPhysicsAndAnimation) {
  ASSERT_TRUE(LoadLevel("", R"({"name": "Toy", "components": [
      {"type": "AnimationStateMachine"}, {"type": "RagdollToggle"}],
    "children": [{"name": "Bone", "position": [0, 1, 5], "components": [
      {"type": "RigidBody", "useGravity": false}, {"type": "BoxCollider"}]}]})"));
  Frames(1);
  auto* toggle = Find<RagdollToggle>("/Toy");
  ls::RigidBody& bone = *Find<ls::RigidBody>("/Toy/Bone");
  EXPECT_EQ(toggle->rs.size(), 2u);
  EXPECT_TRUE(bone.isKinematic);
  EXPECT_FALSE(bone.detectCollisions);
  // The key is pressed from the hook so that it falls inside the frame being run. The hook is
  // cleared afterwards, or each later frame would press R again.
  auto pressR = [&] {
    engine().beforeFrame = [&] { engine().input.PressKey(ls::Key::R); };
    Frames(1);
    engine().beforeFrame = nullptr;
  };
  pressR();
  EXPECT_TRUE(toggle->ragDollActivated);
  EXPECT_FALSE(bone.isKinematic);
  EXPECT_TRUE(bone.detectCollisions);
  EXPECT_FLOAT_EQ(bone.drag, 1);
  EXPECT_FALSE(Find<ls::AnimationStateMachine>("/Toy")->Enabled());
  Frames(5);
  // The bone has no gravity and starts at rest, so upward speed can only come from the throw.
  EXPECT_GT(bone.Velocity().y, 0) << "thrown upwards, more or less";
  pressR();
  EXPECT_FALSE(toggle->ragDollActivated);
  EXPECT_TRUE(bone.isKinematic);
  EXPECT_TRUE(Find<ls::AnimationStateMachine>("/Toy")->Enabled());
}

}  // namespace
}  // namespace lockshot::test
