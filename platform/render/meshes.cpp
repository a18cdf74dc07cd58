// Built-in low-poly meshes and the OBJ reader. Sizes follow what level designers expect of the
// usual primitives: a unit cube, a sphere of diameter 1, a capsule and a cylinder 2 high and
// 1 wide, a 10 x 10 ground plane facing up and a unit quad facing -z (towards a camera that
// looks along +z).
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>
#include <unordered_map>

#include "platform/render/renderer.h"

namespace ls {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

class MeshBuilder {
 public:
  explicit MeshBuilder(std::string name) { mesh_->name = std::move(name); }

  uint32_t Vertex(Vec3 p, Vec3 n, Vec2 uv) {
    mesh_->positions.push_back(p);
    mesh_->normals.push_back(glm::normalize(n));
    mesh_->uvs.push_back(uv);
    return static_cast<uint32_t>(mesh_->positions.size() - 1);
  }

  // Orders the corners so that cross(b - a, c - a) follows the vertex normals; generators then
  // need not care about winding. Degenerate triangles (at poles) are dropped.
  void Triangle(uint32_t a, uint32_t b, uint32_t c) {
    const auto& p = mesh_->positions;
    const auto& n = mesh_->normals;
    Vec3 cross = glm::cross(p[b] - p[a], p[c] - p[a]);
    if (glm::dot(cross, cross) < 1e-14f) return;
    if (glm::dot(cross, n[a] + n[b] + n[c]) < 0) std::swap(b, c);
    mesh_->indices.insert(mesh_->indices.end(), {a, b, c});
  }

  void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    Triangle(a, b, c);
    Triangle(a, c, d);
  }

  void FlatQuad(Vec3 center, Vec3 u, Vec3 v, Vec3 normal) {
    uint32_t a = Vertex(center - u - v, normal, {0, 0});
    uint32_t b = Vertex(center + u - v, normal, {1, 0});
    uint32_t c = Vertex(center + u + v, normal, {1, 1});
    uint32_t d = Vertex(center - u + v, normal, {0, 1});
    Quad(a, b, c, d);
  }

  // Latitude rings of a sphere of `radius`, the upper half lifted by `halfGap` and the lower
  // half dropped by it (a capsule when halfGap > 0).
  void RoundBody(float radius, float halfGap, int segments, int rings) {
    std::vector<std::vector<uint32_t>> grid;
    for (int i = 0; i <= rings; ++i) {
      float theta = kPi * static_cast<float>(i) / static_cast<float>(rings);
      // The equator ring appears twice when there is a gap, once for each half.
      int copies = (halfGap > 0 && i == rings / 2) ? 2 : 1;
      for (int copy = 0; copy < copies; ++copy) {
        float lift = (i < rings / 2 || (i == rings / 2 && copy == 0)) ? halfGap : -halfGap;
        std::vector<uint32_t> ring;
        for (int j = 0; j <= segments; ++j) {
          float phi = 2 * kPi * static_cast<float>(j) / static_cast<float>(segments);
          Vec3 dir(std::sin(theta) * std::cos(phi), std::cos(theta),
                   std::sin(theta) * std::sin(phi));
          Vec2 uv(static_cast<float>(j) / static_cast<float>(segments),
                  1.0f - static_cast<float>(i) / static_cast<float>(rings));
          ring.push_back(Vertex(dir * radius + Vec3(0, lift, 0), dir, uv));
        }
        grid.push_back(std::move(ring));
      }
    }
    for (size_t i = 0; i + 1 < grid.size(); ++i)
      for (int j = 0; j < segments; ++j)
        Quad(grid[i][j], grid[i][j + 1], grid[i + 1][j + 1], grid[i + 1][j]);
  }

