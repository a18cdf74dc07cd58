// Asset fields of a kind that a module declares for itself: the core checks them against the
// module's folder, extension and built-in names, and writes them back in the file notation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

}  // namespace
}  // namespace ls::test
