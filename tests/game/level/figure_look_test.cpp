// The shipped people hold together: every joint of a limb lies inside the parts drawn on both
// bones it links, so no pose opens a gap or lets a forearm or hand come loose, and an enemy's
// revolver sits in its hand and points where the arm aims.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/render/renderer.h"
#include "tests/game/level/level_fixture.h"

namespace lockshot::test {
namespace {

// How deep `p` lies inside a renderer's drawn (convex) part, in metres: negative outside.
float DepthInside(const ls::MeshRenderer& part, ls::Vec3 p) {
  const ls::MeshData* mesh = part.GetMesh();
  EXPECT_NE(mesh, nullptr) << part.mesh.name;
  if (!mesh) return -1;
  const ls::SceneObject& o = part.Object();
  float depth = std::numeric_limits<float>::max();
  for (size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
    ls::Vec3 a = o.TransformPoint(mesh->positions[mesh->indices[i]]);
    ls::Vec3 b = o.TransformPoint(mesh->positions[mesh->indices[i + 1]]);
    ls::Vec3 c = o.TransformPoint(mesh->positions[mesh->indices[i + 2]]);
    ls::Vec3 n = glm::cross(b - a, c - a);
    if (glm::dot(n, n) < 1e-16f) continue;
    depth = std::min(depth, glm::dot(glm::normalize(n), a - p));
  }
  return depth;
}

// The deepest that `p` lies in any part drawn on `bone` itself (not on the bones below it).
float DepthInBone(ls::SceneObject& bone, ls::Vec3 p) {
  float best = -1;
  for (ls::SceneObject* child : bone.Children())
    if (!child->Find<ls::RigidBody>())
      if (auto* part = child->Find<ls::MeshRenderer>())
        best = std::max(best, DepthInside(*part, p));
  return best;
}

// The object at `path` ("A/B/C") under `root`, or null.
ls::SceneObject* Under(ls::SceneObject* root, const std::string& path) {
  size_t start = 0;
  while (root && start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    root = root->Child(path.substr(start, end - start));
    start = end + 1;
  }
  return root;
}

class FigureLookTest : public LevelTest {};

TEST_F(FigureLookTest, EveryLimbJointLiesInsideThePartsOfBothBones) {
  ASSERT_TRUE(LoadLevel(""));
  // Parent bone and the bone whose origin is the joint, under the root.
  const char* joints[][2] = {
      {"Hips", "Hips/LeftUpperLeg"},
      {"Hips", "Hips/RightUpperLeg"},
      {"Hips/LeftUpperLeg", "Hips/LeftUpperLeg/LeftLowerLeg"},
      {"Hips/RightUpperLeg", "Hips/RightUpperLeg/RightLowerLeg"},
      {"Hips/Spine/Chest/LeftUpperArm", "Hips/Spine/Chest/LeftUpperArm/LeftLowerArm"},
      {"Hips/Spine/Chest/RightUpperArm", "Hips/Spine/Chest/RightUpperArm/RightLowerArm"},
      {"Hips/Spine/Chest/LeftUpperArm/LeftLowerArm",
       "Hips/Spine/Chest/LeftUpperArm/LeftLowerArm/LeftHand"},
      {"Hips/Spine/Chest/RightUpperArm/RightLowerArm",
       "Hips/Spine/Chest/RightUpperArm/RightLowerArm/RightHand"},
  };
  constexpr float kOverlap = 0.01f;  // a hair of overlap still shows a seam when a limb bends
  for (const char* name : {"Enemy", "EnemySimple", "Civilian"}) {
    ls::SceneObject* figure = engine().Copy({name});
    ASSERT_NE(figure, nullptr) << name;
    for (const auto& joint : joints) {
      SCOPED_TRACE(std::string(name) + " " + joint[1]);
      ls::SceneObject* parent = Under(figure, joint[0]);
      ls::SceneObject* child = Under(figure, joint[1]);
      ASSERT_TRUE(parent && child);
      EXPECT_GE(DepthInBone(*parent, child->Position()), kOverlap);
      EXPECT_GE(DepthInBone(*child, child->Position()), kOverlap);
    }
  }
}

TEST_F(FigureLookTest, AnEnemysRevolverSitsInItsHandAndPointsAlongTheAim) {
  ASSERT_TRUE(LoadLevel(""));
  for (const char* name : {"Enemy", "EnemySimple"}) {
    SCOPED_TRACE(name);
    ls::SceneObject* figure = engine().Copy({name});
    ASSERT_NE(figure, nullptr);
    ls::SceneObject* hand = Under(figure, "Hips/Spine/Chest/RightUpperArm/RightLowerArm/RightHand");
    ASSERT_NE(hand, nullptr);
    ls::SceneObject* pistol = hand->Child("Pistol");
    ASSERT_NE(pistol, nullptr);
    const ls::MeshData* gun = pistol->Find<ls::MeshRenderer>()->GetMesh();
    ASSERT_NE(gun, nullptr);
    figure->Find<ls::AnimationStateMachine>()->SetTrigger("aim");
    Frames(90);

    EXPECT_GE(DepthInBone(*hand, pistol->Position()), 0.01f) << "the grip is not in the hand";
    // The gun's length is its longest side, and a gun held right runs that side along the aim
    // and reaches ahead of the hand.
    const ls::Vec3 aim = figure->Forward();
    ls::Vec3 longest(0);
    float length = 0, reach = 0;
    for (ls::Vec3 axis : {pistol->Right(), pistol->Up(), pistol->Forward()}) {
      float lo = std::numeric_limits<float>::max(), hi = -lo;
      for (ls::Vec3 v : gun->positions) {
        ls::Vec3 w = pistol->TransformPoint(v);
        lo = std::min(lo, glm::dot(w, axis));
        hi = std::max(hi, glm::dot(w, axis));
        reach = std::max(reach, glm::dot(w - hand->Position(), aim));
      }
      if (hi - lo > length) length = hi - lo, longest = axis;
    }
    EXPECT_GE(std::abs(glm::dot(longest, aim)), std::cos(glm::radians(20.0f)))
        << "the gun is held sideways";
    EXPECT_GE(reach, 0.15f) << "the gun does not reach ahead of the hand";
  }
}

}  // namespace
}  // namespace lockshot::test
