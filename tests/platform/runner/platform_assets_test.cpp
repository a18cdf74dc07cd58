// The platform's modules, put together as the runner does, keep every asset notation of scene
// files and its one-line refusal: each kind is declared by its own module, not by the core.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/runner/platform_setup.h"
#include "platform/store/key_value_store.h"

namespace ls {
namespace {

// Loads one-object scenes through an engine with the platform installed, to see which asset
// notations resolve and how the others are refused. The constructor builds a temporary asset root,
// with links to shipped folders and a real scenes folder of its own, and sets the root, options
// and store before InstallPlatform uses them. Load then overwrites the same scene file for each
// case and hands back the loader's error, which the test compares with the expected ending. One
// engine serves all the cases in turn.
class PlatformAssetsTest : public ::testing::Test {
 protected:
  PlatformAssetsTest() {
    // The process id keeps test processes running at the same time out of each other's folders.
    root_ = std::filesystem::temp_directory_path() /
            ("lockshot-platform-assets-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "scenes");
    const std::filesystem::path shipped = std::filesystem::path(LOCKSHOT_TEST_SOURCE) / "assets";
    for (const char* folder :
         {"audio", "materials", "profiles", "sprites", "fonts", "animators", "events"})
      std::filesystem::create_directory_symlink(shipped / folder, root_ / folder);
    // Echo is a static switch shared by the whole process, so the destructor turns it back on for
    // later tests.
    Log::SetEcho(false);
    RegisterPlatformComponents();
    engine.assets.root = root_.string();
    options.headless = true;
    options.dataDir = (root_ / "data").string();
    store = KeyValueStore::OpenInMemory();
    // The engine gets a plain pointer; the fixture's unique_ptr keeps ownership.
    engine.store = store.get();
    std::string error;
    InstallPlatform(engine, options, platform, error);
  }
  ~PlatformAssetsTest() override {
    Log::SetEcho(true);
    std::error_code ec;
    // remove_all deletes the links themselves and does not follow them, so the shipped folders
    // stay. The error_code form reports a failure instead of throwing, which in a destructor would
    // end the process.
    std::filesystem::remove_all(root_, ec);
  }
  // The loader's line for one component entry, or "" when the scene loads.
  std::string Load(const std::string& component) {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the loader opens it.
    std::ofstream(root_ / "scenes" / "A.json")
        << R"({"name": "A", "objects": [{"name": "A", "components": [)" << component << "]}]}";
    std::string error;
    return engine.LoadSceneNow("A", &error) ? "" : error;
  }

  std::filesystem::path root_;
  Engine engine;
  RunOptions options;
  std::unique_ptr<KeyValueStore> store;
  Platform platform;
};

TEST_F(PlatformAssetsTest, EveryKindLoadsItsFilesAndBuiltInsAndRefusesMissingNames) {
  struct Case {
    const char* component;
    const char* refusal;  // the end of the loader's line; null when the scene loads
  };
  // No mesh folder is linked into the root, so the seven mesh names that load must be built in.
  // The last case names an existing asset of the wrong kind, which is refused for its prefix.
  const Case cases[] = {
      {R"({"type": "AudioSource", "clip": "audio:explosion"})", nullptr},
      {R"({"type": "AudioSource", "clip": "audio:Nope"})", R"(clip: no audio asset "Nope")"},
      {R"({"type": "MeshRenderer", "material": "material:Barrel"})", nullptr},
      {R"({"type": "MeshRenderer", "material": "material:Nope"})",
       R"(material: no material asset "Nope")"},
      {R"({"type": "MeshRenderer", "mesh": "mesh:cube"})", nullptr},
      {R"({"type": "MeshRenderer", "mesh": "mesh:sphere"})", nullptr},
      {R"({"type": "MeshRenderer", "mesh": "mesh:capsule"})", nullptr},
      {R"({"type": "MeshRenderer", "mesh": "mesh:cylinder"})", nullptr},
      {R"({"type": "MeshRenderer", "mesh": "mesh:cone"})", nullptr},
      {R"({"type": "MeshRenderer", "mesh": "mesh:plane"})", nullptr},
      {R"({"type": "MeshRenderer", "mesh": "mesh:quad"})", nullptr},
      {R"({"type": "MeshRenderer", "mesh": "mesh:teapot"})", R"(mesh: no mesh asset "teapot")"},
      {R"({"type": "PostProcessVolume", "profile": "profile:Main"})", nullptr},
      {R"({"type": "PostProcessVolume", "profile": "profile:Nope"})",
       R"(profile: no profile asset "Nope")"},
      {R"({"type": "Image", "sprite": "sprite:circle"})", nullptr},
      {R"({"type": "Image", "sprite": "sprite:Nope"})", R"(sprite: no sprite asset "Nope")"},
      {R"({"type": "TextElement", "font": "font:DejaVuSans"})", nullptr},
      {R"({"type": "TextElement", "font": "font:Nope"})", R"(font: no font asset "Nope")"},
      {R"({"type": "AnimationStateMachine", "controller": "animator:Door"})", nullptr},
      {R"({"type": "AnimationStateMachine", "controller": "animator:Nope"})",
       R"(controller: no animator asset "Nope")"},
      {R"({"type": "MeshRenderer", "mesh": "material:Barrel"})",
       R"(mesh: expected "mesh:NAME" or null, got "material:Barrel")"},
  };
  for (const Case& c : cases) {
    std::string error = Load(c.component);
    if (!c.refusal) {
      EXPECT_EQ(error, "") << c.component;
      continue;
    }
    // Only the end is compared, so whatever the loader puts before the field name is left open.
    EXPECT_TRUE(error.ends_with(c.refusal)) << c.component << " gave: " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace ls
