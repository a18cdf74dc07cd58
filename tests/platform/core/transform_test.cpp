// Transforms in the world's conventions: x right, y up, z forward; Euler z, then x, then y.
#include <algorithm>
#include <functional>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "tests/platform/core/test_components.h"

namespace ls::test {
namespace {

void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// The world pose worked out afresh from the local poses up the chain.
Mat4 ChainPose(const SceneObject& o) {
  Mat4 local = glm::translate(Mat4(1), o.LocalPosition()) * glm::mat4_cast(o.LocalRotation()) *
               glm::scale(Mat4(1), o.LocalScale());
  return o.Parent() ? ChainPose(*o.Parent()) * local : local;
}

bool SamePose(const Mat4& a, const Mat4& b) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (std::abs(a[c][r] - b[c][r]) > 1e-3f) return false;
  return true;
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

// Moves reach only the watched part of the tree, and an object outside it finds out on reading
// that it is stale; so a long mix of moves, watches, re-parentings and destructions, with poses
// read only now and then, must still give every read pose, version and moved list right.
TEST(Transform, SparseReadsStayRightThroughMovesWatchesReparentingAndDestruction) {
  TestEngine t;
  std::vector<SceneObject*> objects;
  for (int i = 0; i < 12; ++i)
    objects.push_back(t.engine.CreateObject(
        "O" + std::to_string(i), i == 0 || i == 6 ? nullptr : objects[(i - 1) / 2 * 2 % i]));
  std::map<SceneObject*, int> watches;
  struct Seen {
    Mat4 pose;
    uint64_t version;
  };
  std::map<SceneObject*, Seen> seen;        // at this object's last read
  std::map<SceneObject*, Mat4> poseAtTake;  // watched objects' poses at the last take
  std::vector<SceneObject*> watchedSinceTake;
  t.engine.TakeMovedObjects();
  std::mt19937 random(7);
  auto pick = [&] { return objects[random() % objects.size()]; };
  auto angle = [&] { return static_cast<float>(random() % 90); };

  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    SceneObject* o = pick();
    switch (random() % 10) {
      case 0:
      case 1:
      case 2:
        o->SetLocalPosition({angle() / 30, 0, 1});
        break;
      case 3:
        o->SetLocalEuler({0, angle(), angle()});
        break;
      case 4:
        o->SetLocalScale(Vec3(1 + static_cast<float>(random() % 3) / 2));
        break;
      case 5:
        if (watches[o] < 2) {
          o->Watch();
          ++watches[o];
          watchedSinceTake.push_back(o);
        }
        break;
      case 6:
        if (watches[o] > 0) {
          o->Unwatch();
          --watches[o];
        }
        break;
      case 7: {
        SceneObject* parent = random() % 4 == 0 ? nullptr : pick();
        if (parent != o && (!parent || !parent->IsDescendantOf(o)))
          o->SetParent(parent, random() % 2 == 0);
        break;
      }
      case 8:
        if (step % 7 == 0 && o->Parent()) {
          std::vector<SceneObject*> gone{o};
          for (size_t i = 0; i < gone.size(); ++i)
            gone.insert(gone.end(), gone[i]->Children().begin(), gone[i]->Children().end());
          t.engine.Destroy(o);
          t.Frames(1);
          for (SceneObject* g : gone) {
            std::erase(objects, g);
            std::erase(watchedSinceTake, g);
            watches.erase(g);
            seen.erase(g);
            poseAtTake.erase(g);
          }
          objects.push_back(t.engine.CreateObject("New" + std::to_string(step), pick()));
        }
        break;
      default: {
        const std::vector<SceneObject*>& taken = t.engine.TakeMovedObjects();
        for (auto& [w, count] : watches) {
          if (count == 0) continue;
          const Mat4 now = ChainPose(*w);
          auto before = poseAtTake.find(w);
          bool listed = std::find(taken.begin(), taken.end(), w) != taken.end();
          bool fresh = std::find(watchedSinceTake.begin(), watchedSinceTake.end(), w) !=
                       watchedSinceTake.end();
          if (fresh || before == poseAtTake.end() || !SamePose(before->second, now)) {
            EXPECT_TRUE(listed) << w->name << " moved or was watched but is not listed";
          }
          poseAtTake[w] = now;
        }
        for (SceneObject* m : taken) EXPECT_GT(watches[m], 0) << m->name << " is not watched";
        watchedSinceTake.clear();
      }
    }
    // One read now and then, so that stale marks have time to pile up.
    SceneObject* read = pick();
    const Mat4 expected = ChainPose(*read);
    const uint64_t version = read->TransformVersion();
    ASSERT_TRUE(SamePose(read->LocalToWorld(), expected)) << read->name;
    ASSERT_EQ(read->TransformVersion(), version) << read->name;
    auto last = seen.find(read);
    if (last != seen.end() && !SamePose(last->second.pose, expected)) {
      EXPECT_GT(version, last->second.version) << read->name << " moved but kept its version";
    }
    seen[read] = {expected, version};
  }
  for (SceneObject* o : objects) EXPECT_TRUE(SamePose(o->LocalToWorld(), ChainPose(*o)));
}

}  // namespace
}  // namespace ls::test
