// Rigid bodies, colliders, contacts and ray casts through the scene components.
#include <gtest/gtest.h>

#include <functional>

#include "tests/platform/physics/physics_scene.h"

namespace ls::test {
namespace {

using Lines = std::vector<std::string>;

// A probe that a kinematic body carries into a trigger, the way a bullet flies into a bone.
struct TriggerCase {
  const char* name;
  bool zoneHasKinematicBody;  // false: a static trigger with no rigid body
};

class TriggerEnterTest : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(TriggerEnterTest, EntersOncePerEntryOnBothSidesAndOnTheBodysObject) {
  PhysicsScene s;
  SceneObject* zone = s.Object("Zone", {0, 0, 0});
  s.Box(zone, {1, 1, 1}, true);
  zone->Add<ContactLog>();
  if (GetParam().zoneHasKinematicBody) s.Body(zone, true);

  // The probe's collider sits on a child, so the body's own object hears about it too.
  SceneObject* probe = s.Object("Probe", {-3, 0, 0});
  s.Body(probe, true);
  probe->Add<ContactLog>();
  SceneObject* tip = s.Object("Tip", {-3, 0, 0}, probe);
  s.Sphere(tip, 0.2f);
  tip->Add<ContactLog>();

  s.Steps(2);
  EXPECT_TRUE(ContactLog::Lines().empty());
  probe->SetPosition({0, 0, 0});
  s.Steps(5);  // stays inside: still one enter
  EXPECT_EQ(ContactLog::Lines(), (Lines{"T Zone<-Tip", "T Tip<-Zone", "T Probe<-Zone"}));

