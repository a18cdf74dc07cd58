// The shipped asset folder as a whole: every scene and template loads through the scene loader
// with the game's component types, every asset file loads through its module's own reader, every
// name that a file gives is there, every text key is in every language, and no file lies unused.
// Everything is read from the folders, so levels, sounds and characters added later are checked
// without touching this file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "app/sandbox_components.h"
#include "game/ui/x_localization.h"
#include "platform/animation/animation_state_machine.h"
#include "platform/animation/animator_asset.h"
#include "platform/audio/audio.h"
#include "platform/core/scene_loader.h"
#include "platform/events/string_event.h"
#include "platform/render/render.h"
#include "platform/render/renderer.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_internal.h"
#include "tests/support/game_test_engine.h"

namespace lockshot::test {
namespace {

namespace fs = std::filesystem;

// Files that nothing in the asset folder and no literal in the sources names, each with why it
// ships all the same. Keep it short: a file that is only here is a file nobody loads.
struct Allowed {
  const char* prefix;
  const char* name;
  const char* reason;
};
const Allowed kAllowedUnnamed[] = {
    {"scene", "Sandbox", "the platform's own test scene: the runner's tests and README's --scene"},
    {"scene", "Ragdoll Throw", "the platform's ragdoll scene that the runner's repeat test plays"},
    {"template", "RagdollFigure", "the physics tests' 14-body figure"},
    {"sprite", "white", "the plain texture of the UI drawing test"},
};

// Language files that are not one of the player's languages, so need not carry every key.
const Allowed kNotPlayerLanguages[] = {
    {"language", "Example",
     "the table's own sample of its format and the table before any language is set; no menu "
     "offers it"},
};

// One kind of file of the asset folder: its prefix in files, its folder and extension.
struct Kind {
  std::string prefix;
  std::string folder;
  std::string extension;
  bool fileOptional = false;  // any name will do; a file only adds settings
};

std::vector<Kind> Kinds() {
  std::vector<Kind> kinds = {{"scene", "scenes", ".json"},
                             {"template", "templates", ".json"},
                             {"language", "resources/Localization", ".txt"}};
  for (const ls::AssetKindInfo& k :
       {ls::AssetKindInfo::Of<ls::AudioKind>(), ls::AssetKindInfo::Of<ls::MaterialKind>(),
        ls::AssetKindInfo::Of<ls::ProfileKind>(), ls::AssetKindInfo::Of<ls::MeshKind>(),
        ls::AssetKindInfo::Of<ls::SpriteKind>(), ls::AssetKindInfo::Of<ls::FontKind>(),
        ls::AssetKindInfo::Of<ls::AnimatorKind>(), ls::AssetKindInfo::Of<ls::EventKind>()})
    kinds.push_back({k.prefix, k.folder, k.extension, k.fileOptional});
  return kinds;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using Names = std::map<std::string, std::set<std::string>>;  // prefix -> names

// What the shipped folder holds and what its files name.
struct Inventory {
  fs::path root;
  std::vector<Kind> kinds = Kinds();
  Names files;                      // every asset file, by kind
  Names named;                      // what some other file names
  std::set<std::string> textKeys;   // keys that scenes and templates look up
  std::vector<std::string> strays;  // files and folders that belong to no kind

  explicit Inventory(const fs::path& assets) : root(assets) {
    std::set<std::string> folders;
    for (const Kind& k : kinds) {
      folders.insert(k.folder);
      const fs::path dir = root / k.folder;
      if (!fs::is_directory(dir)) continue;
      for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        const fs::path rel = fs::relative(entry.path(), dir);
        if (entry.path().extension() == k.extension) {
          fs::path stem = rel;
          stem.replace_extension();
          files[k.prefix].insert(stem.generic_string());
        } else if (entry.path().extension() != ".md") {
          strays.push_back(fs::relative(entry.path(), root).generic_string());
        }
      }
    }
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
      const std::string rel = fs::relative(it->path(), root).generic_string();
      bool inside = false;
      for (const std::string& f : folders)
        if (rel == f || rel.starts_with(f + "/") || f.starts_with(rel + "/")) inside = true;
      if (inside || (it->is_regular_file() && it->path().extension() == ".md")) continue;
      strays.push_back(rel);
      if (it->is_directory()) it.disable_recursion_pending();  // the folder once, not its files
    }
    for (const char* prefix : {"scene", "template", "material", "profile", "animator", "event"})
      for (const std::string& name : files[prefix]) ReadNames(prefix, name);
    for (const std::string& language : files["language"]) ReadLanguageNames(language);
  }

