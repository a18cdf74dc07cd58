// Bodies at rest stay at rest, in the try-out scenes as shipped: the figure that "Ragdoll Throw"
// throws settles and sleeps soon after it lands, and the Sandbox's dropped ball lies on the
// ground at its radius.
#include <gtest/gtest.h>

#include "app/sandbox_components.h"
#include "platform/physics/physics.h"
#include "tests/support/game_test_engine.h"

namespace lockshot::test {
namespace {

// Notes the scaled time of the first solid contact its object hears about.
class FirstTouch : public ls::Component, public ls::ContactListener {
 public:
  static void Reflect(ls::TypeBuilder<FirstTouch>&) {}
  void OnCollisionEntered(ls::Collider&) override {
    if (at < 0) at = GetEngine().time.time;
  }
  double at = -1;
};

class RestingBodiesTest : public ::testing::TestWithParam<float> {
 protected:
  RestingBodiesTest() {
    RegisterSandboxComponents();
    ls::ComponentRegistry::Global().Register<FirstTouch>("FirstTouch");
  }
  ls::test::GameTestEngine game;
};

TEST_P(RestingBodiesTest, TheThrownFigureSleepsWithinItsLimitsThreeSecondsAfterItLands) {
  ASSERT_TRUE(game.Load("Ragdoll Throw"));
  ls::Engine& engine = game.engine;
  engine.time.timeScale = GetParam();
  ls::SceneObject* figure = engine.FindByPath("/Figure");
  ASSERT_NE(figure, nullptr);
  std::vector<ls::RigidBody*> bodies = figure->FindAllInDescendants<ls::RigidBody>();
  std::vector<ls::Joint*> joints = figure->FindAllInDescendants<ls::Joint>();
  ASSERT_EQ(bodies.size(), 14u);
  auto* touch = engine.FindByPath("/Ground")->Add<FirstTouch>();

  auto landed = [&] { return touch->at >= 0; };
  ASSERT_TRUE(game.StepUntil(landed, static_cast<int>(5 / GetParam() * 60))) << "never landed";
  EXPECT_FALSE(bodies[0]->isKinematic) << "thrown by the scene's launcher";
  float landing = touch->at;
  ASSERT_TRUE(game.StepUntil([&] { return engine.time.time >= landing + 3; }, 100000));
  for (ls::RigidBody* rb : bodies) EXPECT_TRUE(rb->IsSleeping()) << rb->Object().name;
  for (ls::Joint* j : joints) EXPECT_LT(j->LimitExcess(), 3.0f) << j->Object().name;

  // Asleep means still: nothing creeps or folds afterwards.
  std::vector<ls::Vec3> before;
  for (ls::RigidBody* rb : bodies) before.push_back(rb->Object().Position());
  game.Frames(static_cast<int>(5 / GetParam() * 60));
  for (size_t i = 0; i < bodies.size(); ++i)
    EXPECT_LT(glm::length(bodies[i]->Object().Position() - before[i]), 1e-3f)
        << bodies[i]->Object().name;
}

INSTANTIATE_TEST_SUITE_P(, RestingBodiesTest, ::testing::Values(1.0f, 0.4f), [](const auto& info) {
  return "TimeScale" + std::to_string(static_cast<int>(info.param * 100));
});

TEST(SandboxTest, TheDroppedBallRestsOnTheGroundAtItsRadius) {
  RegisterSandboxComponents();
  ls::test::GameTestEngine game;
  ASSERT_TRUE(game.Load("Sandbox"));
  ls::SceneObject* ball = game.engine.FindByPath("/Dropped Ball");
  ASSERT_NE(ball, nullptr);
  float radius = ball->Find<ls::SphereCollider>()->radius * ball->WorldScale().y;
  game.Frames(5 * 60);
  EXPECT_NEAR(ball->Position().y, radius, 0.005f);
  EXPECT_TRUE(ball->Find<ls::RigidBody>()->IsSleeping());
}

}  // namespace
}  // namespace lockshot::test
