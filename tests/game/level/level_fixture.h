#pragma once
// A headless engine with every module the level needs, loading small level scenes written inline
// next to the repository's templates, animators, sprites, fonts, profiles and materials.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "game/level/game_manager.h"
#include "game/level/ui_manager.h"
#include "game/player/player_dead_zone_aim.h"
#include "game/player/target_manager.h"
#include "game/score_service/web_manager.h"
#include "game/targets/activate_ragdoll.h"
#include "game/targets/npc.h"
#include "platform/animation/animation_state_machine.h"
#include "platform/audio/audio.h"
#include "platform/core/camera.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui.h"
#include "tests/support/game_test_engine.h"

namespace lockshot::test {

class LevelTest : public ::testing::Test {
 protected:
  LevelTest() {
    static int counter = 0;
    root_ = std::filesystem::temp_directory_path() /
            ("lockshot-level-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A folder of this name left by an earlier process that had the same id is stale.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "scenes");
    const std::filesystem::path shipped = std::filesystem::path(LOCKSHOT_TEST_SOURCE) / "assets";
    // Templates one by one, so that a test can add its own beside the shipped ones.
    std::filesystem::create_directories(root_ / "templates");
    for (const auto& entry : std::filesystem::directory_iterator(shipped / "templates"))
      std::filesystem::create_symlink(entry.path(), root_ / "templates" / entry.path().filename());
    for (const char* folder :
         {"animators", "sprites", "fonts", "profiles", "materials", "meshes", "audio", "events"})
      std::filesystem::create_directory_symlink(shipped / folder, root_ / folder);
    ls::Log::SetEcho(false);
    ls::Log::Clear();
    ls::RegisterUiComponents();
    ls::RegisterRenderComponents();
    ls::RegisterAnimationComponents();
    ls::RegisterAudioComponents();
    Restart();
  }
  ~LevelTest() override {
    game.reset();
    ls::Log::SetEcho(true);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // A fresh engine on the same assets, seeded alike: the same run again.
  void Restart() {
    game.reset();
    game = std::make_unique<ls::test::GameTestEngine>(root_.string());
  }

  ls::Engine& engine() { return game->engine; }
  ls::KeyValueStore& store() { return *game->store; }

  void Scene(const std::string& name, const std::string& objects) {
    std::ofstream(root_ / "scenes" / (name + ".json"))
        << R"({"name": ")" << name << R"(", "objects": )" << objects << "}";
  }

  // A level: player rig with the main camera at (0, 1.6, 0) looking along +z, the level HUD, the
  // shared audio and a GameManager with `settings` (JSON members) and `objects` beside it.
  std::string Level(const std::string& settings, const std::string& objects = "",
                    const std::string& playerSettings = "") {
    return R"([
      {"name": "Player", "tag": "Player", "components": [{"type": "PlayerDeadZoneAim",
         "camHolder": "@/Player/CamHolder", "UI": "@/HUD#UI_Manager")" +
           (playerSettings.empty() ? "" : ", " + playerSettings) + R"(}],
       "children": [{"name": "CamHolder", "position": [0, 1.6, 0], "children": [
         {"name": "Main Camera", "tag": "MainCamera", "components": [
           {"type": "Camera", "fieldOfView": 60},
           {"type": "PostProcessVolume", "profile": "profile:level_default"}]}]}]},
      {"name": "Audio", "components": [{"type": "AudioSource"},
         {"type": "AudioHandler", "Audio": "@/Audio#AudioSource"}]},
      {"name": "HUD", "template": "LevelHUD", "components": [{"type": "UI_Manager",
         "GM": "@/GameManager#GameManager"}]},
      {"name": "GameManager", "components": [{"type": "GameManager",
         "player": "@/Player#PlayerDeadZoneAim", "UI": "@/HUD#UI_Manager",
         "aHandler": "@/Audio#AudioHandler", "heartbeat": "audio:heartbeat",
         "endMusic": "audio:end_music", "suspenseMusic": "audio:suspense_music")" +
           (settings.empty() ? "" : ", " + settings) + R"(}]})" +
           (objects.empty() ? "" : ", " + objects) + "]";
  }

  bool LoadLevel(const std::string& settings, const std::string& objects = "",
                 const std::string& playerSettings = "") {
    Scene("Level", Level(settings, objects, playerSettings));
    return game->Load("Level");
  }

  // A level scene of the repository, beside the test's own.
  void ShippedScene(const std::string& name) {
    std::filesystem::create_symlink(
        std::filesystem::path(LOCKSHOT_TEST_SOURCE) / "assets" / "scenes" / (name + ".json"),
        root_ / "scenes" / (name + ".json"));
  }

  void Template(const std::string& name, const std::string& root) {
    std::ofstream(root_ / "templates" / (name + ".json"))
        << R"({"name": ")" << name << R"(", "root": )" << root << "}";
  }

  template <class T>
  T* Find(const std::string& path) {
    ls::SceneObject* o = engine().FindByPath(path);
    return o ? o->Find<T>() : nullptr;
  }
  GameManager& GM() { return *Find<GameManager>("/GameManager"); }
  PlayerDeadZoneAim& Player() { return *Find<PlayerDeadZoneAim>("/Player"); }
  TargetManager& Targets() { return *Find<TargetManager>("/HUD/TargetManager"); }
  ls::Camera& MainCamera() { return *ls::Camera::Main(engine()); }
  std::string Text(const std::string& path) { return Find<ls::TextElement>(path)->text; }

  void Frames(int n, float dt = 1.0f / 60.0f) { game->Frames(n, dt); }
  // Steps frames of `dt` real seconds until `seconds` of real time have passed.
  void RealSeconds(double seconds, float dt = 1.0f / 60.0f) {
    Frames(static_cast<int>(std::lround(seconds / dt)), dt);
  }
  template <class F>
  bool StepUntil(F done, int maxFrames, float dt = 1.0f / 60.0f) {
    return game->StepUntil(done, maxFrames, dt);
  }

  std::unique_ptr<ls::test::GameTestEngine> game;

 private:
  std::filesystem::path root_;
};

}  // namespace lockshot::test
