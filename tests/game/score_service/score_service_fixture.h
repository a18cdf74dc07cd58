#pragma once
// An engine set up as the runner sets it up, on a data dir that outlives it (so a test can
// "restart the game"), loading scenes written inline next to the repository's own templates,
// events and fonts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "game/score_service/submit_score_ui.h"
#include "game/score_service/web_manager.h"
#include "platform/analytics/analytics_system.h"
#include "platform/events/events_system.h"
#include "platform/http/http_system.h"
#include "platform/links/links_system.h"
#include "platform/ui/ui.h"
#include "tests/support/game_test_engine.h"

namespace lockshot::test {

class ScoreServiceTest : public ::testing::Test {
 protected:
  ScoreServiceTest() {
    static int counter = 0;
    root_ =
        std::filesystem::temp_directory_path() /
        ("lockshot-score-service-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(root_ / "assets" / "scenes");
    std::filesystem::create_directories(root_ / "data");
    const std::filesystem::path shipped = std::filesystem::path(LOCKSHOT_TEST_SOURCE) / "assets";
    for (const char* folder : {"templates", "events", "fonts", "sprites"})
      std::filesystem::create_directory_symlink(shipped / folder, root_ / "assets" / folder);
    ls::Log::SetEcho(false);
    ls::Log::Clear();
    Start();
  }
  ~ScoreServiceTest() override {
    game.reset();
    ls::Log::SetEcho(true);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // A new engine on the same data dir: what the player sees after restarting the game.
  void Start() {
    game.reset();
    game = std::make_unique<ls::test::GameTestEngine>((root_ / "assets").string());
    ls::RegisterUiComponents();
    ls::Engine& e = game->engine;
    game->store = ls::KeyValueStore::Open(DataDir());
    e.store = game->store.get();
  }

  ls::Engine& engine() { return game->engine; }
  ls::KeyValueStore& store() { return *game->store; }
  std::string DataDir() const { return (root_ / "data").string(); }
  std::string AssetsDir() const { return (root_ / "assets").string(); }

  void Scene(const std::string& name, const std::string& objects) {
    std::ofstream(root_ / "assets" / "scenes" / (name + ".json"))
        << R"({"name": ")" << name << R"(", "objects": )" << objects << "}";
  }
  bool Load(const std::string& name) { return game->Load(name); }

  // A scene "Service" holding a WebManager with the repository's two events; `settings` are more
  // of its fields, as JSON members.
  WebManager* LoadService(const std::string& settings = "") {
    Scene("Service", R"([{"name": "WebManager", "components": [{"type": "WebManager",
        "ScorePostSuccessResponse": "event:ScorePostSuccessResponse",
        "ScorePostFailResponse": "event:ScorePostFailResponse",
        "firstSceneName": "First")" +
                         (settings.empty() ? "" : ", " + settings) + "}]}]");
    Scene("First", R"([{"name": "Ground"}])");
    if (!Load("Service")) return nullptr;
    return WebManager::Instance(engine());
  }

  ls::StringEvent& Event(const std::string& name) {
    return engine().Require<ls::EventsSystem>().Get(name);
  }
  ls::LaunchLinks& Links() { return engine().Require<ls::LinksSystem>().links; }
  ls::HttpClient& Http() { return engine().Require<ls::HttpSystem>().client; }
  nlohmann::ordered_json AnalyticsEvents() {
    return engine().Require<ls::AnalyticsSystem>().analytics.ToJson();
  }

  // Steps frames until `done`, letting the HTTP client wait for the network between frames (a
  // bounded wait for sockets, not game time): at most about 15 s.
  template <class F>
  bool StepUntil(F done) {
    for (int i = 0; i < 1500; ++i) {
      if (done()) return true;
      Http().WaitForActivity(10);
      engine().Step(1.0f / 60.0f);
    }
    return done();
  }

  bool LogHas(const std::string& text) const {
    for (const ls::LogLine& l : ls::Log::Lines())
      if (l.text == text) return true;
    return false;
  }

  std::unique_ptr<ls::test::GameTestEngine> game;

 private:
  std::filesystem::path root_;
};

}  // namespace lockshot::test
