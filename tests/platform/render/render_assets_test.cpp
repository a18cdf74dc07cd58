// Asset files and meshes, without GL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/render/render.h"

namespace ls {
namespace {

// Checks how materials, profiles, meshes and PNG images load, and what is reported when they
// don't. Most tests write small files into a temporary folder, look them up by name through a
// RenderAssets built on that folder, then compare the result and the error lines left in the log.
// The log is shared by the whole process, so it is cleared before the lookups whose messages are
// counted. Built-in meshes are checked by their geometry alone, and the last test loads the real
// asset folder.
struct BadFile {
  const char* name;
  std::string text;
  const char* message;  // expected part of the one error line
};

class AssetFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name together keep test processes that run side by side out of
    // one another's folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("lockshot_render_assets_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Write opens files but makes no folders, so the three it is used with must exist beforehand.
    for (const char* f : {"materials", "profiles", "meshes"})
      std::filesystem::create_directories(dir_ / f);
    assets_.root = dir_.string();
    // Many of these tests cause errors on purpose; they are read back from the log instead of
    // being echoed. TearDown turns the echo on again for whatever runs next.
    Log::SetEcho(false);
    Log::Clear();
  }
  void TearDown() override {
    Log::SetEcho(true);
    // With an error code the removal reports failure instead of throwing, so a leftover folder
    // can't fail a test.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void Write(const std::string& folder, const std::string& file, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and a lookup right after it sees the whole text.
    std::ofstream(dir_ / folder / file) << text;
  }
  // Gathers the error lines logged since the last Log::Clear, in log order. Lines of other levels
  // are left out, so the counts in the tests are of errors alone.
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const LogLine& l : Log::Lines())
      if (l.level == LogLevel::Error) out.push_back(l.text);
    return out;
  }

  std::filesystem::path dir_;
  Assets assets_;
};

TEST_F(AssetFolder, MaterialAndProfileLoadOnceAndAreShared) {
  // The null texture and the shininess key must both pass without an error, which the check for an
  // empty error list at the end confirms.
  Write("materials", "Skin.json",
        R"({"color": [1, 0.5, 0.25, 1], "texture": null, "lit": false, "transparent": true,
            "shininess": 3})");
  Write("profiles", "Aim.json", R"({"chromaticAberration": 0.4, "vignette": 0.925})");
  RenderAssets a(assets_);
  Material* skin = a.FindMaterial("Skin");
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->color, (Color{1, 0.5f, 0.25f, 1}));
  EXPECT_FALSE(skin->lit);
  EXPECT_TRUE(skin->transparent);
  EXPECT_EQ(skin->name, "Skin");
  // Changed through the first pointer: a second read of the file would bring back 0.5.
  skin->color.g = 0;
  EXPECT_EQ(a.FindMaterial("Skin")->color.g, 0);  // the same object, not a fresh load

  PostProfile* aim = a.FindProfile("Aim");
  ASSERT_NE(aim, nullptr);
  EXPECT_FLOAT_EQ(aim->chromaticAberration, 0.4f);
  EXPECT_FLOAT_EQ(aim->vignette, 0.925f);
  EXPECT_EQ(aim->colorFilter, (Color{1, 1, 1, 1}));  // absent keys keep their defaults
  EXPECT_EQ(a.FindProfile("Aim"), aim);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(AssetFolder, MissingAssetsReadAsNullWithOneMessage) {
  RenderAssets a(assets_);
  // Nine lookups of three missing assets must give three errors, so a failed lookup has to be
  // remembered as well as a successful one.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a.FindMaterial("Nope"), nullptr);
    EXPECT_EQ(a.FindProfile("Nope"), nullptr);
    EXPECT_EQ(a.FindMesh("nope"), nullptr);
  }
  // An empty name is null too but adds no message; otherwise the count below would be four.
  EXPECT_EQ(a.FindMaterial(""), nullptr);
  auto errors = Errors();
  // Stops the test if the count is off, since the next lines index the list. The order is that of
  // the first round: material, profile, mesh.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_NE(errors[0].find("materials/Nope.json"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("profiles/Nope.json"), std::string::npos) << errors[1];
  EXPECT_NE(errors[2].find("meshes/nope.obj"), std::string::npos) << errors[2];
}

