// Asset fields of a kind that a module declares for itself: the core checks them against the
// module's folder, extension and built-in names, and writes them back in the file notation.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/core/scene_files.h"

namespace ls::test {
namespace {

struct GizmoKind {
  static constexpr const char* prefix = "gizmo";
  static constexpr const char* folder = "gizmos";
  static constexpr const char* extension = ".gzm";
};
// Any name is a signal; a file would only add its settings.
struct SignalKind {
  static constexpr const char* prefix = "signal";
  static constexpr const char* folder = "signals";
  static constexpr const char* extension = ".json";
  static constexpr bool fileOptional = true;
};

class Gizmo : public Component {
 public:
  AssetRef<GizmoKind> shape;
  AssetRef<SignalKind> signal;
  static void Reflect(TypeBuilder<Gizmo>& t) {
    t.Field("shape", &Gizmo::shape);
    t.Field("signal", &Gizmo::signal);
  }
};

class AssetKindTest : public ::testing::Test {
 protected:
  AssetKindTest() {
    ComponentRegistry::Global().Register<Gizmo>("Gizmo");
    BuiltInAssets::Global().Add(GizmoKind::prefix, {"spinner"});
    std::filesystem::create_directories(folder.Root() + "/gizmos");
    std::ofstream(folder.Root() + "/gizmos/Wheel.gzm") << "wheel";
    t.engine.assets.root = folder.Root();
  }
  // The loader's line for a Gizmo with `fields`, or "" when the scene loads.
  std::string Load(const std::string& fields) {
    folder.Scene("G",
                 R"({"name": "G", "objects": [{"name": "G", "components": [{"type": "Gizmo", )" +
                     fields + "}]}]}");
    std::string error;
    return t.engine.LoadSceneNow("G", &error) ? "" : error;
  }
  AssetFolder folder;
  TestEngine t;
};

TEST_F(AssetKindTest, NamesResolveByTheModulesDeclaration) {
  struct Case {
    const char* fields;
    const char* refusal;  // a piece of the loader's line; null when the scene loads
  };
  const Case cases[] = {
      {R"("shape": "gizmo:Wheel")", nullptr},    // a file of the kind's folder
      {R"("shape": "gizmo:spinner")", nullptr},  // a name the module builds itself
      {R"("shape": null)", nullptr},
      {R"("signal": "signal:AnyNameAtAll")", nullptr},
      {R"("shape": "gizmo:Missing")", R"(components[0].shape: no gizmo asset "Missing")"},
      {R"("shape": "gizmo:Wheel.gzm")", R"(no gizmo asset "Wheel.gzm")"},
      {R"("shape": "gizmo:../gizmos/Wheel")", "asset names stay inside the asset folder"},
      {R"("shape": "gizmo:")", "an asset needs a name"},
      {R"("shape": "Wheel")", R"(expected "gizmo:NAME" or null, got "Wheel")"},
      {R"("shape": "signal:Wheel")", R"(expected "gizmo:NAME" or null)"},
  };
  for (const Case& c : cases) {
    std::string error = Load(c.fields);
    if (!c.refusal)
      EXPECT_EQ(error, "") << c.fields;
    else
      EXPECT_NE(error.find(c.refusal), std::string::npos) << c.fields << " gave: " << error;
  }
}

TEST_F(AssetKindTest, TheDumpWritesTheFileNotation) {
  ASSERT_EQ(Load(R"("shape": "gizmo:spinner", "signal": "signal:Go")"), "");
  Json fields = t.engine.DumpComponent(*t.engine.FindByPath("/G")->Find<Gizmo>())["fields"];
  EXPECT_EQ(fields["shape"], "gizmo:spinner");
  EXPECT_EQ(fields["signal"], "signal:Go");
}

// A module listens for the names of its kind that a scene and the templates it names check, so it
// can read them while the scene loads; a refused scene reports nothing past its fault.
TEST_F(AssetKindTest, ListenersHearTheNamesASceneAndItsTemplatesCheck) {
  std::vector<std::string> heard;
  t.engine.assets.ListenForUse(GizmoKind::prefix,
                               [&](const std::string& name) { heard.push_back(name); });
  folder.Template("Rig", R"({"name": "Rig", "root": {"name": "Rig",
    "components": [{"type": "Gizmo", "shape": "gizmo:spinner"}]}})");
  folder.Scene("Yard", R"({"name": "Yard", "objects": [
    {"name": "G", "components": [{"type": "Gizmo", "shape": "gizmo:Wheel", "signal": "signal:Go"}]},
    {"name": "R", "components": [{"type": "Recorder", "spawn": "template:Rig"}]}]})");
  std::string error;
  ASSERT_TRUE(t.engine.LoadSceneNow("Yard", &error)) << error;
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{"Wheel", "spinner"}));

  heard.clear();
  EXPECT_NE(Load(R"("shape": "gizmo:Missing")"), "");
  EXPECT_TRUE(heard.empty());

  t.engine.assets.StopListeningForUse(GizmoKind::prefix);
  ASSERT_TRUE(t.engine.LoadSceneNow("Yard", &error)) << error;
  EXPECT_TRUE(heard.empty());
}

// A listener belongs to the assets it listens to: a copy kept elsewhere, another engine, or new
// assets made where old ones were never call it; giving its assets another root keeps it.
TEST_F(AssetKindTest, ListenersStayWithTheirOwnAssets) {
  const AssetKindInfo gizmo = AssetKindInfo::Of<GizmoKind>();
  std::vector<std::string> heard;
  auto listener = [&](const std::string& name) { heard.push_back(name); };
  t.engine.assets.ListenForUse(GizmoKind::prefix, listener);

  Assets copy = t.engine.assets;
  copy.ReportUse(gizmo, "Wheel");
  Assets assigned;
  assigned = t.engine.assets;
  assigned.ReportUse(gizmo, "Wheel");
  Engine other;
  other.assets.root = folder.Root();
  folder.Scene("Yard", R"({"name": "Yard", "objects": [
    {"name": "G", "components": [{"type": "Gizmo", "shape": "gizmo:Wheel"}]}]})");
  std::string error;
  ASSERT_TRUE(other.LoadSceneNow("Yard", &error)) << error;
  std::optional<Assets> slot;
  slot.emplace().ListenForUse(GizmoKind::prefix, listener);
  slot.reset();
  slot.emplace().ReportUse(gizmo, "Wheel");
  EXPECT_TRUE(heard.empty());

  t.engine.assets = Assets(copy);
  ASSERT_TRUE(t.engine.LoadSceneNow("Yard", &error)) << error;
  EXPECT_EQ(heard, std::vector<std::string>{"Wheel"});
}

}  // namespace
}  // namespace ls::test
