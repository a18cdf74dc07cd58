// Start-up: analytics, the score service, the launch event, the first level and the record of
// the last level loaded.
#include <gtest/gtest.h>

#include "game/level/level_loader.h"
#include "game/level/loader.h"
#include "tests/game/score_service/score_service_fixture.h"

namespace lockshot::test {
namespace {

// Drives the start-up through small scene files written to disk: a test loads one, steps a few
// frames and compares the current scene, the store, the analytics list and the log. SetUp writes a
// start scene holding a LevelLoader and a WebManager, plus two levels that contain nothing but a
// ground object. The two list helpers keep the order of their entries, so comparing a whole list
// also proves that nothing extra was reported.
class LevelLoaderTest : public ScoreServiceTest {
 protected:
  void SetUp() override {
    Scene("Loader", R"([
      {"name": "LevelLoader", "components": [{"type": "LevelLoader"}]},
      {"name": "WebManager", "components": [{"type": "WebManager",
        "firstSceneName": "Level 1 Tutorial"}]}])");
    Scene("Level 1 Tutorial", R"([{"name": "Ground"}])");
    Scene("Level 2", R"([{"name": "Ground"}])");
  }
  std::vector<std::string> DesignEvents() {
    std::vector<std::string> names;
    for (auto& e : AnalyticsEvents())
      if (e["kind"] == "design") names.push_back(e["name"]);
    return names;
  }
  std::vector<std::string> InfoLines() {
    std::vector<std::string> lines;
    for (const ls::LogLine& l : ls::Log::Lines())
      if (l.level == ls::LogLevel::Info) lines.push_back(l.text);
    return lines;
  }
};

TEST_F(LevelLoaderTest, FreshStartLoadsTheFirstLevelAndReportsAFirstLaunch) {
  ASSERT_TRUE(Load("Loader"));
  game->Frames(2);
  EXPECT_EQ(engine().CurrentScene(), "Level 1 Tutorial");
  EXPECT_EQ(store().GetText("CurrentLevel"), "Level 1 Tutorial");
  EXPECT_EQ(DesignEvents(), std::vector<std::string>{"FirstAppLaunch"});
  EXPECT_TRUE(engine().Require<ls::AnalyticsSystem>().analytics.IsInitialized());

  // The loader and the service survive the load; the service is set up and hears links.
  LevelLoader* loader = engine().FindFirstActive<LevelLoader>();
  ASSERT_NE(loader, nullptr);
  EXPECT_TRUE(loader->gameInitialized);
  EXPECT_EQ(loader->currentLevelName, "Level 1 Tutorial");
  WebManager* web = engine().FindFirstActive<WebManager>();
  ASSERT_NE(web, nullptr);
  EXPECT_TRUE(web->initialized);
  EXPECT_EQ(Links().ListenerCount(), 1u);
  EXPECT_EQ(InfoLines(), std::vector<std::string>{"Level 1 Tutorial"});
}

TEST_F(LevelLoaderTest, StoredLevelProgressMakesItAReturningLaunch) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "FirstAppLaunch"}, {"levelNumber", "AppLaunch"}, {"LevelNumber", "AppLaunch"}};
  for (const auto& [key, event] : cases) {
    SCOPED_TRACE(key);
    // Start reopens the same data dir, so DeleteAll has to follow it and precede the load:
    // otherwise the level record or progress key of the previous round would decide this launch.
    // The scene files stay on disk and need no rewriting.
    Start();
    store().DeleteAll();
    if (*key) store().SetInt(key, 2);
    ASSERT_TRUE(Load("Loader"));
    game->Frames(2);
    EXPECT_EQ(DesignEvents(), std::vector<std::string>{event});
  }
}

TEST_F(LevelLoaderTest, EveryLoadButTheStartupSceneIsRecorded) {
  ASSERT_TRUE(Load("Loader"));
  game->Frames(2);
  // Drops the line logged for "Level 1 Tutorial", so the list below counts just the loads
  // requested from here on.
  ls::Log::Clear();

  engine().RequestSceneLoad("Level 2");
  game->Frames(1);
  EXPECT_EQ(store().GetText("CurrentLevel"), "Level 2");
  // The same level a second time: the log gets a line per load, not per change of level.
  engine().RequestSceneLoad("Level 2");
  game->Frames(1);
  EXPECT_EQ(InfoLines(), (std::vector<std::string>{"Level 2", "Level 2"}));

  ls::Log::Clear();
  engine().RequestSceneLoad("Loader");
  game->Frames(1);
  EXPECT_EQ(engine().CurrentScene(), "Loader");
  EXPECT_EQ(store().GetText("CurrentLevel"), "Level 2");
  EXPECT_TRUE(InfoLines().empty());
}

TEST_F(LevelLoaderTest, AnInitializedLoaderDoesNothing) {
  // Replaces the start scene that SetUp wrote, so it must come before Load.
  Scene("Loader", R"([
    {"name": "LevelLoader", "components": [{"type": "LevelLoader", "gameInitialized": true}]},
    {"name": "WebManager", "components": [{"type": "WebManager"}]}])");
  ASSERT_TRUE(Load("Loader"));
  game->Frames(3);
  EXPECT_EQ(engine().CurrentScene(), "Loader");
  EXPECT_TRUE(AnalyticsEvents().empty());
  EXPECT_FALSE(engine().Require<ls::AnalyticsSystem>().analytics.IsInitialized());
  // With the loader idle the service stays uninitialized as well and hears no links: being in the
  // scene is not enough to set it up.
  EXPECT_FALSE(engine().FindFirstActive<WebManager>()->initialized);
  EXPECT_EQ(Links().ListenerCount(), 0u);
  EXPECT_FALSE(store().HasKey("CurrentLevel"));
}

TEST_F(LevelLoaderTest, LoaderOnlyInitialisesAnalytics) {
  // Loader is a different component from LevelLoader: it brings analytics up but reports no launch
  // event and requests no scene.
  Scene("Other", R"([{"name": "Start", "components": [{"type": "Loader"}]}])");
  ASSERT_TRUE(Load("Other"));
  game->Frames(2);
  EXPECT_TRUE(engine().Require<ls::AnalyticsSystem>().analytics.IsInitialized());
  EXPECT_TRUE(AnalyticsEvents().empty());
  EXPECT_EQ(engine().CurrentScene(), "Other");
}

}  // namespace
}  // namespace lockshot::test
