// Transforms in the world's conventions: x right, y up, z forward; Euler z, then x, then y.
#include <functional>

#include <gtest/gtest.h>

#include "tests/platform/core/test_components.h"

namespace ls::test {
namespace {

void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Transform, EulerConventionTable) {
  struct Case {
    Vec3 euler;
    Vec3 forward;
    Vec3 up;
  };
  const Case cases[] = {
      {{0, 90, 0}, {1, 0, 0}, {0, 1, 0}},    // +y turns +z towards +x
      {{90, 0, 0}, {0, -1, 0}, {0, 0, 1}},   // +x turns +z towards -y
      {{0, 0, 90}, {0, 0, 1}, {-1, 0, 0}},   // z rolls
      {{90, 90, 0}, {0, -1, 0}, {1, 0, 0}},  // x applied before y
  };
  for (const Case& c : cases) {
    Quat q = EulerToQuat(c.euler);
    ExpectNear(q * Vec3(0, 0, 1), c.forward);
    ExpectNear(q * Vec3(0, 1, 0), c.up);
    ExpectNear(QuatToEuler(q), c.euler, 1e-2f);
  }
  ExpectNear(QuatToEuler(EulerToQuat({-30, 200, 10})), {330, 200, 10}, 1e-2f);
}

TEST(Transform, ReparentingKeepsTheWorldPoseAndPointsMapBothWays) {
  TestEngine t;
  SceneObject* parent = t.engine.CreateObject("Parent");
  parent->SetPosition({10, 0, 0});
  parent->SetEuler({0, 90, 0});
  parent->SetLocalScale({2, 2, 2});
  SceneObject* child = t.engine.CreateObject("Child");
  child->SetPosition({10, 0, 5});
  child->SetParent(parent);
  ExpectNear(child->Position(), {10, 0, 5});
  ExpectNear(child->LocalPosition(), {-2.5f, 0, 0});
  ExpectNear(child->WorldScale(), {1, 1, 1});
  ExpectNear(parent->TransformPoint({0, 0, 1}), {12, 0, 0});
  ExpectNear(parent->InverseTransformPoint({12, 0, 0}), {0, 0, 1});
  ExpectNear(parent->TransformDirection({0, 0, 1}), {1, 0, 0});
  EXPECT_EQ(t.engine.PathOf(child), "/Parent/Child");

  parent->Translate({0, 1, 0});
  ExpectNear(child->Position(), {10, 1, 5});
  child->SetParent(nullptr);
  ExpectNear(child->Position(), {10, 1, 5});
  ExpectNear(child->Forward(), {0, 0, 1});  // its world rotation never changed
}

TEST(Transform, LookAtPointsForwardAtTheTargetWithUpKeptUp) {
  TestEngine t;
  SceneObject* o = t.engine.CreateObject("Eye");
  o->SetPosition({0, 1, 0});
  o->LookAt({5, 1, 5});
  ExpectNear(o->Forward(), glm::normalize(Vec3(1, 0, 1)));
  ExpectNear(o->Up(), {0, 1, 0});
  ExpectNear(o->Euler(), {0, 45, 0}, 1e-2f);
  o->LookAt({0, 11, 0});  // straight up along `up` still gives a valid rotation
  ExpectNear(o->Forward(), {0, 1, 0});
}

// A transform version is kept with the world pose, so it must still grow with every change above
// the object, whether or not anything read the poses in between, and hold while nothing above or
// on the object changes.
TEST(Transform, VersionGrowsWithEveryChangeAboveItAndOnlyThen) {
  TestEngine t;
  SceneObject* root = t.engine.CreateObject("Root");
  SceneObject* mid = t.engine.CreateObject("Mid", root);
  SceneObject* leaf = t.engine.CreateObject("Leaf", mid);
  SceneObject* aside = t.engine.CreateObject("Aside", root);
  SceneObject* other = t.engine.CreateObject("Other");
  struct Case {
    const char* what;
    std::function<void()> change;
    bool posesRead;  // the world poses were brought up to date before the change
    bool leafMoves;
  };
  const Case cases[] = {
      {"root moved",
       [&] {
         root->SetPosition({1, 0, 0});
       },
       true, true},
      {"root moved again, unread",
       [&] {
         root->SetPosition({2, 0, 0});
       },
       false, true},
      {"middle turned after the root, unread",
       [&] {
         mid->SetEuler({0, 30, 0});
       },
       false, true},
      {"middle scaled",
       [&] {
         mid->SetLocalScale({2, 2, 2});
       },
       true, true},
      {"leaf's own move",
       [&] {
         leaf->SetLocalPosition({0, 1, 0});
       },
       true, true},
      {"middle re-parented", [&] { mid->SetParent(other); }, true, true},
      {"old root moved",
       [&] {
         root->SetPosition({3, 0, 0});
       },
       true, false},
      {"sibling moved",
       [&] {
         aside->SetPosition({0, 0, 4});
       },
       false, false},
      {"new root moved, unread",
       [&] {
         other->SetEuler({0, 0, 10});
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.posesRead) leaf->LocalToWorld();
    const uint64_t before = leaf->TransformVersion();
    c.change();
    const uint64_t after = leaf->TransformVersion();
    if (c.leafMoves)
      EXPECT_GT(after, before);
    else
      EXPECT_EQ(after, before);
    leaf->LocalToWorld();
    EXPECT_EQ(leaf->TransformVersion(), after) << "reading the pose changed the version";
    EXPECT_GE(leaf->TransformVersion(), mid->TransformVersion());
  }
}

}  // namespace
}  // namespace ls::test
