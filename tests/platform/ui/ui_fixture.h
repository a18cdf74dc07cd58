#pragma once
// A headless engine with the UI types and a UiSystem, loading scenes written inline into a
// temporary asset folder that shares the repository's fonts and sprites.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace ls::test {

// A target for buttons: counts its presses.
class ClickCounter : public Component {
 public:
  int presses = 0;
  static void Reflect(TypeBuilder<ClickCounter>& t) {
    t.Field("presses", &ClickCounter::presses);
    t.Method("Press", &ClickCounter::Press);
  }
  void Press() { ++presses; }
};

class UiFixture : public ::testing::Test {
 protected:
  // With `drawn`, the engine also has a headless render system whose UI pass the UiSystem joins.
  explicit UiFixture(bool drawn = false) {
    RegisterUiComponents();
    if (!ComponentRegistry::Global().Find("ClickCounter"))
      ComponentRegistry::Global().Register<ClickCounter>("ClickCounter");
    static int counter = 0;
    root_ = std::filesystem::temp_directory_path() /
            ("lockshot-ui-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A folder of this name left by an earlier process that had the same id is stale.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "scenes");
    std::filesystem::path assets = std::filesystem::path(LOCKSHOT_TEST_SOURCE) / "assets";
    std::filesystem::create_directory_symlink(assets / "fonts", root_ / "fonts");
    std::filesystem::create_directory_symlink(assets / "sprites", root_ / "sprites");
    engine.assets.root = root_.string();
    engine.screen = {1280, 720};
    if (drawn) render = engine.AddSystem(std::make_unique<RenderSystem>(engine));
    ui = engine.AddSystem(std::make_unique<UiSystem>(engine, render));
  }
  ~UiFixture() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // Loads a scene of these objects (a JSON list); the test fails with the loader's line if refused.
  bool Load(const std::string& objects) {
    std::string error = TryLoad(objects);
    EXPECT_EQ(error, "");
    return error.empty();
  }
  // The loader's message, empty when the scene loads.
  std::string TryLoad(const std::string& objects) {
    std::ofstream(root_ / "scenes" / "Ui.json")
        << R"({"name": "Ui", "objects": )" << objects << "}";
    std::string error;
    if (!engine.LoadSceneNow("Ui", &error) && error.empty()) error = "refused";
    return error;
  }
  SceneObject& At(const std::string& path) {
    SceneObject* o = engine.FindByPath(path);
    EXPECT_NE(o, nullptr) << path;
    return *o;
  }
  template <class T>
  T& Get(const std::string& path) {
    T* c = At(path).Find<T>();
    EXPECT_NE(c, nullptr) << path;
    return *c;
  }
  void Frame() { engine.Step(1.0f / 60); }
  // A tap the way the automation script makes one: down this frame, up the next.
  void Tap(Vec2 p, Vec2 release) {
    engine.beforeFrame = [&] { engine.input.TouchDown(0, p); };
    Frame();
    engine.beforeFrame = [&] { engine.input.TouchUp(0, release); };
    Frame();
    engine.beforeFrame = nullptr;
    Frame();
  }
  void Tap(Vec2 p) { Tap(p, p); }

  Engine engine;
  RenderSystem* render = nullptr;
  UiSystem* ui = nullptr;

 private:
  std::filesystem::path root_;

 public:
  std::string TempFile(const std::string& name) const { return (root_ / name).string(); }
};

}  // namespace ls::test
