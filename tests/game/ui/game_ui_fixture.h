#pragma once
// A headless engine with the UI, render and game UI types, loading scenes written inline into a
// temporary asset folder (with its own language files and sprites), stepped with a fixed frame
// time. The localisation table is class-wide, so every test starts from a fresh one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/ui/register_ui.h"
#include "game/ui/x_localization.h"
#include "platform/audio/audio.h"
#include "platform/core/camera.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace lockshot::test {

class GameUiFixture : public ::testing::Test {
 protected:
  GameUiFixture() {
    ls::RegisterCoreComponents();
    ls::RegisterRenderComponents();
    ls::RegisterUiComponents();
    ls::RegisterAudioComponents();  // the shipped menu plays its theme
    RegisterGameUiComponents();
    XLocalization::Reset();
    static int counter = 0;
    root_ = std::filesystem::temp_directory_path() /
            ("lockshot-game-ui-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(root_ / "scenes");
    std::filesystem::create_directories(root_ / "materials");
    std::filesystem::create_directories(root_ / "resources" / "Localization");
    std::filesystem::create_directory_symlink(
        std::filesystem::path(LOCKSHOT_TEST_SOURCE) / "assets" / "fonts", root_ / "fonts");
    engine.assets.root = root_.string();
    engine.screen = {1280, 720};
    ui = engine.AddSystem(std::make_unique<ls::UiSystem>(engine, nullptr));
    XLocalization::UseAssets(engine.assets);
    ls::Log::SetEcho(false);
    ls::Log::Clear();
  }
  ~GameUiFixture() override {
    XLocalization::Reset();
    ls::Log::SetEcho(true);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // A file below the asset folder, e.g. "resources/Localization/English.txt".
  void WriteFile(const std::string& relative, const std::string& content) {
    std::filesystem::path p = root_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  void Language(const std::string& name, const std::string& content) {
    WriteFile("resources/Localization/" + name + ".txt", content);
  }

  // Loads a scene of these objects (a JSON list); the test fails with the loader's line if refused.
  bool Load(const std::string& objects) {
    std::ofstream(root_ / "scenes" / "Test.json")
        << R"({"name": "Test", "objects": )" << objects << "}";
    std::string error;
    bool ok = engine.LoadSceneNow("Test", &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  ls::SceneObject& At(const std::string& path) {
    ls::SceneObject* o = engine.FindByPath(path);
    EXPECT_NE(o, nullptr) << path;
    return *o;
  }
  template <class T>
  T& Get(const std::string& path) {
    T* c = At(path).Find<T>();
    EXPECT_NE(c, nullptr) << path;
    return *c;
  }
  // Frames of a fixed real duration.
  void Frames(int count, float dt = 0.1f) {
    for (int i = 0; i < count; ++i) engine.Step(dt);
  }
  // The log lines of a level that contain `text`.
  static int LogCount(ls::LogLevel level, const std::string& text) {
    int n = 0;
    for (const ls::LogLine& l : ls::Log::Lines())
      if (l.level == level && l.text.find(text) != std::string::npos) ++n;
    return n;
  }

  ls::Engine engine;
  ls::UiSystem* ui = nullptr;

 private:
  std::filesystem::path root_;
};

}  // namespace lockshot::test
