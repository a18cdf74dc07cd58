// The backend on its own: joint limits as the joints measure them, ids that outlive what they
// named, and animated bodies that sway in place among triggers and rays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/physics/physics_backend.h"

namespace ls {
namespace {

// Two kinematic bodies held by one joint; the child is turned by hand and the excess read.
class JointLimitTest : public ::testing::Test {
 protected:
  BodyId Kinematic(Vec3 p) {
    BodyDesc d;
    d.isKinematic = true;
    BodyId b = backend.AddBody(d, {p, Quat(1, 0, 0, 0)});
    ShapeDesc box;
    box.size = Vec3(0.2f);
    backend.AddCollider(box, false, b, {}, 0);
    return b;
  }
  void Turn(BodyId b, float degrees, Vec3 axis) {
    backend.SetBodyPose(b, {backend.BodyPose(b).position,
                            glm::angleAxis(glm::radians(degrees), glm::normalize(axis))});
  }
  PhysicsBackend backend;
};

TEST_F(JointLimitTest, TwistLimitsAreAsymmetricAndSwingLimitsFormAnEllipse) {
  BodyId parent = Kinematic({0, 0, 0});
  BodyId child = Kinematic({1, 0, 0});
  ConeTwistDesc d;
  d.body = child;
  d.connected = parent;
  d.anchor = {1, 0, 0};
  d.twistAxis = {1, 0, 0};
  d.swingAxis = {0, 1, 0};
  d.lowTwistLimit = -10;
  d.highTwistLimit = 30;
  d.swingLimit1 = 40;
  d.swingLimit2 = 20;
  JointId j = backend.AddConeTwist(d);
  struct Case {
    float degrees;
    Vec3 axis;
    float excess;
  };
  for (Case c : {Case{0, {1, 0, 0}, 0}, Case{25, {1, 0, 0}, 0}, Case{45, {1, 0, 0}, 15},
                 Case{-5, {1, 0, 0}, 0}, Case{-25, {1, 0, 0}, 15}, Case{35, {0, 1, 0}, 0},
                 Case{50, {0, 1, 0}, 10}, Case{15, {0, 0, 1}, 0}, Case{30, {0, 0, 1}, 10}}) {
    Turn(child, c.degrees, c.axis);
    EXPECT_NEAR(backend.JointLimitExcess(j), c.excess, 0.5f)
        << c.degrees << " degrees about " << c.axis.x << "," << c.axis.y << "," << c.axis.z;
  }
}

TEST_F(JointLimitTest, HingeMeasuresItsAngleAboutItsAxis) {
  BodyId parent = Kinematic({0, 0, 0});
  BodyId child = Kinematic({0, -1, 0});
  HingeDesc d;
  d.body = child;
  d.connected = parent;
  d.anchor = {0, -1, 0};
  d.axis = {1, 0, 0};
  d.useLimits = true;
  d.minAngle = 0;
  d.maxAngle = 90;
  JointId j = backend.AddHinge(d);
  Turn(child, 45, {1, 0, 0});
  float inside = backend.JointLimitExcess(j);
  Turn(child, -45, {1, 0, 0});
  float outside = backend.JointLimitExcess(j);
  // Which way is positive is the hinge's own convention; one of the two lies within.
  EXPECT_NEAR(std::min(inside, outside), 0, 0.5f);
  EXPECT_NEAR(std::max(inside, outside), 45, 0.5f);
}

TEST(BackendTest, RemovingABodyTakesItsCollidersAndJointsAlong) {
  PhysicsBackend backend;
  BodyDesc d;
  BodyId a = backend.AddBody(d, {});
  BodyId b = backend.AddBody(d, {{1, 0, 0}, Quat(1, 0, 0, 0)});
  ShapeDesc sphere;
  sphere.kind = ShapeKind::Sphere;
  backend.AddCollider(sphere, false, a, {}, 0);
  backend.AddCollider(sphere, true, a, {}, 0);
  ConeTwistDesc j;
  j.body = b;
  j.connected = a;
  JointId joint = backend.AddConeTwist(j);
  backend.RemoveBody(a);
  EXPECT_EQ(backend.BodyCount(), 1);
  EXPECT_EQ(backend.ColliderCount(), 0);
  EXPECT_FALSE(backend.JointExists(joint));
  backend.Step(0.02f);
}

// A box set down on a slope: friction (0.25 where two of Bullet's default 0.5 meet, about 14
// degrees) holds it on a gentler slope and lets it slide down a steeper one; a box on flat ground
// neither sinks nor is pulled into it. Each is the solver clamping a contact's impulses, its normal
// from below and its friction on both sides.
TEST(BackendTest, FrictionHoldsABoxOnAGentleSlopeAndLetsItSlideDownASteepOne) {
  struct Case {
    float slopeDegrees;
    bool slides;
  };
  for (Case c : {Case{0, false}, Case{10, false}, Case{30, true}}) {
    SCOPED_TRACE(c.slopeDegrees);
    PhysicsBackend backend;
    const Quat tilt = glm::angleAxis(glm::radians(c.slopeDegrees), Vec3(0, 0, 1));
    ShapeDesc ground;
    ground.size = {20, 1, 20};
    backend.AddCollider(ground, false, kNoId, {tilt * Vec3(0, -0.5f, 0), tilt}, 0);
    BodyDesc d;
    d.mass = 2;
    d.angularDrag = 0;
    BodyId box = backend.AddBody(d, {tilt * Vec3(0, 0.25f, 0), tilt});
    ShapeDesc cube;
    cube.size = Vec3(0.5f);
    backend.AddCollider(cube, false, box, {}, 0);
    for (int i = 0; i < 100; ++i) backend.Step(0.02f);
    const Vec3 start = tilt * Vec3(0, 0.25f, 0);
    const Vec3 moved = backend.BodyPose(box).position - start;
    const float downhill = -glm::dot(moved, tilt * Vec3(1, 0, 0));
    const float intoGround = -glm::dot(moved, tilt * Vec3(0, 1, 0));
    if (c.slides)
      EXPECT_GT(downhill, 1.0f);
    else
      EXPECT_LT(std::abs(downhill), 0.02f);
    EXPECT_LT(std::abs(intoGround), 0.02f);
  }
}

// An id kept past its body's removal names nothing, even once its slot holds a new body: every
// use is refused with one log line and leaves the newcomer alone. No death test: the release
// build must refuse it the same way.
TEST(BackendTest, AStaleIdIsRefusedOnceAndNeverReachesTheBodyNowInItsSlot) {
  Log::SetEcho(false);
  Log::Clear();
  PhysicsBackend backend;
  BodyDesc d;
  d.useGravity = false;
  ShapeDesc box;
  BodyId gone = backend.AddBody(d, {});
  ColliderId goneCollider = backend.AddCollider(box, false, gone, {}, 0);
  backend.RemoveBody(gone);
  BodyId fresh = backend.AddBody(d, {{5, 0, 0}, Quat(1, 0, 0, 0)});
  ColliderId freshCollider = backend.AddCollider(box, false, fresh, {}, 0);
  BodyId other = backend.AddBody(d, {{0, 5, 0}, Quat(1, 0, 0, 0)});
  ConeTwistDesc j;
  j.body = other;
  j.connected = fresh;
  JointId joint = backend.AddConeTwist(j);
  ASSERT_NE(fresh, gone);
  ASSERT_NE(freshCollider, goneCollider);

  backend.SetVelocity(gone, {0, 0, 9});
  backend.AddForce(gone, {0, 0, 90}, ForceMode::Impulse);
  backend.SetBodyPose(gone, {{0, -50, 0}, Quat(1, 0, 0, 0)});
  backend.SetBodyLayer(gone, 7);
  backend.RemoveCollider(goneCollider);
  backend.RemoveBody(gone);
  EXPECT_EQ(backend.AddCollider(box, false, gone, {}, 0), kNoId);
  ConeTwistDesc onGone;
  onGone.body = gone;
  EXPECT_EQ(backend.AddConeTwist(onGone), kNoId);
  EXPECT_EQ(backend.Velocity(gone), Vec3(0));
  EXPECT_FALSE(backend.IsSleeping(gone));
  EXPECT_EQ(backend.ColliderBody(goneCollider), kNoId);
  backend.Step(0.02f);

  EXPECT_EQ(backend.BodyCount(), 2);
  EXPECT_EQ(backend.ColliderCount(), 1);
  EXPECT_TRUE(backend.JointExists(joint));
  EXPECT_EQ(backend.ColliderBody(freshCollider), fresh);
  EXPECT_EQ(backend.Velocity(fresh), Vec3(0));
  EXPECT_NEAR(backend.BodyPose(fresh).position.x, 5, 1e-4f);
  std::vector<LogLine> lines = Log::Lines();
  ASSERT_EQ(lines.size(), 2u) << "one line per stale id, however often it is used";
  EXPECT_EQ(lines[0].text,
            "physics: SetVelocity on a removed body (slot 1, generation 1); ignored");
  EXPECT_EQ(lines[1].text,
            "physics: RemoveCollider on a removed collider (slot 1, generation 1); ignored");

  // A joint's id goes stale with its body too.
  backend.RemoveBody(fresh);
  EXPECT_FALSE(backend.JointExists(joint));
  EXPECT_EQ(backend.JointLimitExcess(joint), 0);
  backend.RemoveJoint(joint);
  backend.Step(0.02f);
  Log::Clear();
  Log::SetEcho(true);
}

// A kinematic bone that swayed a centimetre for a while, as an idle animation moves it, and then
// moves by `move` along x, next to a static trigger whose near face lies `gap` beyond the bone's
// box. Whether the move reaches the trigger, the step sees the contact begin and end exactly as
// the shapes do, and a ray between steps finds the bone where it was put.
struct SwayCase {
  const char* name;
  float gap;
  float move;
  bool touches;
};

class SwayTest : public ::testing::TestWithParam<SwayCase> {};

TEST_P(SwayTest, AMoveAfterSwayingMeetsTriggersAndRaysWhereTheShapesAre) {
  const SwayCase& c = GetParam();
  PhysicsBackend backend;
  BodyDesc kinematic;
  kinematic.isKinematic = true;
  BodyId bone = backend.AddBody(kinematic, {});
  ShapeDesc box;
  box.size = Vec3(0.2f);
  ColliderId boneCollider = backend.AddCollider(box, false, bone, {}, 0);
  ShapeDesc zone;
  zone.size = Vec3(0.4f);
  ColliderId trigger =
      backend.AddCollider(zone, true, kNoId, {{0.1f + c.gap + 0.2f, 0, 0}, Quat(1, 0, 0, 0)}, 0);
  auto place = [&](float x) {
    backend.SetBodyPose(bone, {{x, 0, 0}, Quat(1, 0, 0, 0)});
    backend.Step(0.02f);
    const std::vector<ContactPair>& all = backend.Contacts();
    return std::any_of(all.begin(), all.end(), [&](const ContactPair& p) {
      return p.a == std::min(boneCollider, trigger) && p.b == std::max(boneCollider, trigger);
    });
  };
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(place(0.01f * static_cast<float>(i % 2))) << i;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(place(0)) << "resting " << i;

  // A ray along z beyond the far face the bone had at rest, where only the moved bone stands.
  auto rayHitsBone = [&] {
    BackendRayHit hit;
    auto onlyBone = [&](ColliderId id) { return id == boneCollider; };
    return backend.Raycast({c.move + 0.08f, 0, -3}, {0, 0, 1}, 10, onlyBone, hit);
  };
  backend.SetBodyPose(bone, {{c.move, 0, 0}, Quat(1, 0, 0, 0)});
  EXPECT_TRUE(rayHitsBone()) << "before the step";
  EXPECT_EQ(place(c.move), c.touches);
  EXPECT_TRUE(rayHitsBone()) << "after the step";
  EXPECT_EQ(place(c.move), c.touches) << "staying";
  EXPECT_FALSE(place(0)) << "back";
  EXPECT_FALSE(rayHitsBone()) << "back";
}

INSTANTIATE_TEST_SUITE_P(, SwayTest,
                         ::testing::Values(SwayCase{"CloseTriggerReached", 0.03f, 0.05f, true},
                                           SwayCase{"CloseTriggerMissed", 0.06f, 0.04f, false},
                                           SwayCase{"FarTriggerReached", 0.5f, 0.6f, true},
                                           SwayCase{"FarTriggerMissed", 0.5f, 0.4f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A kinematic body's velocity is its move over the last step, however late it is read: after
// the step, after it was placed again for the next one, or only steps later.
TEST(KinematicVelocityTest, IsTheMoveOverTheLastStepWheneverItIsRead) {
  PhysicsBackend backend;
  BodyDesc kinematic;
  kinematic.isKinematic = true;
  BodyId bone = backend.AddBody(kinematic, {});
  ShapeDesc box;
  box.size = Vec3(0.2f);
  backend.AddCollider(box, false, bone, {}, 0);
  const float dt = 0.02f;
  const Quat still(1, 0, 0, 0);
  const Quat turned = glm::angleAxis(0.1f, Vec3(0, 0, 1));  // 5 radians a second
  struct Case {
    const char* name;
    Pose to;    // placed there before the step
    Pose then;  // and there after it, before the velocity is read (none: left alone)
    bool moveThen;
    bool stepTwice;  // a second step without a move, before the read
    Vec3 velocity;
    Vec3 spin;
  };
  for (const Case& c : {
           Case{"moved", {{0.1f, 0, 0}, still}, {}, false, false, {5, 0, 0}, {0, 0, 0}},
           Case{"turned", {{0, 0, 0}, turned}, {}, false, false, {0, 0, 0}, {0, 0, 5}},
           Case{"moved on after the step",
                {{0, 0.1f, 0}, still},
                {{7, 7, 7}, turned},
                true,
                false,
                {0, 5, 0},
                {0, 0, 0}},
           Case{"at rest a step later",
                {{0.1f, 0, 0}, still},
                {},
                false,
                true,
                {0, 0, 0},
                {0, 0, 0}},
       }) {
    backend.SetBodyPose(bone, {});
    backend.Step(dt);
    backend.Step(dt);
    // A move over a step that nobody asked about, which the next step's move starts from.
    backend.SetBodyPose(bone, {{0, 0, 1}, still});
    backend.Step(dt);
    backend.SetBodyPose(bone, {c.to.position + Vec3(0, 0, 1), c.to.rotation});
    backend.Step(dt);
    if (c.stepTwice) backend.Step(dt);
    if (c.moveThen) backend.SetBodyPose(bone, c.then);
    const Vec3 v = backend.Velocity(bone);
    const Vec3 w = backend.AngularVelocity(bone);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(v[i], c.velocity[i], 1e-3f) << c.name << " axis " << i;
      EXPECT_NEAR(w[i], c.spin[i], 1e-3f) << c.name << " axis " << i;
    }
  }
}

// A kinematic paddle swept into a ball at rest in empty space hands it its speed: the contact
// knows how fast the paddle moves, and not only that the two overlap.
TEST(KinematicVelocityTest, APaddleHandsItsSpeedToTheBallItHits) {
  PhysicsBackend backend;
  BodyDesc kinematic;
  kinematic.isKinematic = true;
  BodyId paddle = backend.AddBody(kinematic, {{-0.5f, 0, 0}, Quat(1, 0, 0, 0)});
  ShapeDesc slab;
  slab.size = Vec3(0.2f, 1, 1);
  backend.AddCollider(slab, false, paddle, {}, 0);
  BodyDesc free;
  free.useGravity = false;
  BodyId ball = backend.AddBody(free, {{0.2f, 0, 0}, Quat(1, 0, 0, 0)});
  ShapeDesc sphere;
  sphere.kind = ShapeKind::Sphere;
  sphere.radius = 0.2f;
  backend.AddCollider(sphere, false, ball, {}, 0);
  const float dt = 0.02f, speed = 3;
  float x = -0.5f;
  for (int i = 0; i < 25; ++i) {
    x += speed * dt;
    backend.SetBodyPose(paddle, {{x, 0, 0}, Quat(1, 0, 0, 0)});
    backend.Step(dt);
  }
  EXPECT_GT(backend.Velocity(ball).x, 0.8f * speed);
}

// Two bodies drifting together along a diagonal, where their boxes overlap long before the
// shapes meet: the contact is seen from the step after the shapes meet (free drift would carry
// them through each other), and not while they are apart.
TEST(BackendTest, BodiesWhoseBoxesOverlapLongBeforeTheyMeetTouchWhenTheirShapesDo) {
  ShapeDesc sphere;
  sphere.kind = ShapeKind::Sphere;
  sphere.radius = 0.3f;
  ShapeDesc box;
  box.size = {0.6f, 0.4f, 1.0f};
  ShapeDesc capsule;  // along z, across the diagonal
  capsule.kind = ShapeKind::Capsule;
  capsule.radius = 0.2f;
  capsule.height = 1.2f;
  capsule.direction = 2;
  struct Case {
    const char* name;
    ShapeDesc a, b;
    float meet;  // the centres' distance when the shapes first touch
  };
  // Against the box a round shape meets the edge through (0.3, 0.2); two boxes meet when their
  // centres are 0.4 apart in y.
  for (const Case& c :
       {Case{"spheres", sphere, sphere, 0.6f}, Case{"box and sphere", box, sphere, 0.6451f},
        Case{"box and capsule", box, capsule, 0.5406f}, Case{"capsules", capsule, capsule, 0.4f},
        Case{"boxes", box, box, 0.5657f}}) {
    SCOPED_TRACE(c.name);
    PhysicsBackend backend;
    BodyDesc d;
    d.useGravity = false;
    d.angularDrag = 0;
    const Vec3 diagonal = glm::normalize(Vec3(1, 1, 0));
    const float start = 1.1f;
    BodyId a = backend.AddBody(d, {});
    BodyId b = backend.AddBody(d, {diagonal * start, Quat(1, 0, 0, 0)});
    backend.AddCollider(c.a, false, a, {}, 0);
    backend.AddCollider(c.b, false, b, {}, 0);
    const float speed = 1;  // each, two centimetres a step together; too fast to fall asleep
    backend.SetVelocity(a, diagonal * speed);
    backend.SetVelocity(b, -diagonal * speed);
    int touched = -1;
    for (int i = 0; i < 100 && touched < 0; ++i) {
      backend.Step(0.02f);
      if (!backend.Contacts().empty()) touched = i + 1;
    }
    ASSERT_GT(touched, 0) << "never touched";
    const float apart = start - 2 * speed * 0.02f * static_cast<float>(touched);  // drifting
    EXPECT_LT(apart, c.meet + 0.03f) << "touched too early, at step " << touched;
    EXPECT_GT(apart, c.meet - 0.07f) << "touched too late, at step " << touched;
  }
}

}  // namespace
}  // namespace ls