TEST_F(AssetFolder, BadMaterialOrProfileFilesAreRefusedWithTheirPlace) {
  // Columns count from 1. In J the number 1e400, too large for a double, starts at column 18. In K
  // the text before the brackets takes 16 columns and the object is itself one level, so the 128th
  // bracket, at column 144, opens level 129 and breaks the limit of 128.
  const BadFile cases[] = {
      {"materials/A.json", R"({"color": "red"})", "materials/A.json: color: expected [r, g, b, a]"},
      {"materials/B.json", R"({"color": [1, 1]})", "materials/B.json: color: expected"},
      {"materials/C.json", R"({"lit": 1})", "materials/C.json: lit: expected true or false, got 1"},
      {"materials/D.json", R"({"texture": 5})",
       "materials/D.json: texture: expected an image name"},
      {"materials/E.json", R"([1, 2])", "materials/E.json: expected an object"},
      {"materials/F.json", R"({"color": [1, 1, 1, 1],)", "materials/F.json: not valid JSON"},
      {"profiles/G.json", R"({"vignette": 1.5})",
       "profiles/G.json: vignette: expected a number from 0 to 1, got 1.5"},
      {"profiles/H.json", R"({"chromaticAberration": "lots"})",
       "profiles/H.json: chromaticAberration: expected a number"},
      {"profiles/I.json", R"({"colorFilter": [1, "x", 0, 1]})",
       "profiles/I.json: colorFilter: expected"},
      {"materials/J.json", R"({"color": [1, 1, 1e400, 1]})",
       "materials/J.json: not valid JSON: line 1, column 18: number overflow parsing '1e400'"},
      {"profiles/K.json", "{\"colorFilter\": " + std::string(200, '[') + "}",
       "profiles/K.json: not valid JSON: line 1, column 144: nested deeper than 128 levels"},
  };
  // One instance serves the whole table, so every case needs its own asset name: a result
  // remembered under a repeated name could answer in place of the new file.
  RenderAssets a(assets_);
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.name);
    Log::Clear();
    // Splits "materials/A.json" into the folder "materials", the file "A.json" and the lookup name
    // "A".
    std::string path = c.name;
    std::string folder = path.substr(0, path.find('/'));
    std::string file = path.substr(path.find('/') + 1);
    Write(folder, file, c.text);
    std::string name = file.substr(0, file.find('.'));
    // The two lookups return different pointer types; the casts give the conditional one type, and
    // only null matters here.
    void* loaded = folder == "materials" ? static_cast<void*>(a.FindMaterial(name))
                                         : static_cast<void*>(a.FindProfile(name));
    EXPECT_EQ(loaded, nullptr);
    auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
  }
}

// A texture that names a missing image costs the material just its image, unlike a texture value
// of the wrong type, which refuses the whole file.
TEST_F(AssetFolder, MissingTextureKeepsTheMaterialWithoutIt) {
  Write("materials", "Sign.json", R"({"color": [1, 0, 0, 1], "texture": "ghost"})");
  RenderAssets a(assets_);
  Material* sign = a.FindMaterial("Sign");
  ASSERT_NE(sign, nullptr);
  EXPECT_EQ(sign->image, nullptr);
  auto errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Sign.json: texture:"), std::string::npos) << errors[0];
}