  void Disc(float y, float radius, Vec3 normal, int segments) {
    uint32_t center = Vertex({0, y, 0}, normal, {0.5f, 0.5f});
    std::vector<uint32_t> rim;
    for (int j = 0; j <= segments; ++j) {
      float phi = 2 * kPi * static_cast<float>(j) / static_cast<float>(segments);
      Vec3 p(std::cos(phi) * radius, y, std::sin(phi) * radius);
      rim.push_back(Vertex(p, normal, {0.5f + std::cos(phi) * 0.5f, 0.5f + std::sin(phi) * 0.5f}));
    }
    for (int j = 0; j < segments; ++j) Triangle(center, rim[j], rim[j + 1]);
  }

  std::unique_ptr<MeshData> Finish() {
    mesh_->ComputeBounds();
    return std::move(mesh_);
  }

 private:
  std::unique_ptr<MeshData> mesh_ = std::make_unique<MeshData>();
};

// Low-poly on purpose: facets read well on a phone and cost little on software rasterisers.
constexpr int kSegments = 12;

std::unique_ptr<MeshData> Cube() {
  MeshBuilder b("cube");
  const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int a = 0; a < 3; ++a)
    for (float sign : {1.0f, -1.0f}) {
      Vec3 n = axes[a] * sign;
      b.FlatQuad(n * 0.5f, axes[(a + 1) % 3] * 0.5f, axes[(a + 2) % 3] * 0.5f, n);
    }
  return b.Finish();
}

std::unique_ptr<MeshData> Cylinder(int segments = kSegments) {
  MeshBuilder b("cylinder");
  std::vector<uint32_t> top, bottom;
  const float count = static_cast<float>(segments);
  for (int j = 0; j <= segments; ++j) {
    float phi = 2 * kPi * static_cast<float>(j) / count;
    Vec3 n(std::cos(phi), 0, std::sin(phi));
    float u = static_cast<float>(j) / count;
    top.push_back(b.Vertex(n * 0.5f + Vec3(0, 1, 0), n, {u, 1}));
    bottom.push_back(b.Vertex(n * 0.5f - Vec3(0, 1, 0), n, {u, 0}));
  }
  for (int j = 0; j < segments; ++j) b.Quad(top[j], top[j + 1], bottom[j + 1], bottom[j]);
  b.Disc(1, 0.5f, {0, 1, 0}, segments);
  b.Disc(-1, 0.5f, {0, -1, 0}, segments);
  return b.Finish();
}

std::unique_ptr<MeshData> Cone(int segments = kSegments) {
  MeshBuilder b("cone");
  const float count = static_cast<float>(segments);
  // Base of radius 0.5 at y = -0.5, apex at y = 0.5; one apex vertex per side keeps the
  // side normals right.
  for (int j = 0; j < segments; ++j) {
    float phi0 = 2 * kPi * static_cast<float>(j) / count;
    float phi1 = 2 * kPi * static_cast<float>(j + 1) / count;
    float mid = (phi0 + phi1) * 0.5f;
    auto normal = [](float phi) { return Vec3(std::cos(phi), 0.5f, std::sin(phi)); };
    uint32_t a = b.Vertex({std::cos(phi0) * 0.5f, -0.5f, std::sin(phi0) * 0.5f}, normal(phi0),
                          {static_cast<float>(j) / count, 0});
    uint32_t c = b.Vertex({std::cos(phi1) * 0.5f, -0.5f, std::sin(phi1) * 0.5f}, normal(phi1),
                          {static_cast<float>(j + 1) / count, 0});
    uint32_t apex =
        b.Vertex({0, 0.5f, 0}, normal(mid), {(static_cast<float>(j) + 0.5f) / count, 1});
    b.Triangle(a, c, apex);
  }
  b.Disc(-0.5f, 0.5f, {0, -1, 0}, segments);
  return b.Finish();
}

}  // namespace

