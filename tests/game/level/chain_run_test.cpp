// The whole chain of levels played by itself in one run of the real program, from the start-up
// scene through every level to the last stage and back to the first, read from the dump the
// player leaves at each level's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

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

// Each level's number, the difficulty and the running score are carried on to the next: the
// numbers count up from 1, the last stage raises the difficulty for the lap after it, and every
// level's score adds to the total of the one before.
TEST(ChainRun, EveryLevelToTheLastStageAndBackToTheFirstCarriesItsNumbersOn) {
  const size_t chain = ShippedLevels().size();
  ASSERT_GT(chain, 1u);
  TempDir d;
  RunResult run = RunLockshot(
      "--headless --dt 0.0166666667 --seed 5 --autoplay --autoplay-levels " +
          std::to_string(chain + 1) + " --seconds 1200 --autoplay-dumps " + Quote(d / "ends") +
          " --data-dir " + Quote(d / "data") + " --dump " + Quote(d / "dump.json"),
      600);
  ASSERT_EQ(run.status, 0) << run.output;
  const auto last = ReadJson(d / "dump.json");
  ASSERT_TRUE(last.is_object());
  EXPECT_EQ(LogProblems(last), "");

  std::vector<std::filesystem::path> ends;
  for (const auto& entry : std::filesystem::directory_iterator(d / "ends"))
    if (entry.path().extension() == ".json") ends.push_back(entry.path());
  std::sort(ends.begin(), ends.end());
  ASSERT_EQ(ends.size(), chain + 1);

  std::string expected = "Level 1 Tutorial";
  int total = 0;
  for (size_t i = 0; i < ends.size(); ++i) {
    SCOPED_TRACE(ends[i].filename().string());
    const auto dump = ReadJson(ends[i].string());
    ASSERT_TRUE(dump.is_object());
    ASSERT_EQ(dump["scenes"][0], expected);
    const auto* gm = FindComponent(dump, "/GameManager", "GameManager");
    const auto* hud = FindComponent(dump, "/HUD", "UI_Manager");
    ASSERT_NE(gm, nullptr);
    ASSERT_NE(hud, nullptr);
    const auto* success = FindObject(dump, (*hud)["successCanvas"].get<std::string>());
    ASSERT_NE(success, nullptr);
    EXPECT_TRUE((*success)["activeInHierarchy"].get<bool>());

    const int lap = static_cast<int>(i / chain);
    EXPECT_EQ((*gm)["levelNumber"], static_cast<int>(i % chain) + 1);
    EXPECT_EQ((*gm)["difficultyFactor"], lap);
    EXPECT_EQ((*gm)["isLastStage"], i % chain == chain - 1);
    EXPECT_EQ(dump["store"]["levelNumber"]["int"], (*gm)["levelNumber"].get<int>() + 1);
    const int score = (*gm)["levelScore"].get<int>();
    EXPECT_GT(score, 0);
    total += score;
    EXPECT_EQ((*gm)["totalScore"], total);
    expected = (*hud)["NextSceneToLoad"].get<std::string>();
  }
  EXPECT_EQ(last["store"]["difficultyFactor"]["int"], 1);
}

}  // namespace
}  // namespace lockshot::test
