#pragma once
// A mesh's triangles sorted into groups that face about one way, so that a view can leave out
// the groups that all turn their backs on its camera before any of their vertices is shaded.
// The software rasteriser shades every vertex of a draw on the calling thread and only then
// finds that a triangle faces away; from in front of a set, about half of it does.
#include <cstdint>
#include <vector>

#include "platform/core/math.h"
#include "platform/render/renderer.h"

namespace ls {

struct FacingGroup {
  uint32_t first = 0;  // where its triangles start in FacingGroups::indices
  uint32_t count = 0;  // indices, three a triangle
  // Every front side's normal lies within the spread round the axis.
  Vec3 axis{0, 1, 0};
  float cosSpread = -1;  // -1: faces any way, never left out
  float sinSpread = 0;
  // A sphere round its triangles.
  Vec3 center{0};
  float radius = 0;
  // How far along the axis its nearest corner lies, and how far a face's normal may stray from
  // the axis (the length of their difference): for faces that all look one way this is an
  // exact test of the side the eye is on.
  float lowest = 0;
  float stray = 2;
};

struct FacingGroups {
  std::vector<uint32_t> indices;    // the mesh's triangles, group after group
  std::vector<FacingGroup> groups;  // empty: too few triangles to be worth the sorting
};

// The front side is the one cross(b - a, c - a) points to, as the meshes are built.
FacingGroups GroupByFacing(const MeshData& mesh);

// True only when every triangle of the group has its back to `eye` (in the mesh's own space),
// so a view from there culls them all anyway. Errs towards drawing.
bool FacesAway(const FacingGroup& group, Vec3 eye);

}  // namespace ls
