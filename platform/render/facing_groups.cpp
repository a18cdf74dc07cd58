#include "platform/render/facing_groups.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ls {
namespace {

// Below this a mesh is drawn whole: the view's test and the extra draws would cost more than
// the vertices they save.
constexpr size_t kLeastTriangles = 64;
// A group this small goes into the one that is always drawn, for the same reason.
constexpr uint32_t kLeastGroupTriangles = 8;

// The 26 ways from a cube's middle to its faces, edges and corners, upward ones first and each
// layer round the vertical: what one camera sees is then mostly a few runs of groups, each
// drawn in one call. Finer ways leave more groups too small to keep apart.
constexpr int kGrid = 1;
constexpr size_t kWays = 26;
std::array<Vec3, kWays> Directions() {
  std::array<Vec3, kWays> out{};
  size_t n = 0;
  for (int y = kGrid; y >= -kGrid; --y) {
    const size_t layer = n;
    for (int x = -kGrid; x <= kGrid; ++x)
      for (int z = -kGrid; z <= kGrid; ++z)
        if (std::max({std::abs(x), std::abs(y), std::abs(z)}) == kGrid)
          out[n++] = glm::normalize(Vec3(x, y, z));
    std::sort(out.begin() + static_cast<long>(layer), out.begin() + static_cast<long>(n),
              [](Vec3 a, Vec3 b) {
                const bool aUp = a.x == 0 && a.z == 0, bUp = b.x == 0 && b.z == 0;
                if (aUp != bUp) return aUp;
                return std::atan2(a.z, a.x) < std::atan2(b.z, b.x);
              });
  }
  return out;
}

}  // namespace

FacingGroups GroupByFacing(const MeshData& mesh) {
  FacingGroups out;
  const size_t triangles = mesh.indices.size() / 3;
  if (triangles < kLeastTriangles) return out;
  static const std::array<Vec3, kWays> kDirections = Directions();
  constexpr size_t kAny = kDirections.size();  // degenerate or in too small a group
  std::vector<uint8_t> way(triangles);
  std::vector<Vec3> normals(triangles);
  std::array<uint32_t, kAny + 1> members{};
  const auto& p = mesh.positions;
  for (size_t t = 0; t < triangles; ++t) {
    const Vec3 a = p[mesh.indices[t * 3]], b = p[mesh.indices[t * 3 + 1]],
               c = p[mesh.indices[t * 3 + 2]];
    const Vec3 cross = glm::cross(b - a, c - a);
    const float length = glm::length(cross);
    size_t best = kAny;
    if (length > 1e-12f && std::isfinite(length)) {
      normals[t] = cross / length;
      float most = -2;
      for (size_t d = 0; d < kAny; ++d) {
        const float along = glm::dot(normals[t], kDirections[d]);
        if (along > most) most = along, best = d;
      }
    }
    way[t] = static_cast<uint8_t>(best);
    ++members[best];
  }
  for (size_t t = 0; t < triangles; ++t)
    if (way[t] != kAny && members[way[t]] < kLeastGroupTriangles) way[t] = kAny;

  out.indices.reserve(mesh.indices.size());
  for (size_t d = 0; d <= kAny; ++d) {
    FacingGroup group;
    group.first = static_cast<uint32_t>(out.indices.size());
    Vec3 sum(0), low(INFINITY), high(-INFINITY);
    for (size_t t = 0; t < triangles; ++t) {
      if (way[t] != d) continue;
      for (int k = 0; k < 3; ++k) {
        const uint32_t i = mesh.indices[t * 3 + k];
        out.indices.push_back(i);
        low = glm::min(low, p[i]);
        high = glm::max(high, p[i]);
      }
      sum += normals[t];
    }
    group.count = static_cast<uint32_t>(out.indices.size()) - group.first;
    if (!group.count) continue;
    group.center = (low + high) * 0.5f;
    for (uint32_t k = group.first; k < group.first + group.count; ++k)
      group.radius = std::max(group.radius, glm::length(p[out.indices[k]] - group.center));
    if (d != kAny && glm::length(sum) > 1e-6f) {
      group.axis = glm::normalize(sum);
      float least = 1;
      for (size_t t = 0; t < triangles; ++t)
        if (way[t] == d) least = std::min(least, glm::dot(normals[t], group.axis));
      group.cosSpread = least;
      group.sinSpread = std::sqrt(std::max(0.0f, 1 - least * least));
      group.stray = std::sqrt(std::max(0.0f, 2 - 2 * least));
      group.lowest = INFINITY;
      for (uint32_t k = group.first; k < group.first + group.count; ++k)
        group.lowest = std::min(group.lowest, glm::dot(group.axis, p[out.indices[k]]));
    }
    out.groups.push_back(group);
  }
  return out;
}

bool FacesAway(const FacingGroup& group, Vec3 eye) {
  // A spread of a quarter turn or more leaves some face looking at almost any eye.
  if (group.cosSpread <= 0) return false;
  const Vec3 d = eye - group.center;
  const float distance = glm::length(d);
  if (!std::isfinite(distance)) return false;
  // For a face of normal n through a corner q: n.(eye - q) = axis.(eye - q) + (n - axis).(eye - q),
  // the first at most axis.eye - lowest, the second at most stray times eye's reach to q.
  const float margin = 1e-4f * (distance + group.radius);
  if (glm::dot(group.axis, eye) - group.lowest + group.stray * (distance + group.radius) <
      -margin - 1e-4f * std::abs(group.lowest))
    return true;
  if (!(distance > group.radius)) return false;
  const float cosAngle = glm::dot(group.axis, d) / distance;
  if (cosAngle >= group.cosSpread) return false;  // some normal may point straight at the eye
  // The normal nearest the eye's way is `spread` closer than the axis; from any point of the
  // sphere, the eye is behind that face when its plane's distance passes the radius.
  const float sinAngle = std::sqrt(std::max(0.0f, 1 - cosAngle * cosAngle));
  const float nearest = cosAngle * group.cosSpread + sinAngle * group.sinSpread;
  return distance * nearest + group.radius < -margin;
}

}  // namespace ls
