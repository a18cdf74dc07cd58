// The kill cam's bullet: its flight under slow motion, what its trigger does to the targets it
// enters, and its camera going off a few real seconds after the first contact.
#include "game/targets/bullet_move.h"
#include "platform/haptics/haptics_system.h"
#include "tests/game/level/level_fixture.h"

namespace lockshot::test {
namespace {

// A bullet at the origin flying along +z to Goal, a camera beside it, and whatever `objects`
// put in its way.
std::string BulletScene(const std::string& objects, const std::string& camera = "[0, 1.6, -1]",
                        float speed = 30, float goalZ = 12) {
  // `camera` goes in as raw JSON text, so it must be a complete array. The comma before `objects`
  // is added here and left out when `objects` is empty, so callers pass their objects without a
  // leading comma. The `@/` references name the root objects Goal and Bullet; renaming either
  // breaks the links.
  return R"([
    {"name": "Main Camera", "tag": "MainCamera", "position": )" +
         camera + R"(, "components": [{"type": "Camera"}]},
    {"name": "Goal", "position": [0, 1.6, )" +
         std::to_string(goalZ) + R"(]},
    {"name": "Bullet", "position": [0, 1.6, 0], "components": [
       {"type": "RigidBody", "isKinematic": true, "useGravity": false},
       {"type": "CapsuleCollider", "isTrigger": true, "radius": 0.1, "height": 0.4, "direction": 2},
       {"type": "BulletMove", "bulletCamSpeed": )" +
         std::to_string(speed) + R"(, "shotMesh": "@/Bullet/Mesh", "shotCam": "@/Bullet/Cam",
        "lastBulletTarget": "@/Goal", "ImpactFX": "template:Spark", "ImpactBloodFX": "template:Blood"}],
     "children": [{"name": "Mesh"}, {"name": "Cam", "components": [{"type": "Camera"}]}]})" +
         (objects.empty() ? "" : ", " + objects) + "]";
}

// A person whose locked bone is a kinematic body of its ragdoll, without gravity.
std::string Person(const std::string& name, float z, const std::string& npc = "") {
  // `npc` lands right behind the `anim` entry, so a non-empty value has to begin with its own
  // comma, as `, "isAnimatedDeath": true` does. `name` is also used in the `@/` references, which
  // start at the scene root, so the person must stand there and not below another object.
  return R"({"name": ")" + name + R"(", "position": [0, 1.6, )" + std::to_string(z) +
         R"(], "components": [
      {"type": "AnimationStateMachine"},
      {"type": "NPC", "isPerson": true, "anim": "@/)" +
         name + R"(#AnimationStateMachine")" + npc + R"(},
      {"type": "ActivateRagdoll", "anim": "@/)" +
         name + R"(#AnimationStateMachine"}],
    "children": [{"name": "Chest", "tag": "targets", "components": [
      {"type": "RigidBody", "isKinematic": true, "useGravity": false},
      {"type": "BoxCollider", "size": [0.5, 0.8, 0.3]}]}]})";
}

class BulletMoveTest : public LevelTest {
 protected:
  // The bullet refers to both effects by `template:` name, so they are set up before a test can
  // load the scene.
  BulletMoveTest() {
    Template("Spark", R"({"name": "Spark"})");
    Template("Blood", R"({"name": "Blood"})");
  }
  void Start(const std::string& scene) {
    Scene("Flight", scene);
    ASSERT_TRUE(game->Load("Flight"));
  }
  BulletMove& Bullet() { return *Find<BulletMove>("/Bullet"); }
  ls::SceneObject& Object(const std::string& path) { return *engine().FindByPath(path); }
  int Copies(const std::string& name) {
    int n = 0;
    // Looks at root objects alone; a matching name adds 1 because the comparison is a bool. An
    // effect parented under another object would not be counted.
    for (ls::SceneObject* root : engine().SceneRoots()) n += root->name == name + "(Clone)";
    return n;
  }
  size_t HeavyPulses() {
    size_t n = 0;
    for (auto kind : engine().Require<ls::HapticsSystem>().haptics.Pulses())
      n += kind == ls::HapticKind::Heavy;
    return n;
  }
};

TEST_F(BulletMoveTest, SpeedFollowsTheSquareOfTheTimeScaleAndStopsAtTheAimPoint) {
  // Speed 100 at a time scale of 0.2 gives 100 x 0.2 x 0.2 = 4 units per real second, so z is 4
  // after one second. A single factor of 0.2 would give 20.
  Start(BulletScene("", "[0, 1.6, -1]", /*speed=*/100, /*goalZ=*/100));
  Bullet().lastBulletTargetOffset = ls::Vec3(0, 0, 1);
  engine().time.timeScale = 0.2f;
  RealSeconds(1);
  EXPECT_NEAR(Object("/Bullet").Position().z, 4, 1e-3);
  EXPECT_GT(glm::dot(Object("/Bullet").Forward(), ls::Vec3(0, 0, 1)), 0.9999f);

  engine().time.timeScale = 1;
  // From z 4 to 101 is 97 units, while two seconds at full speed would cover 200. The exact
  // comparison below therefore shows that the bullet is put on the aim point and does not
  // overshoot it.
  RealSeconds(2);
  EXPECT_EQ(Object("/Bullet").Position(), ls::Vec3(0, 1.6f, 101)) << "goal plus offset";
}