void MeshData::ComputeBounds() {
  if (positions.empty()) {
    boundsCenter = Vec3(0);
    boundsRadius = 0;
    boundsHalfSize = Vec3(0);
    return;
  }
  Vec3 lo = positions[0], hi = positions[0];
  for (const Vec3& p : positions) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  boundsCenter = (lo + hi) * 0.5f;
  boundsHalfSize = (hi - lo) * 0.5f;
  boundsRadius = 0;
  for (const Vec3& p : positions)
    boundsRadius = std::max(boundsRadius, glm::length(p - boundsCenter));
}

const std::vector<std::string>& BuiltInMeshNames() {
  static const std::vector<std::string> names = {"cube", "sphere", "capsule", "cylinder",
                                                 "cone", "plane",  "quad"};
  return names;
}

bool IsBuiltInMesh(const std::string& name) {
  for (const std::string& n : BuiltInMeshNames())
    if (name == n) return true;
  return false;
}

const MeshData& MeshData::ForPixelRadius(float pixels) const {
  const MeshData* chosen = this;
  for (const Lod& lod : lods)
    if (pixels <= lod.maxPixels) chosen = lod.mesh.get();
  return *chosen;
}

namespace {

std::unique_ptr<MeshData> Round(const char* name, float halfGap, int segments, int rings) {
  MeshBuilder b(name);
  b.RoundBody(0.5f, halfGap, segments, rings);
  return b.Finish();
}

// Round shapes spend most of their triangles on silhouettes that a far object shows in a few
// pixels; the software rasteriser of CI machines pays for every one of them.
std::unique_ptr<MeshData> WithLods(std::unique_ptr<MeshData> mesh, std::unique_ptr<MeshData> medium,
                                   std::unique_ptr<MeshData> small) {
  mesh->lods.push_back({40, std::move(medium)});
  if (small) mesh->lods.push_back({14, std::move(small)});
  return mesh;
}

// The last version of a round shape has six sides and a point at each end: its outline strays
// inside the true one by at most 0.3 of the ends' radius, about three quarters of a pixel where it
// takes over, and its smooth normals shade it as the rounder versions do. The figures' limbs and
// hands, a few pixels across in a wide view, are otherwise most of a frame's triangles.
std::unique_ptr<MeshData> WithTiny(std::unique_ptr<MeshData> mesh, float maxPixels,
                                   std::unique_ptr<MeshData> tiny) {
  mesh->lods.push_back({maxPixels, std::move(tiny)});
  return mesh;
}

}  // namespace

std::unique_ptr<MeshData> BuildBuiltInMesh(const std::string& name) {
  if (name == "cube") return Cube();
  // The radius of a sphere's bounds is its own, a capsule's twice the radius of its ends.
  if (name == "sphere")
    return WithTiny(WithLods(Round("sphere", 0, kSegments, 8), Round("sphere", 0, 8, 6),
                             Round("sphere", 0, 6, 4)),
                    2.5f, Round("sphere", 0, 6, 2));
  if (name == "capsule")
    return WithTiny(WithLods(Round("capsule", 0.5f, kSegments, 8), Round("capsule", 0.5f, 8, 6),
                             Round("capsule", 0.5f, 6, 4)),
                    5, Round("capsule", 0.5f, 6, 2));
  if (name == "cylinder") return WithLods(Cylinder(), Cylinder(8), nullptr);
  if (name == "cone") return WithLods(Cone(), Cone(8), nullptr);
  if (name == "plane") {
    MeshBuilder b("plane");
    b.FlatQuad({0, 0, 0}, {5, 0, 0}, {0, 0, 5}, {0, 1, 0});
    return b.Finish();
  }
  if (name == "quad") {
    MeshBuilder b("quad");
    b.FlatQuad({0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, -1});
    return b.Finish();
  }
  return nullptr;
}

