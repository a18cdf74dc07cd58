// The 14-body figure of assets/templates/RagdollFigure.json, animated (kinematic) until it is
// switched over to physics and thrown, the way a killed enemy is.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/camera.h"
#include "tests/platform/physics/physics_scene.h"

namespace ls::test {
namespace {

// The figure standing on the ground, animated.
struct FigureScene {
  void Load() {
    RegisterCoreComponents();
    const char* assets = std::getenv("LOCKSHOT_ASSETS");
    s.engine.assets.root = assets ? assets : "assets";
    SceneObject* ground = s.Object("Ground", {0, -0.5f, 0});
    ground->tag = "Finish";
    s.Box(ground, {40, 1, 40});
    figure = s.engine.Copy(TemplateRef{"RagdollFigure"}, {0, 0.3f, 0}, Quat(1, 0, 0, 0));
    ASSERT_NE(figure, nullptr);
    figure->name = "Figure";
    bodies = figure->FindAllInDescendants<RigidBody>();
    joints = figure->FindAllInDescendants<Joint>();
  }

  // What a killer does: every body to physics, then one push on one of them.
  void Throw(Vec3 impulse, int which) {
    for (RigidBody* rb : bodies) rb->isKinematic = false;
    bodies[static_cast<size_t>(which)]->AddForce(impulse, ForceMode::Impulse);
  }

  PhysicsScene s;
  SceneObject* figure = nullptr;
  std::vector<RigidBody*> bodies;
  std::vector<Joint*> joints;
};

class RagdollTest : public ::testing::TestWithParam<float>, public FigureScene {
 protected:
  void SetUp() override { Load(); }
};

TEST_P(RagdollTest, AThrownFigureComesToRestOnTheGroundWithEveryJointWithinItsLimits) {
  ASSERT_EQ(bodies.size(), 14u);
  ASSERT_EQ(joints.size(), 13u);
  float scale = GetParam();
  s.engine.time.timeScale = scale;
  for (int i = 0; i < 10; ++i) s.engine.Step(1.0f / 60);  // animated: nothing falls
  EXPECT_NEAR(s.engine.FindByPath("/Figure/Hips")->Position().y, 1.28f, 1e-4f);

  Throw(glm::normalize(Vec3(0.3f, 0.5f, 1)) * 90.0f, 2);
  float worstExcess = 0, lowest = 1e9f;
  const int frames = static_cast<int>(8.0f / scale * 60);  // eight scaled seconds
  for (int f = 0; f < frames; ++f) {
    s.engine.Step(1.0f / 60);
    for (Joint* j : joints) worstExcess = std::max(worstExcess, j->LimitExcess());
    for (RigidBody* rb : bodies) lowest = std::min(lowest, rb->WorldCenterOfMass().y);
  }
  // Cone-twist limits are soft: on the throw and the landing they give a little; a joint that
  // came apart would be far beyond this.
  EXPECT_LT(worstExcess, 35.0f);
  EXPECT_GT(lowest, 0.0f) << "a body went through the floor";
  for (RigidBody* rb : bodies) {
    EXPECT_LT(glm::length(rb->Velocity()), 0.05f) << rb->Object().name;
    EXPECT_LT(glm::length(rb->AngularVelocity()), 0.2f) << rb->Object().name;
    EXPECT_GT(rb->WorldCenterOfMass().y, 0.03f) << rb->Object().name << " rests in the floor";
  }
  for (Joint* j : joints) EXPECT_LT(j->LimitExcess(), 3.0f) << j->Object().name << " at rest";
  // It was thrown along +z and landed there.
  EXPECT_GT(s.engine.FindByPath("/Figure/Hips")->Position().z, 0.3f);
}

TEST_P(RagdollTest, TheSameThrowLandsTheSameWayEveryRun) {
  s.engine.time.timeScale = GetParam();
  Throw({0, 20, 60}, 5);
  for (int f = 0; f < 120; ++f) s.engine.Step(1.0f / 60);
  FigureScene again;
  again.Load();
  again.s.engine.time.timeScale = GetParam();
  again.Throw({0, 20, 60}, 5);
  for (int f = 0; f < 120; ++f) again.s.engine.Step(1.0f / 60);
  for (size_t i = 0; i < bodies.size(); ++i)
    EXPECT_EQ(bodies[i]->Object().Position(), again.bodies[i]->Object().Position());
}

INSTANTIATE_TEST_SUITE_P(, RagdollTest, ::testing::Values(0.4f, 0.65f, 1.0f), [](const auto& info) {
  return "TimeScale" + std::to_string(static_cast<int>(info.param * 100));
});

}  // namespace
}  // namespace ls::test
