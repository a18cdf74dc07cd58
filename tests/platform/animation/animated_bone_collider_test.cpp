// A kinematic bone moved by a clip carries its collider: ray casts find it where the clip put
// it, not where the template placed it.
#include "platform/physics/physics.h"
#include "tests/platform/animation/animation_fixture.h"

namespace ls::test {
namespace {

TEST(AnimatedBone, AKinematicBoneMovedByAClipCarriesItsCollider) {
  RegisterAnimationTestComponents();
  RegisterPhysicsComponents();
  AnimationFolder folder;
  folder.Animator("Slide", R"({"default": "Slide", "states": {"Slide": {"clip": "slide"}},
    "transitions": [],
    "clips": {"slide": {"length": 1, "loop": false, "tracks": [{"bone": "Bone", "property": "position",
      "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [3, 0, 0]}]}]}}})");
  folder.Scene("Bone", R"({"name": "Bone", "objects": [
    {"name": "Figure", "components": [{"type": "AnimationStateMachine", "controller": "animator:Slide"}],
     "children": [{"name": "Bone", "position": [0, 1, 5], "components": [
       {"type": "RigidBody", "isKinematic": true},
       {"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}]}]}]})");
  Engine engine;
  engine.assets.root = folder.Root();
  PhysicsWorld& world = *engine.AddSystem(std::make_unique<PhysicsWorld>(engine));
  std::string error;
  ASSERT_TRUE(engine.LoadSceneNow("Bone", &error)) << error;
  for (int i = 0; i < 12; ++i) engine.Step(kDt);  // past the clip's end

  SceneObject* bone = engine.FindByPath("/Figure/Bone");
  ASSERT_NEAR(bone->Position().x, 3.0f, 1e-4f);
  RaycastHit hit;
  ASSERT_TRUE(world.Raycast({3, 1, 0}, {0, 0, 1}, hit));
  EXPECT_EQ(hit.transform, bone);
  EXPECT_NEAR(hit.distance, 4.75f, 1e-3f);
  EXPECT_FALSE(world.Raycast({0, 1, 0}, {0, 0, 1}, hit)) << "the collider stayed where it started";
}

}  // namespace
}  // namespace ls::test