  ContactLog::Lines().clear();
  probe->SetPosition({3, 0, 0});
  s.Steps(2);
  probe->SetPosition({0.4f, 0, 0});
  s.Steps(2);
  EXPECT_EQ(ContactLog::Lines(), (Lines{"T Zone<-Tip", "T Tip<-Zone", "T Probe<-Zone"}));
}

INSTANTIATE_TEST_SUITE_P(, TriggerEnterTest,
                         ::testing::Values(TriggerCase{"KinematicVsStatic", false},
                                           TriggerCase{"KinematicVsKinematic", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TriggerTest, ADisabledOrDeactivatedColliderLeavesAndEntersAgainWhenBack) {
  PhysicsScene s;
  SceneObject* zone = s.Object("Zone", {0, 0, 0});
  s.Box(zone, {2, 2, 2}, true);
  zone->Add<ContactLog>();
  SceneObject* probe = s.Object("Probe", {0, 0, 0});
  s.Body(probe, true);
  Collider* c = s.Sphere(probe, 0.2f);
  s.Steps(2);
  EXPECT_EQ(ContactLog::Lines(), (Lines{"T Zone<-Probe"}));

  c->SetEnabled(false);
  s.Steps(2);
  c->SetEnabled(true);
  s.Steps(2);
  probe->SetActive(false);
  s.Steps(2);
  probe->SetActive(true);
  s.Steps(2);
  EXPECT_EQ(ContactLog::Lines(), (Lines{"T Zone<-Probe", "T Zone<-Probe", "T Zone<-Probe"}));
}

TEST(TriggerTest, AFastKinematicBodyEntersAThinTriggerItPassesThroughBetweenSteps) {
  PhysicsScene s;
  SceneObject* pane = s.Object("Pane", {0, 0, 0});
  s.Box(pane, {2, 2, 0.05f}, true);
  pane->Add<ContactLog>();
  SceneObject* bullet = s.Object("Bullet", {0, 0, -3});
  s.Body(bullet, true);
  s.Sphere(bullet, 0.05f);
  s.Steps(1);
  bullet->SetPosition({0, 0, 3});  // 6 m in one step, never overlapping at a step
  s.Steps(3);
  EXPECT_EQ(ContactLog::Lines(), (Lines{"T Pane<-Bullet"}));
}

// What a fast kinematic body crosses between two steps counts only where an overlap at a step
// would have: a trigger on either side, on layers that collide.
struct CrossingCase {
  const char* name;
  bool bulletIsTrigger;
  bool paneIsTrigger;
  bool layersCollide;
  bool entered;
};

class CrossingTest : public ::testing::TestWithParam<CrossingCase> {};

TEST_P(CrossingTest, AFastKinematicBodyCountsWhatItCrossesLikeAnOverlap) {
  const CrossingCase& k = GetParam();
  PhysicsScene s;
  if (!k.layersCollide) s.world->SetLayerCollision(9, 10, false);
  SceneObject* pane = s.Object("Pane", {0, 0, 0});
  pane->layer = 10;
  s.Box(pane, {2, 2, 0.05f}, k.paneIsTrigger);
  pane->Add<ContactLog>();
  // A figure of two bones: the sweep of one crosses the other all along the move.
  SceneObject* bullet = s.Object("Bullet", {0, 0, -3});
  bullet->layer = 9;
  s.Body(bullet, true);
  s.Sphere(bullet, 0.05f, k.bulletIsTrigger);
  SceneObject* tail = s.Object("Tail", {0, 0, -3.2f}, bullet);
  tail->layer = 9;
  s.Body(tail, true);
  s.Box(tail, {0.1f, 0.1f, 0.6f}, true);
  s.Steps(1);
  bullet->SetPosition({0, 0, 3});
  s.Steps(3);
  const Lines crossed = k.entered ? Lines{"T Pane<-Bullet", "T Pane<-Tail"} : Lines{};
  EXPECT_EQ(ContactLog::Lines(), crossed);
}

INSTANTIATE_TEST_SUITE_P(
    Crossings, CrossingTest,
    ::testing::Values(CrossingCase{"SolidThroughTrigger", false, true, true, true},
                      CrossingCase{"TriggerThroughSolid", true, false, true, true},
                      CrossingCase{"TriggerThroughTriggerOnAnIgnoredLayer", true, true, false,
                                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TriggerTest, ATriggerOnAFallingBodyFallsWithIt) {
  PhysicsScene s;
  SceneObject* zone = s.Object("Zone", {0, -2, 0});
  s.Box(zone, {4, 0.2f, 4}, true);
  zone->Add<ContactLog>();
  SceneObject* ball = s.Object("Ball", {0, 0, 0});
  s.Body(ball, false);
  s.Sphere(ball, 0.1f);
  // Wider than the ball, so it reaches the zone first.
  SceneObject* sensor = s.Object("Sensor", {0, 0, 0}, ball);
  s.Sphere(sensor, 0.5f, true);
  s.Steps(100);
  EXPECT_EQ(ContactLog::Lines(), (Lines{"T Zone<-Sensor", "T Zone<-Ball"}));
}

TEST(TriggerTest, StaticCollidersNeverPairWithEachOther) {
  PhysicsScene s;
  SceneObject* a = s.Object("A", {0, 0, 0});
  s.Box(a, {1, 1, 1}, true);
  a->Add<ContactLog>();
  SceneObject* b = s.Object("B", {0.2f, 0, 0});
  s.Box(b, {1, 1, 1});
  s.Steps(3);
  EXPECT_TRUE(ContactLog::Lines().empty());
}

TEST(CollisionTest, AFallingBodyEntersTheGroundOnceAndComesToRestOnIt) {
  PhysicsScene s;
  SceneObject* ground = s.Object("Ground", {0, -0.5f, 0});
  s.Box(ground, {20, 1, 20});
  ground->Add<ContactLog>();
  SceneObject* crate = s.Object("Crate", {0, 2, 0});
  s.Body(crate, false, 5);
  s.Box(crate, {0.5f, 0.5f, 0.5f});
  crate->Add<ContactLog>();

  s.Steps(200);
  EXPECT_EQ(ContactLog::Lines(), (Lines{"C Ground<-Crate", "C Crate<-Ground"}));
  EXPECT_NEAR(crate->Position().y, 0.25f, 0.02f);
}

TEST(CollisionTest, LayersSwitchedOffInTheMatrixPassThroughEachOther) {
  PhysicsScene s;
  s.world->SetLayerCollision(9, 10, false);
  SceneObject* ground = s.Object("Ground", {0, -0.5f, 0});
  ground->layer = 10;
  s.Box(ground, {20, 1, 20});
  SceneObject* ghost = s.Object("Ghost", {0, 1, 0});
  ghost->layer = 9;
  s.Body(ghost, false);
  s.Sphere(ghost, 0.25f);
  ghost->Add<ContactLog>();
  s.Steps(100);
  EXPECT_TRUE(ContactLog::Lines().empty());
  EXPECT_LT(ghost->Position().y, -2.0f);
}

// A probe at rest in a trigger on a layer it ignores, until one of three things lets them meet.
enum class LayerChange { Matrix, ProbesLayer, ZonesLayer };

struct LayerChangeCase {
  const char* name;
  LayerChange change;
};

class LayerChangeTest : public ::testing::TestWithParam<LayerChangeCase> {};

TEST_P(LayerChangeTest, ObjectsThatIgnoredEachOtherMeetOnceTheirLayersCollide) {
  PhysicsScene s;
  s.world->SetLayerCollision(9, 10, false);
  SceneObject* zone = s.Object("Zone", {0, 0, 0});
  zone->layer = 10;
  s.Box(zone, {2, 2, 2}, true);
  zone->Add<ContactLog>();
  SceneObject* probe = s.Object("Probe", {0, 0, 0});
  probe->layer = 9;
  s.Body(probe, true);
  s.Sphere(probe, 0.2f);
  s.Steps(3);
  EXPECT_TRUE(ContactLog::Lines().empty());

  switch (GetParam().change) {
    case LayerChange::Matrix:
      s.world->SetLayerCollision(9, 10, true);
      break;
    case LayerChange::ProbesLayer:
      probe->layer = 0;
      break;
    case LayerChange::ZonesLayer:
      zone->layer = 0;
      break;
  }
  s.Steps(2);
  EXPECT_EQ(ContactLog::Lines(), (Lines{"T Zone<-Probe"}));
}

INSTANTIATE_TEST_SUITE_P(, LayerChangeTest,
                         ::testing::Values(LayerChangeCase{"Matrix", LayerChange::Matrix},
                                           LayerChangeCase{"ProbesLayer", LayerChange::ProbesLayer},
                                           LayerChangeCase{"ZonesLayer", LayerChange::ZonesLayer}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RaycastTest, RespectsTheMaskAndReportsTheBodysTransformForAChildCollider) {
  PhysicsScene s;
  // Along +z: a collider on layer 2, then a body whose collider sits on a child on layer 8,
  // then a static wall on layer 0.
  SceneObject* ignored = s.Object("Ignored", {0, 0, 2});
  ignored->layer = kIgnoreRaycastLayer;
  s.Box(ignored, {1, 1, 0.2f});
  SceneObject* enemy = s.Object("Enemy", {0, 0, 5});
  s.Body(enemy, true);
  SceneObject* head = s.Object("Head", {0, 0, 5}, enemy);
  head->layer = 8;
  auto* headCollider = s.Sphere(head, 0.5f, true);
  SceneObject* wall = s.Object("Wall", {0, 0, 10});
  s.Box(wall, {4, 4, 1});

  RaycastHit hit;
  ASSERT_TRUE(s.world->Raycast({0, 0, 0}, {0, 0, 1}, hit));  // default mask: layer 2 is skipped
  EXPECT_EQ(hit.collider, headCollider);
  EXPECT_EQ(hit.transform, enemy);
  EXPECT_EQ(hit.rigidBody, enemy->Find<RigidBody>());
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
  EXPECT_NEAR(hit.point.z, 4.5f, 1e-3f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);

  ASSERT_TRUE(s.world->Raycast({0, 0, 0}, {0, 0, 1}, hit, kInfiniteDistance, kAllLayers));
  EXPECT_EQ(hit.transform, ignored);
  const uint32_t notEight = kDefaultRaycastLayers & ~(1u << 8);
  ASSERT_TRUE(s.world->Raycast({0, 0, 0}, {0, 0, 1}, hit, kInfiniteDistance, notEight));
  EXPECT_EQ(hit.transform, wall) << "a static collider reports its own transform";
  EXPECT_EQ(hit.rigidBody, nullptr);
  EXPECT_FALSE(s.world->Raycast({0, 0, 0}, {0, 0, 1}, hit, 4.0f));
  EXPECT_FALSE(s.world->Raycast({0, 0, 0}, {0, 0, 1}, hit, kInfiniteDistance, 1u << 5));

  // Moving a collider to another layer and switching one off take effect at once.
  head->layer = 0;
  ASSERT_TRUE(s.world->Raycast({0, 0, 0}, {0, 0, 1}, hit, kInfiniteDistance, notEight));
  EXPECT_EQ(hit.transform, enemy);
  headCollider->SetEnabled(false);
  ASSERT_TRUE(s.world->Raycast({0, 0, 0}, {0, 0, 1}, hit));
  EXPECT_EQ(hit.transform, wall);
}

TEST(RaycastTest, FindsWhichOfSeveralCollidersOfOneBodyWasHit) {
  PhysicsScene s;
  SceneObject* body = s.Object("Body", {0, 0, 5});
  s.Body(body, false)->useGravity = false;
  SceneObject* left = s.Object("Left", {-1, 0, 5}, body);
  SceneObject* right = s.Object("Right", {1, 0, 5}, body);
  auto* l = s.Box(left, {0.5f, 0.5f, 0.5f});
  auto* r = s.Box(right, {0.5f, 0.5f, 0.5f});
  RaycastHit hit;
  ASSERT_TRUE(s.world->Raycast({1, 0, 0}, {0, 0, 1}, hit));
  EXPECT_EQ(hit.collider, r);
  ASSERT_TRUE(s.world->Raycast({-1, 0, 0}, {0, 0, 1}, hit));
  EXPECT_EQ(hit.collider, l);
  EXPECT_EQ(hit.transform, body);
  EXPECT_FALSE(s.world->Raycast({0, 0, 0}, {0, 0, 1}, hit));
}

// A box moved between steps, the way animation moves bones between the taps' rays: where it is
// carried along, and whether a body holds it.
struct MovedBoxCase {
  const char* name;
  bool kinematicBody;   // false: a static collider
  bool onChild;         // the box on a child of the object that moves
  int boxes = 1;        // more than one collider on that object, all alike
  bool synced = false;  // the world brought up to date before each ray, bounds not yet
};

class RaycastMovedTest : public ::testing::TestWithParam<MovedBoxCase> {};

TEST_P(RaycastMovedTest, RaysBetweenStepsSeeEveryMoveIntoAndOutOfTheirWay) {
  const MovedBoxCase& c = GetParam();
  PhysicsScene s;
  SceneObject* wall = s.Object("Wall", {0, 0, 10});
  s.Box(wall, {4, 4, 1});
  SceneObject* mover = s.Object("Mover", {5, 0, 5});
  if (c.kinematicBody) s.Body(mover, true);
  SceneObject* boxed = c.onChild ? s.Object("Box", {5, 0, 5}, mover) : mover;
  for (int i = 0; i < c.boxes; ++i) s.Box(boxed, {1, 1, 1});
  s.Steps(1);

  // The distance to what the ray along +z from `origin` meets first, -1 for nothing.
  auto along = [&](Vec3 origin = Vec3(0)) {
    if (c.synced) s.world->SyncTransforms();
    RaycastHit hit;
    return s.world->Raycast(origin, {0, 0, 1}, hit) ? hit.distance : -1.0f;
  };
  EXPECT_NEAR(along(), 9.5f, 1e-3f);
  mover->SetPosition({0, 0, 5});
  EXPECT_NEAR(along(), 4.5f, 1e-3f) << "moved into the ray";
  mover->SetPosition({5, 0, 5});
  EXPECT_NEAR(along(), 9.5f, 1e-3f) << "moved out of it again";
  mover->SetPosition({0, 0, 6});
  EXPECT_EQ(along({30, 0, 0}), -1.0f) << "a ray elsewhere";
  EXPECT_NEAR(along(), 5.5f, 1e-3f) << "moved in while a ray elsewhere was cast";
  mover->SetPosition({5, 0, 5});
  s.Steps(1);
  EXPECT_NEAR(along(), 9.5f, 1e-3f);
  // Grown from off the ray until it covers it.
  mover->SetPosition({1.2f, 0, 5});
  EXPECT_NEAR(along(), 9.5f, 1e-3f);
  mover->SetLocalScale(Vec3(3));
  EXPECT_NEAR(along(), 3.5f, 1e-3f) << "grown into the ray";
  s.Steps(1);
  EXPECT_NEAR(along(), 3.5f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    , RaycastMovedTest,
    ::testing::Values(MovedBoxCase{"KinematicBody", true, false},
                      MovedBoxCase{"OnChildOfKinematicBody", true, true},
                      MovedBoxCase{"ThreeOnKinematicBody", true, false, 3},
                      MovedBoxCase{"SyncedKinematicBody", true, false, 1, true},
                      MovedBoxCase{"OnChildOfSyncedKinematicBody", true, true, 1, true},
                      MovedBoxCase{"ThreeOnChildOfStatic", false, true, 3},
                      MovedBoxCase{"Static", false, false},
                      MovedBoxCase{"OnChildOfStatic", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A collider's shape fields written directly after it is in place, as game code and tests do:
// the next step rebuilds it. Each case runs on a static collider and on one that rides a
// kinematic body, behind a ray along +z from z = -10 that meets it first.
struct FieldChangeCase {
  const char* name;
  std::function<Collider*(PhysicsScene&, SceneObject*)> make;
  std::function<void(Collider*)> change;
  float before, after;  // distances to the hit
};

class ColliderFieldTest : public ::testing::TestWithParam<FieldChangeCase> {};

TEST_P(ColliderFieldTest, AFieldWrittenAfterPlacementTakesEffectAtTheNextStep) {
  const FieldChangeCase& c = GetParam();
  for (bool onBody : {false, true}) {
    SCOPED_TRACE(onBody ? "on a kinematic body" : "static");
    PhysicsScene s;
    SceneObject* o = s.Object("Shape", {0, 0, 0});
    if (onBody) s.Body(o, true);
    Collider* collider = c.make(s, o);
    // Another object that moves and changes its scale every frame, so that neither the moved
    // list nor the scale stays quiet.
    SceneObject* pulse = s.Object("Pulse", {20, 0, 0});
    s.Box(pulse, {1, 1, 1});
    auto along = [&] {
      RaycastHit hit;
      return s.world->Raycast({0, 0, -10}, {0, 0, 1}, hit) && hit.collider == collider
                 ? hit.distance
                 : -1.0f;
    };
    for (int frame = 0; frame < 4; ++frame) {
      pulse->SetLocalScale(Vec3(1.0f + 0.1f * static_cast<float>(frame % 2)));
      pulse->SetPosition({20, 0, static_cast<float>(frame)});
      if (frame == 2) c.change(collider);
      s.Steps(1);
      EXPECT_NEAR(along(), frame < 2 ? c.before : c.after, 1e-3f) << "frame " << frame;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    , ColliderFieldTest,
    ::testing::Values(
        FieldChangeCase{"BoxSize",
                        [](PhysicsScene& s, SceneObject* o) {
                          return s.Box(o, {1, 1, 1});
                        },
                        [](Collider* c) {
                          static_cast<BoxCollider*>(c)->size = {1, 1, 3};
                        },
                        9.5f, 8.5f},
        FieldChangeCase{"BoxCenter",
                        [](PhysicsScene& s, SceneObject* o) {
                          return s.Box(o, {1, 1, 1});
                        },
                        [](Collider* c) {
                          c->center = {0, 0, -1};
                        },
                        9.5f, 8.5f},
        FieldChangeCase{
            "SphereRadius", [](PhysicsScene& s, SceneObject* o) { return s.Sphere(o, 0.5f); },
            [](Collider* c) { static_cast<SphereCollider*>(c)->radius = 1.5f; }, 9.5f, 8.5f},
        FieldChangeCase{"CapsuleDirection",
                        [](PhysicsScene&, SceneObject* o) { return o->Add<CapsuleCollider>(); },
                        [](Collider* c) { static_cast<CapsuleCollider*>(c)->direction = 2; }, 9.5f,
                        9.0f},
        FieldChangeCase{"CapsuleHeight",
                        [](PhysicsScene&, SceneObject* o) {
                          auto* capsule = o->Add<CapsuleCollider>();
                          capsule->direction = 2;
                          return capsule;
                        },
                        [](Collider* c) { static_cast<CapsuleCollider*>(c)->height = 4; }, 9.0f,
                        8.0f},
        FieldChangeCase{"CapsuleRadius",
                        [](PhysicsScene&, SceneObject* o) { return o->Add<CapsuleCollider>(); },
                        [](Collider* c) { static_cast<CapsuleCollider*>(c)->radius = 1; }, 9.5f,
                        9.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// A joint costs nothing per step while it holds the same bodies, so a connected body changes
// through SetConnectedBody; a debug build catches one written directly.
TEST(JointTest, SetConnectedBodyMovesTheHoldToTheOtherBody) {
  PhysicsScene s;
  SceneObject* left = s.Object("Left", {-1, 5, 0});
  s.Body(left, true);
  s.Box(left, Vec3(0.2f));
  SceneObject* right = s.Object("Right", {1, 5, 0});
  RigidBody* rightBody = s.Body(right, true);
  s.Box(right, Vec3(0.2f));
  SceneObject* weight = s.Object("Weight", {0, 4, 0});
  RigidBody* weightBody = s.Body(weight, false);
  weightBody->useGravity = false;
  s.Box(weight, Vec3(0.2f));
  auto* hinge = weight->Add<HingeJoint>();
  hinge->connectedBody = left->Find<RigidBody>();
  s.Steps(2);

  // Lifts `anchor` by `height` over a second, one step at a time, and lets the weight catch up.
  auto lift = [&](SceneObject* anchor, float height) {
    for (int i = 0; i < 100; ++i) {
      if (i < 50) anchor->SetPosition(anchor->Position() + Vec3(0, height / 50, 0));
      weightBody->WakeUp();
      s.Steps(1);
    }
  };
  lift(left, 1);
  EXPECT_NEAR(weight->Position().y, 5, 0.05f) << "held by the left body";

  hinge->SetConnectedBody(rightBody);
  s.Steps(1);
  lift(left, 1);
  EXPECT_NEAR(weight->Position().y, 5, 0.05f) << "let go of the left body";
  lift(right, 2);
  EXPECT_NEAR(weight->Position().y, 7, 0.05f) << "held by the right body";

  EXPECT_DEBUG_DEATH(
      {
        hinge->connectedBody = left->Find<RigidBody>();
        s.Steps(1);
      },
      "SetConnectedBody");
}

struct ForceCase {
  const char* name;
  ForceMode mode;
  bool afterStep;       // forces act through the next step; impulses at once
  float expectedSpeed;  // for a push of 6 on a body of mass 2
};

class ForceModeTest : public ::testing::TestWithParam<ForceCase> {};

TEST_P(ForceModeTest, ChangesVelocityAsTheModeSays) {
  PhysicsScene s;
  SceneObject* o = s.Object("Puck", {0, 5, 0});
  RigidBody* rb = s.Body(o, false, 2);
  rb->useGravity = false;
  s.Sphere(o, 0.5f);
  rb->AddForce({6, 0, 0}, GetParam().mode);
  if (GetParam().afterStep) s.Steps(1);
  EXPECT_NEAR(rb->Velocity().x, GetParam().expectedSpeed, 1e-4f);
  EXPECT_NEAR(rb->Velocity().y, 0, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    , ForceModeTest,
    ::testing::Values(ForceCase{"Impulse", ForceMode::Impulse, false, 3.0f},
                      ForceCase{"VelocityChange", ForceMode::VelocityChange, false, 6.0f},
                      ForceCase{"Force", ForceMode::Force, true, 6.0f / 2 * 0.02f},
                      ForceCase{"Acceleration", ForceMode::Acceleration, true, 6.0f * 0.02f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RigidBodyTest, RelativeForcesAndTorquesUseTheBodysOwnAxes) {
  PhysicsScene s;
  SceneObject* o = s.Object("Chunk", {0, 5, 0});
  o->SetEuler({0, 90, 0});  // local +z is world +x
  RigidBody* rb = s.Body(o, false, 1);
  rb->useGravity = false;
  s.Box(o, {0.2f, 0.2f, 0.2f});
  rb->AddRelativeForce({0, 0, -2}, ForceMode::Impulse);
  EXPECT_NEAR(rb->Velocity().x, -2, 1e-4f);
  EXPECT_NEAR(rb->Velocity().z, 0, 1e-4f);
  rb->AddRelativeTorque({0, 0, 1}, ForceMode::VelocityChange);
  EXPECT_NEAR(rb->AngularVelocity().x, 1, 1e-4f);
  EXPECT_NEAR(rb->AngularVelocity().z, 0, 1e-4f);
}

TEST(RigidBodyTest, KinematicBodiesIgnoreForcesAndAnImpulseRightAfterTheSwitchThrows) {
  PhysicsScene s;
  SceneObject* o = s.Object("Bone", {0, 5, 0});
  RigidBody* rb = s.Body(o, true, 2);
  s.Sphere(o, 0.2f);
  s.Steps(1);
  rb->AddForce({0, 0, 10}, ForceMode::Impulse);
  EXPECT_EQ(rb->Velocity(), Vec3(0));

  // The animation moved the bone; the switch keeps where it is shown.
  o->SetPosition({1, 4, 0});
  rb->isKinematic = false;
  rb->AddForce({0, 0, 10}, ForceMode::Impulse);
  EXPECT_NEAR(rb->Velocity().z, 5, 1e-4f);
  s.Steps(1);  // shown one step behind physics, so still where the switch left it
  EXPECT_NEAR(glm::distance(o->Position(), Vec3(1, 4, 0)), 0, 1e-4f);
  s.Steps(1);
  EXPECT_NEAR(o->Position().x, 1, 1e-4f);
  EXPECT_NEAR(o->Position().z, 0.1f, 1e-3f);

  // And back: it stays where physics left it and stops.
  rb->SetKinematic(true);
  Vec3 held = o->Position();
  s.Steps(5);
  EXPECT_EQ(o->Position(), held);
}

TEST(RigidBodyTest, ExplosionForceFadesWithDistanceAndStopsAtTheRadius) {
  PhysicsScene s;
  auto make = [&](const char* name, Vec3 p) {
    SceneObject* o = s.Object(name, p);
    RigidBody* rb = s.Body(o, false, 1);
    rb->useGravity = false;
    s.Sphere(o, 0.1f);
    return rb;
  };
  RigidBody* near = make("Near", {1, 0, 0});
  RigidBody* far = make("Far", {0, 0, 3});
  RigidBody* out = make("Out", {5, 0, 0});
  for (RigidBody* rb : {near, far, out})
    rb->AddExplosionForce(8, {0, 0, 0}, 4, 0, ForceMode::Impulse);
  EXPECT_NEAR(near->Velocity().x, 8 * 0.75f, 1e-4f);
  EXPECT_NEAR(far->Velocity().z, 8 * 0.25f, 1e-4f);
  EXPECT_EQ(out->Velocity(), Vec3(0));
}

TEST(TimeScaleTest, PhysicsFollowsScaledTimeAndStopsAtZero) {
  PhysicsScene s;
  SceneObject* o = s.Object("Stone", {0, 10, 0});
  RigidBody* rb = s.Body(o, false);
  s.Sphere(o, 0.1f);
  s.engine.time.timeScale = 0;
  for (int i = 0; i < 30; ++i) s.engine.Step(1.0f / 60);
  EXPECT_EQ(s.world->StepCount(), 0);
  EXPECT_EQ(o->Position().y, 10);

  s.engine.time.timeScale = 0.4f;
  for (int i = 0; i < 150; ++i) s.engine.Step(1.0f / 60);  // one scaled second
  int64_t steps = s.world->StepCount();
  EXPECT_NEAR(steps, 50, 1);
  EXPECT_NEAR(rb->Velocity().y, -9.81f * 0.02f * steps, 0.01f);
}

TEST(TimeScaleTest, DynamicBodiesAreShownBetweenStepsInSlowMotion) {
  PhysicsScene s;
  SceneObject* o = s.Object("Stone", {0, 10, 0});
  s.Body(o, false);
  s.Sphere(o, 0.1f);
  s.engine.time.timeScale = 0.4f;
  for (int i = 0; i < 10; ++i) s.engine.Step(1.0f / 60);
  // Steps come every 3 frames or so at this scale; the shown height must move every frame.
  float last = o->Position().y;
  for (int i = 0; i < 30; ++i) {
    s.engine.Step(1.0f / 60);
    EXPECT_LT(o->Position().y, last) << "frame " << i;
    last = o->Position().y;
  }
}

TEST(TransformTest, MovingADynamicBodyByHandPlacesItAndStaticCollidersFollowTheirObjects) {
  PhysicsScene s;
  SceneObject* o = s.Object("Ball", {0, 10, 0});
  s.Body(o, false);
  s.Sphere(o, 0.1f);
  s.Steps(10);
  o->SetPosition({3, 20, 0});
  s.Steps(1);
  EXPECT_NEAR(o->Position().x, 3, 1e-4f);
  EXPECT_GT(o->Position().y, 19.5f);

  SceneObject* wall = s.Object("Wall", {0, 0, 5});
  s.Box(wall, {1, 1, 1});
  RaycastHit hit;
  ASSERT_TRUE(s.world->Raycast({0, 0, 0}, {0, 0, 1}, hit));
  wall->SetPosition({0, 0, 8});
  s.world->SyncTransforms();
  ASSERT_TRUE(s.world->Raycast({0, 0, 0}, {0, 0, 1}, hit));
  EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);
}

}  // namespace
}  // namespace ls::test