TEST(Meshes, BuiltInsWindTheirTrianglesAlongTheirNormals) {
  for (const char* name : {"cube", "sphere", "capsule", "cylinder", "cone", "plane", "quad"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(IsBuiltInMesh(name));
    auto built = BuildBuiltInMesh(name);
    ASSERT_NE(built, nullptr);
    // The full mesh first, then its levels of detail in order, so that the winding and bounds
    // checks below cover the simplified versions too.
    std::vector<const MeshData*> versions = {built.get()};
    for (const MeshData::Lod& lod : built->lods) {
      versions.push_back(lod.mesh.get());
      // The level was just pushed, so size() - 2 is the version before it: each level must have
      // fewer indices than the last.
      EXPECT_LT(lod.mesh->indices.size(), versions[versions.size() - 2]->indices.size());
    }
    // A large radius on screen picks the full mesh and a tiny one the last level. For a mesh
    // without levels both are the full mesh.
    EXPECT_EQ(&built->ForPixelRadius(1000), built.get());
    EXPECT_EQ(&built->ForPixelRadius(1), versions.back());
    for (const MeshData* mesh : versions) {
      ASSERT_EQ(mesh->indices.size() % 3, 0u);
      ASSERT_FALSE(mesh->indices.empty());
      for (size_t i = 0; i < mesh->indices.size(); i += 3) {
        uint32_t a = mesh->indices[i], b = mesh->indices[i + 1], c = mesh->indices[i + 2];
        // Checked before the indices are used to read positions and normals.
        ASSERT_LT(std::max({a, b, c}), mesh->positions.size());
        Vec3 cross = glm::cross(mesh->positions[b] - mesh->positions[a],
                                mesh->positions[c] - mesh->positions[a]);
        Vec3 n = mesh->normals[a] + mesh->normals[b] + mesh->normals[c];
        // Only the sign matters, so the summed normals need no scaling. A triangle with no area
        // has a zero cross product and fails as well.
        ASSERT_GT(glm::dot(cross, n), 0) << "triangle " << i / 3;
        // Closed shapes: normals point away from the centre.
        if (std::string(name) != "plane" && std::string(name) != "quad") {
          // The summed corners point from the origin to the triangle's middle. The plane and quad
          // are left out because they lie flat through the origin, where this product is zero.
          ASSERT_GT(glm::dot(n, mesh->positions[a] + mesh->positions[b] + mesh->positions[c]), 0);
        }
      }
      for (const Vec3& p : mesh->positions)
        ASSERT_LE(glm::length(p - mesh->boundsCenter), mesh->boundsRadius + 1e-5f);
    }
  }
  EXPECT_FALSE(IsBuiltInMesh("teapot"));
  EXPECT_EQ(BuildBuiltInMesh("teapot"), nullptr);
}

TEST(Meshes, SizesMatchTheUsualPrimitives) {
  struct Size {
    const char* name;
    Vec3 extent;
  };
  for (const Size& s :
       {Size{"cube", {1, 1, 1}}, Size{"sphere", {1, 1, 1}}, Size{"capsule", {1, 2, 1}},
        Size{"cylinder", {1, 2, 1}}, Size{"cone", {1, 1, 1}}, Size{"plane", {10, 0, 10}},
        Size{"quad", {1, 1, 0}}}) {
    SCOPED_TRACE(s.name);
    auto mesh = BuildBuiltInMesh(s.name);
    // Starts inside out, so the first vertex sets both corners of the box.
    Vec3 lo(1e9f), hi(-1e9f);
    for (const Vec3& p : mesh->positions) {
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
    EXPECT_NEAR(hi.x - lo.x, s.extent.x, 1e-4f);
    EXPECT_NEAR(hi.y - lo.y, s.extent.y, 1e-4f);
    EXPECT_NEAR(hi.z - lo.z, s.extent.z, 1e-4f);
    // The sum of the two corners is twice the box's centre, so it is zero when the mesh is
    // centred.
    EXPECT_NEAR(glm::length(lo + hi), 0, 1e-4f);  // centred on the object
  }
}

TEST_F(AssetFolder, ObjFileMirrorsIntoTheWorldAndKeepsItsWinding) {
  // A square in the file's x-y plane, seen from the file's +z side, written with negative
  // indices and v/vt/vn corners.
  Write("meshes", "tile.obj",
        "# a tile\nv 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
        "vn 0 0 1\nusemtl whatever\nf -4/1/1 -3/2/1 -2/3/1 -1/4/1\n");
  RenderAssets a(assets_);
  const MeshData* tile = a.FindMesh("tile");
  ASSERT_NE(tile, nullptr);
  // Index -4 counts back from the latest vertex to the first of the four. The square becomes two
  // triangles, hence six indices.
  EXPECT_EQ(tile->indices.size(), 6u);
  EXPECT_EQ(tile->positions.size(), 4u);  // the halves share the corners of their diagonal
  float minX = 1e9f, maxX = -1e9f;
  for (const Vec3& p : tile->positions) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
  }
  // The file's x runs from 0 to 2 and is negated on loading. Mirroring one axis reverses a
  // triangle's turn, so the corner order has to be reversed too, or the cross product below would
  // point against the normal.
  EXPECT_FLOAT_EQ(minX, -2);
  EXPECT_FLOAT_EQ(maxX, 0);
  for (size_t i = 0; i < tile->indices.size(); i += 3) {
    const auto& p = tile->positions;
    Vec3 cross = glm::cross(p[tile->indices[i + 1]] - p[tile->indices[i]],
                            p[tile->indices[i + 2]] - p[tile->indices[i]]);
    EXPECT_GT(glm::dot(cross, tile->normals[tile->indices[i]]), 0);
    EXPECT_GT(tile->normals[tile->indices[i]].z, 0.99f);
  }
  EXPECT_EQ(a.FindMesh("tile"), tile);
}

// A pyramid of four sides round its apex and a square base, written without normals (the reader
// makes each face flat) and with a texture coordinate per face or per corner.
std::string Pyramid(const std::string& sides, const std::string& base) {
  // The arguments are texture coordinate numbers, counted from 1: "1" is (0, 0) and "4" is (0.25,
  // 0.75). The apex is vertex 5 at z = -0.5, and the base lies at z = 0.5.
  return "v -1 -1 0.5\nv 1 -1 0.5\nv 1 1 0.5\nv -1 1 0.5\nv 0 0 -0.5\n"
         "vt 0 0\nvt 1 0\nvt 0 1\nvt 0.25 0.75\n"
         "f 1/" +
         sides + " 5/" + sides + " 2/" + sides + "\nf 2/" + sides + " 5/" + sides + " 3/" + sides +
         "\nf 3/" + sides + " 5/" + sides + " 4/" + sides + "\nf 4/" + sides + " 5/" + sides +
         " 1/" + sides + "\nf 1/" + base + " 2/" + base + " 3/" + base + " 4/" + base + "\n";
}

// Faces of one normal and one texture coordinate each need a vertex only where a corner carries
// them; a face whose corners differ keeps a vertex a corner.
TEST_F(AssetFolder, FlatFacesShareTheirCornersAndEndOnTheOneThatCarriesTheirShade) {
  struct Case {
    const char* name;
    std::string text;
    bool faceted;
    // An upper limit, not an exact count, so tighter sharing of vertices still passes.
    size_t mostVertices;
  };
  const Case cases[] = {
      {"swatched", Pyramid("1", "4"), true, 8},  // 16 with one vertex per corner of a face
      {"cornered", "v 0 0 0\nv 2 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n", false, 3},
  };
  RenderAssets a(assets_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("meshes", std::string(c.name) + ".obj", c.text);
    const MeshData* mesh = a.FindMesh(c.name);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->faceted, c.faceted);
    EXPECT_LE(mesh->positions.size(), c.mostVertices);
    // Four sides and a base cut into two triangles make six triangles, or 18 indices.
    EXPECT_EQ(mesh->indices.size(), c.faceted ? 18u : 3u);
    if (!c.faceted) continue;
    const auto& p = mesh->positions;
    for (size_t i = 0; i < mesh->indices.size(); i += 3) {
      const uint32_t* t = &mesh->indices[i];
      // Taken from the winding, independently of the stored normals it is compared with.
      const Vec3 face = glm::normalize(glm::cross(p[t[1]] - p[t[0]], p[t[2]] - p[t[0]]));
      // The last corner shades the face: its normal, and the base's texel or the sides'.
      EXPECT_GT(glm::dot(mesh->normals[t[2]], face), 0.9999f) << "triangle " << i / 3;
      // The base looks straight along +z, while the sides' normals have z of about -0.71, so the
      // limit separates them clearly.
      const bool base = face.z > 0.99f;
      EXPECT_EQ(mesh->uvs[t[2]], base ? Vec2(0.25f, 0.75f) : Vec2(0, 0)) << "triangle " << i / 3;
      // The sides turn to the camera's side (-z) and keep all four corners of the file.
      if (!base) {
        EXPECT_LT(face.z, 0);
      }
    }
  }
}

