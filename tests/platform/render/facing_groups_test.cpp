// The groups a view leaves out must hold only triangles that the view culls anyway: a wrong one
// is a hole in a wall, seen from one side only.
#include "platform/render/facing_groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace ls {
namespace {

std::unique_ptr<MeshData> ShippedMesh(const std::string& name) {
  std::string error;
  auto mesh =
      LoadObjMesh(std::string(LOCKSHOT_TEST_SOURCE) + "/assets/meshes/" + name + ".obj", &error);
  EXPECT_TRUE(mesh) << error;
  return mesh;
}

// Eyes round the mesh at a few distances, from inside its bounds to far off, and on its planes.
std::vector<Vec3> EyesRound(const MeshData& mesh) {
  std::vector<Vec3> eyes;
  const float reach = std::max(mesh.boundsRadius, 0.1f);
  for (float distance : {0.3f, 1.05f, 2.0f, 6.0f, 40.0f})
    for (int up = -3; up <= 3; ++up)
      for (int round = 0; round < 12; ++round) {
        const float pitch = static_cast<float>(up) * 0.5f,
                    yaw = static_cast<float>(round) * 0.5236f;
        eyes.push_back(mesh.boundsCenter + distance * reach *
                                               Vec3(std::cos(pitch) * std::cos(yaw),
                                                    std::sin(pitch),
                                                    std::cos(pitch) * std::sin(yaw)));
      }
  for (Vec3 axis : {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)})
    eyes.push_back(mesh.boundsCenter + axis * mesh.boundsHalfSize);
  return eyes;
}

std::vector<std::array<uint32_t, 3>> Triangles(const std::vector<uint32_t>& indices) {
  std::vector<std::array<uint32_t, 3>> out;
  for (size_t i = 0; i + 2 < indices.size(); i += 3)
    out.push_back({indices[i], indices[i + 1], indices[i + 2]});
  std::sort(out.begin(), out.end());
  return out;
}

TEST(FacingGroups, LeaveOutOnlyTrianglesThatFaceAwayAndKeepEveryOneOnce) {
  std::vector<std::unique_ptr<MeshData>> meshes;
  meshes.push_back(BuildBuiltInMesh("sphere"));
  for (const char* name : {"set_saloon", "set_hills", "set_cliff", "figure_torso", "set_rocks"})
    meshes.push_back(ShippedMesh(name));
  for (const auto& mesh : meshes) {
    ASSERT_TRUE(mesh);
    SCOPED_TRACE(mesh->name.empty() ? "an OBJ" : mesh->name);
    const FacingGroups facing = GroupByFacing(*mesh);
    if (facing.groups.empty()) continue;  // too small to be worth it: drawn whole
    // Group after group, every triangle once, with its corners in their turn.
    EXPECT_EQ(Triangles(facing.indices), Triangles(mesh->indices));
    uint32_t next = 0;
    for (const FacingGroup& g : facing.groups) {
      EXPECT_EQ(g.first, next);
      next += g.count;
    }
    EXPECT_EQ(next, facing.indices.size());

    size_t leftOut = 0, total = 0;
    for (Vec3 eye : EyesRound(*mesh))
      for (const FacingGroup& g : facing.groups) {
        total += g.count / 3;
        if (!FacesAway(g, eye)) continue;
        leftOut += g.count / 3;
        for (uint32_t k = g.first; k < g.first + g.count; k += 3) {
          const Vec3 a = mesh->positions[facing.indices[k]];
          const Vec3 b = mesh->positions[facing.indices[k + 1]];
          const Vec3 c = mesh->positions[facing.indices[k + 2]];
          ASSERT_LE(glm::dot(glm::cross(b - a, c - a), eye - a), 0.0f)
              << "a triangle that faces the eye is left out";
        }
      }
    // Seen from all round, a fair part of a mesh is left out.
    EXPECT_GT(leftOut * 10, total);
  }
}

TEST(FacingGroups, SmallMeshesAndShapelessGroupsAreDrawnWhole) {
  EXPECT_TRUE(GroupByFacing(*BuildBuiltInMesh("cube")).groups.empty());
  // A group whose faces look every way is never left out, wherever the eye is.
  const FacingGroup any;
  for (Vec3 eye : {Vec3(0, -100, 0), Vec3(0, 100, 0), Vec3(3, 0, -7)})
    EXPECT_FALSE(FacesAway(any, eye));
  // Nor is one seen from inside its sphere, even from behind.
  FacingGroup up;
  up.axis = Vec3(0, 1, 0);
  up.cosSpread = 1;
  up.radius = 2;
  EXPECT_FALSE(FacesAway(up, Vec3(0, -1.5f, 0)));
  EXPECT_TRUE(FacesAway(up, Vec3(0, -2.5f, 0)));
}

}  // namespace
}  // namespace ls
