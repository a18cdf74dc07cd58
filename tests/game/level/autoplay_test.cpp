// The self-playing run through the real program: every shipped level from its start to a success
// and, with nothing locked, to a failure, the same seed giving the same run, and the screenshots
// of a level's phases.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/game/level/autoplay_runs.h"
#include "tests/platform/runner/run_lockshot.h"

namespace lockshot::test {
namespace {

using ls::test::FindComponent;
using ls::test::FindObject;
using ls::test::Quote;
using ls::test::ReadJson;
using ls::test::RunLockshot;
using ls::test::RunResult;
using ls::test::TempDir;

// One level played by itself, ending on its end overlay.
RunResult PlayLevel(const TempDir& d, const std::string& scene, const std::string& dump,
                    const std::string& extra = "", const std::string& dt = "0.0166666667") {
  return RunLockshot("--headless --dt " + dt + " --seed 5 --autoplay --autoplay-levels 1 " +
                         std::string("--seconds 120 --scene ") + Quote(scene) + " --data-dir " +
                         Quote(d / "data") + " --dump " + Quote(d / dump) + " " + extra,
                     120);
}

TEST(Autoplay, EveryShippedLevelPlaysToASuccess) {
  std::vector<std::string> levels = ShippedLevels();
  ASSERT_FALSE(levels.empty());
  for (const std::string& scene : levels) {
    SCOPED_TRACE(scene);
    TempDir d;
    RunResult run = PlayLevel(d, scene, "dump.json");
    ASSERT_EQ(run.status, 0) << run.output;
    auto dump = ReadJson(d / "dump.json");
    ASSERT_TRUE(dump.is_object());
    EXPECT_EQ(LogProblems(dump), "");
    // The run ended on the overlay, long before its time ran out.
    EXPECT_LT(dump["realtime"].get<double>(), 100.0);
    EXPECT_EQ(dump["scenes"][0], scene);
    const auto* hud = FindComponent(dump, "/HUD", "UI_Manager");
    ASSERT_NE(hud, nullptr);
    const auto* success = FindObject(dump, (*hud)["successCanvas"].get<std::string>());
    const auto* fail = FindObject(dump, (*hud)["failCanvas"].get<std::string>());
    ASSERT_NE(success, nullptr);
    ASSERT_NE(fail, nullptr);
    EXPECT_TRUE((*success)["activeInHierarchy"].get<bool>());
    EXPECT_FALSE((*fail)["activeInHierarchy"].get<bool>());
    const auto* gm = FindComponent(dump, "/GameManager", "GameManager");
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ(dump["store"]["levelNumber"]["int"], (*gm)["levelNumber"].get<int>() + 1);
    EXPECT_GT((*gm)["levelScore"].get<int>(), 0);
  }
}

// A player who locks nothing: prompts and lessons are passed as they come (the first level's
// lesson only ever asks for a look around, which never comes), the countdown runs out, and those
// left standing fire back. A bonus stage has nobody to fire back: it ends on its success overlay
// with no bottle hit.
TEST(Autoplay, EveryShippedLevelEndsOnItsFailureOverlayWhenNothingIsLocked) {
  std::vector<std::string> levels = ShippedLevels();
  ASSERT_FALSE(levels.empty());
  for (const std::string& scene : levels) {
    SCOPED_TRACE(scene);
    TempDir d;
    // Nothing to aim at, so frames twice as long change nothing but the test's time.
    RunResult run = PlayLevel(d, scene, "dump.json", "--autoplay-locks 0", "0.0333");
    ASSERT_EQ(run.status, 0) << run.output;
    auto dump = ReadJson(d / "dump.json");
    ASSERT_TRUE(dump.is_object());
    EXPECT_EQ(LogProblems(dump), "");
    EXPECT_LT(dump["realtime"].get<double>(), 100.0);
    EXPECT_EQ(dump["scenes"][0], scene);
    const auto* locks = FindComponent(dump, "/HUD/TargetManager", "TargetManager");
    ASSERT_NE(locks, nullptr);
    EXPECT_EQ((*locks)["targets"], nlohmann::ordered_json::array());
    const auto* gm = FindComponent(dump, "/GameManager", "GameManager");
    const auto* hud = FindComponent(dump, "/HUD", "UI_Manager");
    ASSERT_NE(gm, nullptr);
    ASSERT_NE(hud, nullptr);
    const bool bonus = (*gm)["isBonusStage"].get<bool>();
    const auto* success = FindObject(dump, (*hud)["successCanvas"].get<std::string>());
    const auto* fail = FindObject(dump, (*hud)["failCanvas"].get<std::string>());
    ASSERT_NE(success, nullptr);
    ASSERT_NE(fail, nullptr);
    EXPECT_EQ((*fail)["activeInHierarchy"].get<bool>(), !bonus);
    EXPECT_EQ((*success)["activeInHierarchy"].get<bool>(), bonus);
    if (bonus) {
      const auto* caption = FindComponent(dump, "/HUD/TargetText", "TextElement");
      ASSERT_NE(caption, nullptr);
      EXPECT_EQ((*caption)["text"].get<std::string>().rfind("0 / ", 0), 0u) << (*caption)["text"];
    } else {
      // A failure outside a competition starts the running score again from nothing.
      EXPECT_EQ((*gm)["totalScore"], 0);
    }
  }
}

// Drag mode with the first level's lesson, tap mode with spawns: the player's hesitations come
// from the engine's seeded random source only.
TEST(Autoplay, TheSameSeedPlaysTheSameWay) {
  for (const char* scene : {"Level 1 Tutorial", "Level 2"}) {
    SCOPED_TRACE(scene);
    TempDir first, second;
    ASSERT_EQ(PlayLevel(first, scene, "dump.json").status, 0);
    ASSERT_EQ(PlayLevel(second, scene, "dump.json").status, 0);
    auto a = ReadJson(first / "dump.json"), b = ReadJson(second / "dump.json");
    ASSERT_TRUE(a.is_object());
    EXPECT_EQ(a.dump(), b.dump());
  }
}

TEST(Autoplay, EveryPhaseOfALevelIsPhotographedInTheFolderNamed) {
  TempDir d;
  RunResult run = PlayLevel(d, "Level 2", "dump.json", "--autoplay-shots " + Quote(d / "shots"));
  ASSERT_EQ(run.status, 0) << run.output;
  for (const char* phase : {"1-prompt", "2-aiming", "3-shots", "4-end"}) {
    std::string file = d / ("shots/01-level-2-" + std::string(phase) + ".png");
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    std::ifstream in(file, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG") << file;
  }
}

// The scene loads of a run, in order, from its log.
std::vector<std::string> ScenesLoaded(const nlohmann::ordered_json& dump,
                                      const std::vector<std::string>& levels) {
  std::vector<std::string> loaded;
  for (const auto& line : dump["log"])
    if (line["level"] == "info" &&
        std::find(levels.begin(), levels.end(), line["text"]) != levels.end())
      loaded.push_back(line["text"]);
  return loaded;
}

// From the start-up scene, which logs every scene that loads: NEXT after a success follows the
// HUDs' chain; RETRY after a failure (a countdown of nothing, so nothing is locked) loads the same
// level again. Both need the level HUD's scene buttons.
TEST(Autoplay, TheEndButtonsLeadOnAfterASuccessAndBackAfterAFailure) {
  std::ifstream hud(std::string(LOCKSHOT_TEST_SOURCE) + "/assets/templates/LevelHUD.json");
  std::stringstream text;
  text << hud.rdbuf();
  if (text.str().find("\"nextScene\": true") == std::string::npos)
    GTEST_SKIP() << "the level HUD has no NEXT button yet";
  std::vector<std::string> levels = ShippedLevels();

  TempDir chain;
  ASSERT_EQ(RunLockshot("--headless --dt 0.0166666667 --seed 5 --autoplay --autoplay-levels 3 "
                        "--seconds 300 --data-dir " +
                            Quote(chain / "data") + " --dump " + Quote(chain / "dump.json"),
                        120)
                .status,
            0);
  auto played = ReadJson(chain / "dump.json");
  std::vector<std::string> loaded = ScenesLoaded(played, levels);
  ASSERT_EQ(loaded.size(), 3u) << played["log"].dump();
  EXPECT_EQ(loaded[0], "Level 1 Tutorial");
  for (size_t i = 0; i + 1 < loaded.size(); ++i) {
    // Each level's HUD names the one after it.
    std::ifstream in(std::string(LOCKSHOT_TEST_SOURCE) + "/assets/scenes/" + loaded[i] + ".json");
    std::stringstream scene;
    scene << in.rdbuf();
    EXPECT_NE(scene.str().find("\"NextSceneToLoad\": \"" + loaded[i + 1] + "\""), std::string::npos)
        << loaded[i] << " -> " << loaded[i + 1];
  }

  TempDir retry;
  ASSERT_EQ(RunLockshot("--headless --dt 0.0166666667 --seed 5 --autoplay --autoplay-levels 2 "
                        "--seconds 300 --store hasPlayedTutorial1=int:1 "
                        "--set '/GameManager#GameManager.countdownTime=0' --data-dir " +
                            Quote(retry / "data") + " --dump " + Quote(retry / "dump.json"),
                        120)
                .status,
            0);
  auto failed = ReadJson(retry / "dump.json");
  EXPECT_EQ(ScenesLoaded(failed, levels),
            (std::vector<std::string>{"Level 1 Tutorial", "Level 1 Tutorial"}));
  const auto* hudFields = FindComponent(failed, "/HUD", "UI_Manager");
  ASSERT_NE(hudFields, nullptr);
  const auto* fail = FindObject(failed, (*hudFields)["failCanvas"].get<std::string>());
  ASSERT_NE(fail, nullptr);
  EXPECT_TRUE((*fail)["activeInHierarchy"].get<bool>());
}

TEST(Autoplay, ItsSettingsWithoutTheFlagOrWithABadCountAreUsageErrors) {
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"--autoplay-shots out", "--autoplay-shots and --autoplay-levels need --autoplay"},
      {"--autoplay-levels 2", "--autoplay-shots and --autoplay-levels need --autoplay"},
      {"--autoplay --autoplay-levels few", "--autoplay-levels takes a number of levels: few"},
      {"--autoplay --autoplay-levels -1",
       "--autoplay-levels takes a number of levels from 0 to 1000000: -1"},
      {"--autoplay-locks 0", "--autoplay-dumps and --autoplay-locks need --autoplay"},
      {"--autoplay-dumps out", "--autoplay-dumps and --autoplay-locks need --autoplay"},
      {"--autoplay --autoplay-locks all", "--autoplay-locks takes a number of locks: all"},
  };
  for (const Case& c : cases) {
    RunResult r = RunLockshot(std::string("--headless --frames 1 ") + c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << ": " << r.output;
  }
}

}  // namespace
}  // namespace lockshot::test