TEST_F(AssetFolder, BadObjFilesNameTheLine) {
  // Line numbers count from 1. Case e has no line to blame, so its message names just the file.
  const BadFile cases[] = {
      {"a", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n", "a.obj: line 4: face index out of range \"9\""},
      {"b", "v 0 0 0\nv 1 0\n", "b.obj: line 2: expected three numbers after \"v\""},
      {"c", "v 0 0 0\nv 1 0 0\nf 1 2\n", "c.obj: line 3: a face needs at least three corners"},
      {"d", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 x 3\n", "d.obj: line 4: bad face index \"x\""},
      {"e", "# nothing\n", "e.obj: no faces"},
  };
  RenderAssets a(assets_);
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.name);
    Log::Clear();
    Write("meshes", std::string(c.name) + ".obj", c.text);
    EXPECT_EQ(a.FindMesh(c.name), nullptr);
    auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
  }
}

TEST(Images, PngRoundTripKeepsRowsTopFirst) {
  // Red and green above blue and white: four different pixels, so flipped rows or swapped red and
  // blue would change the bytes.
  Image image{2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}};
  auto path = std::filesystem::temp_directory_path() /
              ("lockshot_png_" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(WritePng(path.string(), image, nullptr));
  Image back;
  ASSERT_TRUE(LoadImage(path.string(), back, nullptr));
  std::filesystem::remove(path);
  EXPECT_EQ(back.width, 2);
  EXPECT_EQ(back.rgba, image.rgba);

  std::string error;
  // The folder doesn't exist, so neither reading nor writing can succeed, and each must return
  // false and fill in the error text.
  EXPECT_FALSE(LoadImage("/nonexistent/x.png", back, &error));
  EXPECT_NE(error.find("/nonexistent/x.png: cannot read the image"), std::string::npos);
  EXPECT_FALSE(WritePng("/nonexistent/x.png", image, &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
}

}  // namespace
}  // namespace ls

