/*
 * Turns asset names into shared objects. Each finder looks in its own map first, and on a miss
 * reads the file, fills a fresh object and stores the outcome under the name. The maps own the
 * objects and callers get plain pointers into them. The parsers only return error text; the
 * finders and LoadJson write it to the log.
 */
#include <fstream>
#include <sstream>

#include "platform/json/json_reader.h"
#include "platform/render/render.h"

namespace ls {
namespace {

// Three numbers leave alpha at 1, so [1, 0, 0] reads as {1, 0, 0, 1}. Values are not limited to
// 0..1, and `out` is untouched on failure.
bool ReadColor(const Json& v, Color& out) {
  if (!v.is_array() || (v.size() != 3 && v.size() != 4)) return false;
  float c[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_number()) return false;
    c[i] = v[i].get<float>();
  }
  out = {c[0], c[1], c[2], c[3]};
  return true;
}

// Looks up `key` and hands it to `read`; an absent key keeps the default.
template <class F>
bool Member(const Json& json, const char* key, const char* expected, const std::string& file,
            std::string& error, F read) {
  auto it = json.find(key);
  if (it == json.end()) return true;
  if (read(*it)) return true;
  // A vignette of 2 gives "FILE: vignette: expected a number from 0 to 1, got ...".
  error = file + ": " + key + ": expected " + expected + ", got " + Describe(*it);
  return false;
}

// Loaders name the file by the path they opened; messages show it as the assets do.
std::string ShownError(const Assets& assets, const std::string& path, const std::string& error) {
  // rfind from position 0 can match only at the start, so this tests for a prefix. Other messages
  // pass through unchanged.
  if (error.rfind(path, 0) == 0) return assets.Display(path) + error.substr(path.size());
  return error;
}

}  // namespace

// The && chain stops at the first bad key, so one problem is reported per file. Keys read before
// it are already in `out`, so the caller has to drop the object on false. Unknown keys are
// ignored.
bool RenderAssets::ParseMaterial(const Json& json, const std::string& file, Material& out,
                                 std::string& error) {
  if (!json.is_object()) {
    error = file + ": expected an object, got " + Describe(json);
    return false;
  }
  return Member(json, "color", "[r, g, b, a] numbers", file, error,
                [&](const Json& v) { return ReadColor(v, out.color); }) &&
         Member(json, "texture", "an image name or null", file, error,
                [&](const Json& v) {
                  // An empty name makes FindMaterial skip the image.
                  if (v.is_null())
                    out.texture.clear();
                  else if (v.is_string())
                    out.texture = v.get<std::string>();
                  else
                    return false;
                  return true;
                }) &&
         Member(json, "lit", "true or false", file, error,
                [&](const Json& v) { return v.is_boolean() && (out.lit = v.get<bool>(), true); }) &&
         Member(json, "transparent", "true or false", file, error, [&](const Json& v) {
           // The comma expression yields true after the store; otherwise a valid `false` would
           // count as a failed read.
           return v.is_boolean() && (out.transparent = v.get<bool>(), true);
         });
}

bool RenderAssets::ParseProfile(const Json& json, const std::string& file, PostProfile& out,
                                std::string& error) {
  if (!json.is_object()) {
    error = file + ": expected an object, got " + Describe(json);
    return false;
  }
  // Builds a reader bound to one field of `out`. Both 0 and 1 are accepted, and a rejected number
  // leaves the field at its default.
  auto intensity = [](float& target) {
    return [&target](const Json& v) {
      if (!v.is_number()) return false;
      float x = v.get<float>();
      if (x < 0 || x > 1) return false;
      target = x;
      return true;
    };
  };
  return Member(json, "chromaticAberration", "a number from 0 to 1", file, error,
                intensity(out.chromaticAberration)) &&
         Member(json, "vignette", "a number from 0 to 1", file, error, intensity(out.vignette)) &&
         Member(json, "colorFilter", "[r, g, b, a] numbers", file, error,
                [&](const Json& v) { return ReadColor(v, out.colorFilter); });
}