TEST_F(BulletMoveTest, PassesBottlesTrapsAndUntaggedCollidersAndStopsAtAPerson) {
  // Decoy is a person with a collider but lacks the `targets` tag, so its survival shows that the
  // tag counts. The objects stand at z 2, 4, 6 and 9, which fixes the order of contact.
  Start(BulletScene(R"(
    {"name": "Decoy", "position": [0, 1.6, 2], "components": [
       {"type": "NPC", "isPerson": true}, {"type": "BoxCollider"}]},
    {"name": "Bottle", "tag": "targets", "position": [0, 1.6, 4], "components": [
       {"type": "NPC", "isBottle": true}, {"type": "BoxCollider", "size": [0.2, 0.3, 0.2]}]},
    {"name": "Trap", "tag": "targets", "position": [0, 1.6, 6], "components": [
       {"type": "NPC", "isTrap": true}, {"type": "BoxCollider", "size": [0.2, 0.2, 0.2]}]}, )" +
                    Person("Enemy", 9)));
  ASSERT_TRUE(StepUntil([&] { return Find<NPC>("/Bottle")->dead; }, 600));
  EXPECT_FALSE(Find<NPC>("/Decoy")->dead);
  EXPECT_FALSE(Object("/Bullet/Mesh").ActiveSelf());
  EXPECT_TRUE(Object("/Bullet/Cam").ActiveSelf());
  // A bottle starts the effects and the camera but must not end the flight: with `hit` set or the
  // collider off, the bullet could not go on to the trap and the person.
  EXPECT_FALSE(Bullet().hit);
  EXPECT_TRUE(Find<ls::CapsuleCollider>("/Bullet")->Enabled());
  EXPECT_EQ(Copies("Spark"), 1);
  EXPECT_EQ(Copies("Blood"), 1);

  ASSERT_TRUE(StepUntil([&] { return Find<NPC>("/Enemy")->dead; }, 600));
  EXPECT_TRUE(Find<NPC>("/Trap")->dead);
  EXPECT_EQ(Copies("Spark"), 3);
  EXPECT_EQ(HeavyPulses(), 3u);
  EXPECT_TRUE(Bullet().hit);
  EXPECT_FALSE(Find<ls::CapsuleCollider>("/Bullet")->Enabled());
  ls::RigidBody& chest = *Find<ls::RigidBody>("/Enemy/Chest");
  EXPECT_FALSE(chest.isKinematic);
  EXPECT_FALSE(Find<ls::AnimationStateMachine>("/Enemy")->Enabled());
  // Camera to person plus 30 up, by the body's drawn force, as one change of momentum.
  ls::Vec3 push = chest.Object().Position() - ls::Vec3(0, 1.6f, -1) + ls::Vec3(0, 30, 0);
  // With the chest at z 9 and the camera at z -1, `push` is (0, 30, 10), about (0, 0.95, 0.32)
  // once normalised. The strength is read back from the ragdoll, and the check allows an error of
  // 5% of it.
  float force = static_cast<float>(Find<ActivateRagdoll>("/Enemy")->ragdollThrowforce);
  EXPECT_NEAR(glm::length(chest.Velocity() - glm::normalize(push) * force), 0, 0.05f * force);

  ls::Vec3 stopped = Object("/Bullet").Position();
  Frames(30);
  EXPECT_EQ(Object("/Bullet").Position(), stopped);
}

TEST_F(BulletMoveTest, PersonWithAnAnimatedDeathOnlyGetsDie) {
  Start(BulletScene(Person("Enemy", 5, R"(, "isAnimatedDeath": true)")));
  ASSERT_TRUE(StepUntil([&] { return Find<NPC>("/Enemy")->dead; }, 600));
  EXPECT_TRUE(Bullet().hit);
  // Comparing the whole list also catches a second trigger or a repeated `die`.
  EXPECT_EQ(Find<ls::AnimationStateMachine>("/Enemy")->ReceivedTriggers(),
            (std::vector<std::string>{"die"}));
  EXPECT_TRUE(Find<ls::RigidBody>("/Enemy/Chest")->isKinematic);
  EXPECT_TRUE(Find<ls::AnimationStateMachine>("/Enemy")->Enabled());
}

TEST_F(BulletMoveTest, CameraGoesOffFiveRealSecondsAfterTheFirstContact) {
  Start(BulletScene(R"({"name": "Bottle", "tag": "targets", "position": [0, 1.6, 0.2],
      "components": [{"type": "NPC", "isBottle": true}, {"type": "BoxCollider"}]})"));
  // At half speed the two clocks differ: the 5.1 real seconds waited below are about 2.55 of game
  // time, so a delay counted in game time would leave the camera on.
  engine().time.timeScale = 0.5f;
  ASSERT_TRUE(StepUntil([&] { return Find<NPC>("/Bottle")->dead; }, 60));
  RealSeconds(4.9);
  EXPECT_TRUE(Object("/Bullet/Cam").ActiveSelf());
  RealSeconds(0.2);
  EXPECT_FALSE(Object("/Bullet/Cam").ActiveSelf());
}

TEST_F(BulletMoveTest, PushWithoutLengthThrowsNothing) {
  // The camera stands 30 above the person: camera to person plus 30 up is nothing.
  Start(BulletScene(Person("Enemy", 5), "[0, 31.6, 5]"));
  ASSERT_TRUE(StepUntil([&] { return Find<NPC>("/Enemy")->dead; }, 600));
  ls::RigidBody& chest = *Find<ls::RigidBody>("/Enemy/Chest");
  EXPECT_FALSE(chest.isKinematic);
  Frames(5);
  // Normalising a zero vector would give NaN, which equals nothing, so this comparison also fails
  // if such a value reaches the body.
  EXPECT_EQ(chest.Velocity(), ls::Vec3(0));
}

}  // namespace
}  // namespace lockshot::test