namespace ls {
namespace {

// Every material and profile the game ships loads without a message.
TEST(ShippedAssets, EveryMaterialAndProfileLoads) {
  const char* root = std::getenv("LOCKSHOT_ASSETS");
  Assets assets;
  // Without the variable the path is relative, so the test then depends on the directory it is run
  // from.
  assets.root = root ? root : "assets";
  Log::SetEcho(false);
  Log::Clear();
  RenderAssets a(assets);
  int files = 0;
  for (const char* folder : {"materials", "profiles"}) {
    // With an error code a missing folder yields no entries instead of throwing; the file count at
    // the end fails if nothing was found at all.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(assets.root + "/" + folder, ec)) {
      if (entry.path().extension() != ".json") continue;
      std::string name = entry.path().stem().string();
      SCOPED_TRACE(entry.path().string());
      if (std::string(folder) == "materials")
        EXPECT_NE(a.FindMaterial(name), nullptr);
      else
        EXPECT_NE(a.FindProfile(name), nullptr);
      ++files;
    }
  }
  Log::SetEcho(true);
  EXPECT_GT(files, 0) << "no assets under " << assets.root;
  // Any line in the log fails the test, whatever its level, so a warning about a shipped file
  // counts as well as an error.
  for (const LogLine& l : Log::Lines()) ADD_FAILURE() << l.text;
}

}  // namespace
}  // namespace ls