  const Kind& KindOf(const std::string& prefix) const {
    for (const Kind& k : kinds)
      if (k.prefix == prefix) return k;
    ADD_FAILURE() << "no kind " << prefix;
    return kinds.front();
  }
  fs::path PathOf(const std::string& prefix, const std::string& name) const {
    const Kind& k = KindOf(prefix);
    return root / k.folder / (name + k.extension);
  }
  bool Has(const std::string& prefix, const std::string& name) const {
    auto it = files.find(prefix);
    return (it != files.end() && it->second.count(name)) ||
           ls::BuiltInAssets::Global().Has(prefix, name);
  }

  void Name(const std::string& fromPrefix, const std::string& fromName, const std::string& prefix,
            const std::string& name) {
    if (prefix == fromPrefix && name == fromName) return;  // a file naming itself uses nothing
    named[prefix].insert(name);
  }

  // Collects "PREFIX:NAME" values, object templates, material textures, the languages a
  // switch offers, scene names given as plain texts (a level's next scene) and XLocalize keys.
  void ReadNames(const std::string& prefix, const std::string& name) {
    ls::Json json;
    std::string error;
    if (!ls::ReadJsonFile(PathOf(prefix, name).string(), name, json, error, ls::kSceneFileMaxDepth))
      return;  // the loading tests say why
    std::function<void(const ls::Json&, const std::string&, bool)> walk =
        [&](const ls::Json& v, const std::string& member, bool localized) {
          if (v.is_object()) {
            bool isLocalize = localized || (v.contains("type") && v["type"] == "XLocalize");
            for (auto it = v.begin(); it != v.end(); ++it) {
              if (isLocalize && it.key() == "Key" && it.value().is_string())
                textKeys.insert(it.value().get<std::string>());
              walk(it.value(), it.key(), it.key().ends_with("#XLocalize"));
            }
            return;
          }
          if (v.is_array()) {
            for (const ls::Json& e : v) walk(e, member, false);
            return;
          }
          if (!v.is_string() || member == "name") return;
          const std::string s = v.get<std::string>();
          if (member == "template") Name(prefix, name, "template", s);
          if (member == "texture") Name(prefix, name, "sprite", s);
          if (member == "languages" || member == "startLanguage") Name(prefix, name, "language", s);
          if (files["scene"].count(s)) Name(prefix, name, "scene", s);
          const size_t colon = s.find(':');
          if (colon == std::string::npos) return;
          const std::string p = s.substr(0, colon);
          for (const Kind& k : kinds)
            if (k.prefix == p) Name(prefix, name, p, s.substr(colon + 1));
        };
    walk(json, "", false);
  }

  // A language's entries name sprites too: XLocalize on an image shows FilePath + value.
  void ReadLanguageNames(const std::string& language) {
    std::map<std::string, std::string> table = LanguageTable(language);
    for (const auto& [key, value] : table) {
      const std::string sprite = table["FilePath"] + value;
      if (Has("sprite", sprite)) Name("language", language, "sprite", sprite);
    }
  }