namespace {

// One "v/vt/vn" corner; indices are 1-based, negative counts from the end, 0 means absent.
bool ParseCorner(const std::string& token, int counts[3], int out[3], std::string& problem) {
  out[0] = out[1] = out[2] = -1;
  size_t start = 0;
  for (int part = 0; part < 3 && start <= token.size(); ++part) {
    size_t slash = token.find('/', start);
    std::string piece =
        token.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!piece.empty()) {
      char* end = nullptr;
      long v = std::strtol(piece.c_str(), &end, 10);
      if (*end != '\0' || v == 0) {
        problem = "bad face index \"" + token + "\"";
        return false;
      }
      long index = v > 0 ? v - 1 : counts[part] + v;
      if (index < 0 || index >= counts[part]) {
        problem = "face index out of range \"" + token + "\"";
        return false;
      }
      out[part] = static_cast<int>(index);
    } else if (part == 0) {
      problem = "face corner without a position \"" + token + "\"";
      return false;
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

// A vertex as drawn; equal only when every bit is, so that sharing changes no pixel.
struct Corner {
  Vec3 position, normal;
  Vec2 uv;
  bool operator==(const Corner& o) const { return std::memcmp(this, &o, sizeof(Corner)) == 0; }
};
static_assert(sizeof(Corner) == 8 * sizeof(float), "a corner is eight floats without padding");

struct CornerHash {
  size_t operator()(const Corner& c) const {
    uint32_t bits[8];
    std::memcpy(bits, &c, sizeof bits);
    size_t h = 0;
    for (uint32_t b : bits) h = (h ^ b) * 0x100000001b3ull;
    return h;
  }
};

// Where each triangle's three corners carry one normal and one texture coordinate, the shade
// is the triangle's: drawn with its colour taken from the last corner, the other two need only
// their positions. A flat-faceted mesh then shades about one vertex a triangle instead of three
// on the software rasteriser, and draws the same triangles (each turned round to end on the
// corner with its shade, which keeps its winding). False, the mesh untouched, when a triangle's
// corners differ.
bool ShareFacetedCorners(MeshData& mesh) {
  const std::vector<uint32_t>& in = mesh.indices;
  for (size_t i = 0; i < in.size(); i += 3)
    for (int k = 1; k < 3; ++k)
      if (mesh.normals[in[i + k]] != mesh.normals[in[i]] || mesh.uvs[in[i + k]] != mesh.uvs[in[i]])
        return false;
  std::vector<Vec3> positions, normals;
  std::vector<Vec2> uvs;
  std::vector<uint32_t> indices;
  indices.reserve(in.size());
  std::unordered_map<Corner, uint32_t, CornerHash> exact;  // a vertex as it would shade
  std::unordered_map<Corner, uint32_t, CornerHash> at;     // the first vertex at a position
  auto place = [](Vec3 p) { return Corner{p, Vec3(0), Vec2(0)}; };
  auto add = [&](const Corner& c) {
    const auto index = static_cast<uint32_t>(positions.size());
    positions.push_back(c.position);
    normals.push_back(c.normal);
    uvs.push_back(c.uv);
    exact.emplace(c, index);
    at.try_emplace(place(c.position), index);
    return index;
  };
  for (size_t i = 0; i < in.size(); i += 3) {
    const Vec3 n = mesh.normals[in[i]];
    const Vec2 uv = mesh.uvs[in[i]];
    Corner shaded[3];
    for (int k = 0; k < 3; ++k) shaded[k] = {mesh.positions[in[i + k]], n, uv};
    // The corner that carries the shade: one that a face of the same shade already made, else
    // one whose position has no vertex yet, else a copy.
    int last = -1;
    uint32_t lastIndex = 0;
    for (int k = 0; k < 3 && last < 0; ++k)
      if (auto it = exact.find(shaded[k]); it != exact.end()) last = k, lastIndex = it->second;
    for (int k = 0; k < 3 && last < 0; ++k)
      if (!at.contains(place(shaded[k].position))) last = k, lastIndex = add(shaded[k]);
    if (last < 0) last = 0, lastIndex = add(shaded[0]);
    for (int step = 1; step <= 2; ++step) {
      const Corner& c = shaded[(last + step) % 3];
      auto it = at.find(place(c.position));
      indices.push_back(it != at.end() ? it->second : add(c));
    }
    indices.push_back(lastIndex);
  }
  mesh.positions = std::move(positions);
  mesh.normals = std::move(normals);
  mesh.uvs = std::move(uvs);
  mesh.indices = std::move(indices);
  mesh.faceted = true;
  return true;
}

}  // namespace

std::unique_ptr<MeshData> LoadObjMesh(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = path + ": cannot open the mesh file";
    return nullptr;
  }
  std::vector<Vec3> v, vn;
  std::vector<Vec2> vt;
  auto mesh = std::make_unique<MeshData>();
  // The software rasteriser shades each vertex an index names once per batch: a corner that
  // faces share with the same normal and texture coordinate (the two halves of a flat quad) is
  // one vertex, which cuts a third of the set's vertex work and draws the same triangles.
  std::unordered_map<Corner, uint32_t, CornerHash> shared;
  std::string line;
  int lineNumber = 0;
  auto fail = [&](const std::string& problem) {
    if (error) *error = path + ": line " + std::to_string(lineNumber) + ": " + problem;
    return nullptr;
  };
  while (std::getline(in, line)) {
    ++lineNumber;
    std::istringstream s(line);
    std::string kind;
    if (!(s >> kind) || kind[0] == '#') continue;
    if (kind == "v" || kind == "vn") {
      Vec3 p;
      if (!(s >> p.x >> p.y >> p.z)) return fail("expected three numbers after \"" + kind + "\"");
      p.x = -p.x;  // right-handed file, left-handed world
      (kind == "v" ? v : vn).push_back(p);
    } else if (kind == "vt") {
      Vec2 t;
      if (!(s >> t.x >> t.y)) return fail("expected two numbers after \"vt\"");
      vt.push_back(t);
    } else if (kind == "f") {
      int counts[3] = {static_cast<int>(v.size()), static_cast<int>(vt.size()),
                       static_cast<int>(vn.size())};
      std::vector<std::array<int, 3>> corners;
      std::string token, problem;
      while (s >> token) {
        std::array<int, 3> c{};
        if (!ParseCorner(token, counts, c.data(), problem)) return fail(problem);
        corners.push_back(c);
      }
      if (corners.size() < 3) return fail("a face needs at least three corners");
      for (size_t i = 1; i + 1 < corners.size(); ++i) {
        // Mirroring x turned the file's winding around; c, b restores it.
        const std::array<int, 3>* tri[3] = {&corners[0], &corners[i + 1], &corners[i]};
        Vec3 p[3];
        for (int k = 0; k < 3; ++k) p[k] = v[(*tri[k])[0]];
        Vec3 flat = glm::cross(p[1] - p[0], p[2] - p[0]);
        flat = glm::dot(flat, flat) > 0 ? glm::normalize(flat) : Vec3(0, 1, 0);
        for (int k = 0; k < 3; ++k) {
          const auto& c = *tri[k];
          const Corner corner{p[k], c[2] >= 0 ? glm::normalize(vn[c[2]]) : flat,
                              c[1] >= 0 ? vt[c[1]] : Vec2(0)};
          auto [it, fresh] =
              shared.try_emplace(corner, static_cast<uint32_t>(mesh->positions.size()));
          if (fresh) {
            mesh->positions.push_back(corner.position);
            mesh->normals.push_back(corner.normal);
            mesh->uvs.push_back(corner.uv);
          }
          mesh->indices.push_back(it->second);
        }
      }
    }
    // Other statements (o, g, s, usemtl, mtllib) do not change the shape.
  }
  if (mesh->indices.empty()) {
    lineNumber = 0;
    if (error) *error = path + ": no faces in the mesh file";
    return nullptr;
  }
  ShareFacetedCorners(*mesh);
  mesh->ComputeBounds();
  return mesh;
}

}  // namespace ls