// Logs its own failures, so callers add no message when it returns false.
bool RenderAssets::LoadJson(const std::string& folder, const std::string& name, Json& out) {
  const std::string path = assets_.Path(folder, name, ".json");
  const std::string shown = assets_.Display(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Log::Error(shown + ": missing " + folder + " file");
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string problem;
  if (!ParseJson(text.str(), out, problem)) {
    Log::Error(shown + ": not valid JSON: " + problem);
    return false;
  }
  return true;
}

Material* RenderAssets::FindMaterial(const std::string& name) {
  if (name.empty()) return nullptr;
  auto it = materials_.find(name);
  if (it != materials_.end()) return it->second.get();
  // A failed name is remembered as null, so the message comes once, not every frame.
  std::unique_ptr<Material> material;
  Json json;
  if (LoadJson(MaterialKind::folder, name, json)) {
    auto m = std::make_unique<Material>();
    m->name = name;
    std::string error;
    const std::string file = assets_.Display(assets_.PathOf<MaterialKind>(name));
    if (!ParseMaterial(json, file, *m, error)) {
      Log::Error(error);
    } else {
      if (!m->texture.empty()) {
        // A texture names an image of the sprites folder, or one beside the material.
        std::string path = assets_.Path("sprites", m->texture, ".png");
        // The sprites folder wins when both have the image. When neither has it, the path stays in
        // sprites and the load error names that one.
        if (!assets_.Exists("sprites", m->texture, ".png") &&
            assets_.Exists(MaterialKind::folder, m->texture, ".png"))
          path = assets_.Path(MaterialKind::folder, m->texture, ".png");
        auto image = std::make_shared<Image>();
        std::string why;
        // A failed image costs only the image: the material is still kept and returned.
        if (LoadImage(path, *image, &why))
          m->image = std::move(image);
        else
          Log::Error(file + ": texture: " + ShownError(assets_, path, why));
      }
      material = std::move(m);
    }
  }
  Material* raw = material.get();
  // MeshRenderer caches these pointers, so an entry must not be removed or replaced while
  // renderers live. Growing the map is harmless, since it moves the unique_ptr and not the
  // material.
  materials_[name] = std::move(material);
  return raw;
}

PostProfile* RenderAssets::FindProfile(const std::string& name) {
  if (name.empty()) return nullptr;
  auto it = profiles_.find(name);
  if (it != profiles_.end()) return it->second.get();
  std::unique_ptr<PostProfile> profile;
  Json json;
  if (LoadJson(ProfileKind::folder, name, json)) {
    auto p = std::make_unique<PostProfile>();
    // PostProcessVolume::SetProfile copies this name into the volume, so it has to equal the
    // lookup key.
    p->name = name;
    std::string error;
    if (ParseProfile(json, assets_.Display(assets_.PathOf<ProfileKind>(name)), *p, error))
      profile = std::move(p);
    else
      Log::Error(error);
  }
  PostProfile* raw = profile.get();
  profiles_[name] = std::move(profile);
  return raw;
}

const MeshData* RenderAssets::FindMesh(const std::string& name) {
  if (name.empty()) return nullptr;
  auto it = meshes_.find(name);
  if (it != meshes_.end()) return it->second.get();
  // Built-in shapes come first, so an .obj file with the same name as one is not read.
  std::unique_ptr<MeshData> mesh = BuildBuiltInMesh(name);
  if (!mesh) {
    std::string error;
    const std::string path = assets_.PathOf<MeshKind>(name);
    mesh = LoadObjMesh(path, &error);
    if (!mesh) Log::Error(ShownError(assets_, path, error));
  }
  // Taken before the move below, which leaves `mesh` null.
  const MeshData* raw = mesh.get();
  meshes_[name] = std::move(mesh);
  return raw;
}

}  // namespace ls