  // The table as the game's own loader reads the file.
  std::map<std::string, std::string> LanguageTable(const std::string& language) const {
    XLocalization::Reset();
    ls::Assets assets;
    assets.root = root.string();
    XLocalization::UseAssets(assets);
    XLocalization::SetLanguage(language);
    std::map<std::string, std::string> table(XLocalization::dictionary.begin(),
                                             XLocalization::dictionary.end());
    XLocalization::Reset();
    return table;
  }
};

// The C++ sources, for names the code loads itself ("audio:heartbeat", TemplateRef{"LevelHUD"}).
const std::string& Sources() {
  static const std::string text = [] {
    std::string all;
    for (const char* dir : {"app", "game", "platform"})
      for (const auto& entry :
           fs::recursive_directory_iterator(fs::path(LOCKSHOT_TEST_SOURCE) / dir)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h"))
          all += ReadFile(entry.path());
      }
    return all;
  }();
  return text;
}

bool CodeNames(const std::string& prefix, const std::string& name) {
  const std::string& code = Sources();
  return code.find("\"" + prefix + ":" + name + "\"") != std::string::npos ||
         code.find("\"" + name + "\"") != std::string::npos;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "\n  " + l;
  return out;
}

class ShippedAssetsTest : public ::testing::Test {
 protected:
  // The modules' built-in names ("mesh:cube") are known once their types are registered.
  ShippedAssetsTest() : shipped(fs::path(LOCKSHOT_TEST_SOURCE) / "assets") {
    ls::RegisterPlatformComponents();
  }
  Inventory shipped;
};

// Each scene and each template (named by a scene or not) goes through the loader that the game
// uses, which refuses a missing template, asset, reference or component type; a scene's own
// components find what they look up as they are created, without a warning.
TEST_F(ShippedAssetsTest, EverySceneAndTemplateLoads) {
  ls::test::GameTestEngine game;
  RegisterSandboxComponents();  // the executable knows the platform's test scenes' types too
  ls::Log::SetEcho(false);
  std::vector<std::string> refused;
  for (const std::string& scene : shipped.files["scene"]) {
    ls::Log::Clear();
    std::string error;
    if (!game.engine.LoadSceneNow(scene, &error)) refused.push_back(error);
    // A name the loader cannot check (a text key, a scene to load next) is only warned about.
    for (const ls::LogLine& line : ls::Log::Lines())
      if (line.level != ls::LogLevel::Info) refused.push_back(scene + " warns: " + line.text);
  }
  for (const std::string& templ : shipped.files["template"]) {
    ls::Log::Clear();
    ls::SceneObject* copy = game.engine.Copy(ls::TemplateRef{templ});
    if (copy) game.engine.Destroy(copy);
    for (const ls::LogLine& line : ls::Log::Lines())
      if (line.level == ls::LogLevel::Error) refused.push_back(line.text);
    if (!copy) refused.push_back("template " + templ + " gave no copy");
    game.Frames(1);
  }
  ls::Log::SetEcho(true);
  XLocalization::Reset();
  EXPECT_TRUE(refused.empty()) << "refused:" << Joined(refused);
}

// The loader only checks that a named file is there; each module's own reader must take it too,
// as the game would when it first uses the file.
TEST_F(ShippedAssetsTest, EveryAssetFileLoadsThroughItsModule) {
  std::vector<std::string> refused;
  auto refuse = [&](const std::string& prefix, const std::string& name, const std::string& why) {
    refused.push_back(prefix + ":" + name + ": " + why);
  };
  for (const std::string& name : shipped.files["audio"]) {
    std::string error;
    if (!ls::LoadWavClip(shipped.PathOf("audio", name).string(), error))
      refuse("audio", name, error);
  }
  for (const std::string& name : shipped.files["sprite"]) {
    ls::Image image;
    std::string error;
    if (!ls::LoadImage(shipped.PathOf("sprite", name).string(), image, &error))
      refuse("sprite", name, error);
  }
  for (const std::string& name : shipped.files["mesh"]) {
    std::string error;
    if (!ls::LoadObjMesh(shipped.PathOf("mesh", name).string(), &error))
      refuse("mesh", name, error);
  }
  ls::TextRasterizer fonts;
  for (const std::string& name : shipped.files["font"]) {
    ls::Image text;
    std::string error;
    if (!fonts.Rasterize(shipped.PathOf("font", name).string(), 32, "Lockshot", 0,
                         ls::TextHAlign::Center, text, error))
      refuse("font", name, error);
  }
  for (const char* prefix : {"material", "profile", "animator", "event"})
    for (const std::string& name : shipped.files[prefix]) {
      const std::string file = shipped.PathOf(prefix, name).string();
      ls::Json json;
      std::string error;
      bool ok = ls::ReadJsonFile(file, name, json, error);
      if (ok && std::string(prefix) == "material") {
        ls::Material material;
        ok = ls::RenderAssets::ParseMaterial(json, file, material, error);
      } else if (ok && std::string(prefix) == "profile") {
        ls::PostProfile profile;
        ok = ls::RenderAssets::ParseProfile(json, file, profile, error);
      } else if (ok && std::string(prefix) == "animator") {
        ok = ls::ParseAnimator(json, error) != nullptr;
      } else if (ok && !json.is_object()) {
        ok = false;
        error = "an event's settings are one object";
      }
      if (!ok) refuse(prefix, name, error);
    }
  EXPECT_TRUE(refused.empty()) << "refused:" << Joined(refused);
}

// What a file names is there, and every file is named by another file or by the code (or is on
// the short allow-list with its reason); anything else is shipped for nothing.
TEST_F(ShippedAssetsTest, EveryNamedAssetIsThereAndEveryFileIsUsed) {
  std::vector<std::string> missing, unused, stale;
  for (const auto& [prefix, names] : shipped.named)
    for (const std::string& name : names)
      if (!shipped.Has(prefix, name) && !shipped.KindOf(prefix).fileOptional)
        missing.push_back(prefix + ":" + name);
  for (const auto& [prefix, names] : shipped.files)
    for (const std::string& name : names) {
      if (shipped.named[prefix].count(name) || CodeNames(prefix, name)) continue;
      bool allowed = false;
      for (const Allowed& a : kAllowedUnnamed) allowed |= a.prefix == prefix && a.name == name;
      if (!allowed) unused.push_back(prefix + ":" + name);
    }
  // An entry whose file went, or that something names now, only hides the next unused file.
  for (const Allowed& a : kAllowedUnnamed)
    if (!shipped.files[a.prefix].count(a.name) || shipped.named[a.prefix].count(a.name) ||
        CodeNames(a.prefix, a.name))
      stale.push_back(std::string(a.prefix) + ":" + a.name);
  EXPECT_TRUE(missing.empty() && unused.empty() && shipped.strays.empty() && stale.empty())
      << "named but missing:" << Joined(missing) << "\nnamed by nothing:" << Joined(unused)
      << "\nof no kind:" << Joined(shipped.strays)
      << "\nallowed unnamed, but gone or named now:" << Joined(stale);
}

// A key a scene or template shows is in every language the player can pick, and the languages
// carry the same keys, so switching never leaves a text showing its key.
TEST_F(ShippedAssetsTest, EveryTextKeyIsInEveryLanguage) {
  std::map<std::string, std::map<std::string, std::string>> tables;
  for (const std::string& language : shipped.files["language"]) {
    bool sample = false;
    for (const Allowed& a : kNotPlayerLanguages) sample |= a.name == language;
    if (!sample) tables[language] = shipped.LanguageTable(language);
  }
  ASSERT_FALSE(tables.empty());
  std::set<std::string> keys = shipped.textKeys;
  for (const auto& [language, table] : tables)
    for (const auto& entry : table) keys.insert(entry.first);
  std::vector<std::string> absent;
  for (const auto& [language, table] : tables)
    for (const std::string& key : keys)
      if (!table.count(key)) absent.push_back(language + ": " + key);
  EXPECT_TRUE(absent.empty()) << "keys missing from a language:" << Joined(absent);
}

}  // namespace
}  // namespace lockshot::test
