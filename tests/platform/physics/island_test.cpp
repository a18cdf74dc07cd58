// Islands solved on worker threads: whatever the number of threads, and whoever solves which
// island, every body ends every step to the bit where Bullet's own batches on the stepping
// thread would leave it, in scenes of many islands that merge and part again and that share a
// moving kinematic body.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/physics/physics_backend.h"

namespace ls {
namespace {

struct SceneCase {
  const char* name;
  int figures;
  float throwSpeed;  // towards the middle, so that figures meet and pile up
  bool onPlatform;   // figures stand on a kinematic platform that slides and turns a little
};

// Chains of capsules held by cone-twist joints (a figure each, an island of its own until it
// touches another) and loose boxes, dropped onto the ground or onto a platform.
class IslandScene {
 public:
  IslandScene(const SceneCase& c, int threads) : case_(c) {
    StepSettings settings;
    settings.solverThreads = threads;
    backend.SetStepSettings(settings);
    ShapeDesc ground;
    ground.size = {60, 1, 60};
    backend.AddCollider(ground, false, kNoId, {{0, -0.5f, 0}, Quat(1, 0, 0, 0)}, 0);
    if (c.onPlatform) {
      BodyDesc kinematic;
      kinematic.isKinematic = true;
      platform_ = backend.AddBody(kinematic, PlatformPose(0));
      ShapeDesc slab;
      slab.size = {12, 0.4f, 12};
      backend.AddCollider(slab, false, platform_, {}, 0);
    }
    for (int f = 0; f < c.figures; ++f) AddFigure(f);
    for (int i = 0; i < 8; ++i) {
      BodyId box =
          backend.AddBody({}, {{-3.0f + static_cast<float>(i), 3.5f, 2}, Quat(1, 0, 0, 0)});
      ShapeDesc shape;
      shape.size = {0.3f, 0.2f, 0.25f};
      backend.AddCollider(shape, false, box, {}, 0);
      bodies_.push_back(box);
    }
  }

  void Step() {
    ++steps_;
    // A tiny turn whose velocity comes out as -0 about one axis, besides the slide.
    if (platform_ != kNoId) backend.SetBodyPose(platform_, PlatformPose(steps_));
    backend.Step(1.0f / 60);
  }

  // Every body's pose and velocities as raw floats.
  std::vector<float> State() const {
    std::vector<float> state;
    for (BodyId b : bodies_) {
      const Pose p = backend.BodyPose(b);
      const Vec3 v = backend.Velocity(b), w = backend.AngularVelocity(b);
      for (float x : {p.position.x, p.position.y, p.position.z, p.rotation.w, p.rotation.x,
                      p.rotation.y, p.rotation.z, v.x, v.y, v.z, w.x, w.y, w.z})
        state.push_back(x);
    }
    if (platform_ != kNoId) {
      const Vec3 w = backend.AngularVelocity(platform_);
      state.insert(state.end(), {w.x, w.y, w.z});
    }
    return state;
  }

  PhysicsBackend backend;

 private:
  Pose PlatformPose(int step) const {
    return {{0.002f * static_cast<float>(step), 0.2f, 0},
            glm::angleAxis(-1e-4f * static_cast<float>(step), Vec3(1, 0, 0))};
  }

  void AddFigure(int f) {
    const float angle = 6.2831853f * static_cast<float>(f) / static_cast<float>(case_.figures);
    const Vec3 at(4 * std::cos(angle), 1.2f + 0.3f * static_cast<float>(f % 3),
                  4 * std::sin(angle));
    const Vec3 toward = -glm::normalize(Vec3(at.x, 0, at.z));
    ShapeDesc limb;
    limb.kind = ShapeKind::Capsule;
    limb.radius = 0.08f;
    limb.height = 0.4f;
    BodyId previous = kNoId;
    for (int b = 0; b < 8; ++b) {
      const Vec3 p = at + Vec3(0, 0.42f * static_cast<float>(b), 0);
      BodyId body = backend.AddBody({}, {p, Quat(1, 0, 0, 0)});
      backend.AddCollider(limb, false, body, {}, 0);
      backend.SetVelocity(body,
                          toward * case_.throwSpeed + Vec3(0, 0.5f * static_cast<float>(b), 0));
      if (previous != kNoId) {
        ConeTwistDesc joint;
        joint.body = body;
        joint.connected = previous;
        joint.anchor = p - Vec3(0, 0.21f, 0);
        joint.twistAxis = {0, 1, 0};
        joint.swingAxis = {1, 0, 0};
        joint.swingLimit1 = 40;
        joint.swingLimit2 = 30;
        joint.lowTwistLimit = -20;
        joint.highTwistLimit = 20;
        EXPECT_NE(backend.AddConeTwist(joint), kNoId);
      }
      bodies_.push_back(body);
      previous = body;
    }
  }

  SceneCase case_;
  BodyId platform_ = kNoId;
  std::vector<BodyId> bodies_;
  int steps_ = 0;
};

class IslandSolveTest : public ::testing::TestWithParam<SceneCase> {};

TEST_P(IslandSolveTest, EveryThreadCountGivesTheBitsOfBulletsOwnBatches) {
  constexpr int kSteps = 150;
  IslandScene reference(GetParam(), -1);
  std::vector<std::vector<float>> expected;
  for (int s = 0; s < kSteps; ++s) {
    reference.Step();
    expected.push_back(reference.State());
  }
  for (int threads : {0, 1, 3, 7}) {
    IslandScene scene(GetParam(), threads);
    for (int s = 0; s < kSteps; ++s) {
      scene.Step();
      const std::vector<float> state = scene.State();
      ASSERT_EQ(state.size(), expected[static_cast<size_t>(s)].size());
      ASSERT_EQ(std::memcmp(state.data(), expected[static_cast<size_t>(s)].data(),
                            state.size() * sizeof(float)),
                0)
          << threads << " threads, step " << s;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, IslandSolveTest,
                         ::testing::Values(SceneCase{"FiguresApart", 8, 0, false},
                                           SceneCase{"FiguresThrownIntoAPile", 8, 4, false},
                                           SceneCase{"FiguresOnATurningPlatform", 6, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ls
