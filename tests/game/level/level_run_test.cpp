// The tap-mode level end to end through build/bin/lockshot: a script taps every enemy during
// aiming, and the state dump shows the early end with its time bonus.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/platform/runner/run_lockshot.h"

namespace ls::test {
namespace {

using Json = nlohmann::ordered_json;

TEST(LevelRunTest, TappingEveryEnemyEndsAimingEarlyWithTheTimeBonus) {
  TempDir dir;
  // Aiming begins three real seconds in; its first tick ends one second later.
  dir.Write("script.json", R"([
    {"at": 3.3, "tap": "/Enemy(Clone)/Hips/Spine/Chest"},
    {"at": 3.45, "tap": "/Enemy(Clone)[2]/Hips/Spine/Chest"},
    {"at": 3.6, "tap": "/Enemy(Clone)[1]/Hips/Spine/Chest"},
    {"at": 3.8, "dump": ")" + dir / "aiming.json" +
                               R"("},
    {"at": 4.5, "quit": true}])");
  RunResult r =
      RunLockshot("--headless --scene 'Level 2' --seed 3 --data-dir " + Quote(dir / "data") +
                  " --input " + Quote(dir / "script.json") + " --dump " + Quote(dir / "end.json") +
                  // Only the ragdoll enemy, so that the script knows the paths to tap.
                  " --set '/GameManager#GameManager.EnemiesToSpawn=[\"template:Enemy\"]'");
  ASSERT_EQ(r.status, 0) << r.output;

  Json during = ReadJson(dir / "aiming.json");
  const Json* gmDuring = FindComponent(during, "/GameManager", "GameManager");
  ASSERT_NE(gmDuring, nullptr);
  EXPECT_EQ((*gmDuring)["targeting"], true);
  EXPECT_EQ((*gmDuring)["enemiesLocked"], true);
  const Json* cross = FindComponent(during, "/HUD/cross(Clone)", "UiRect");
  EXPECT_NE(cross, nullptr);
  // Nothing scores before the locked shots, which begin once aiming has ended.
  EXPECT_EQ((*FindComponent(during, "/HUD/ScoreText", "TextElement"))["text"], "0");

  Json end = ReadJson(dir / "end.json");
  const Json* gm = FindComponent(end, "/GameManager", "GameManager");
  ASSERT_NE(gm, nullptr);
  EXPECT_EQ((*gm)["aimingDone"], true);
  EXPECT_EQ((*gm)["enemiesLocked"], true);
  EXPECT_EQ((*gm)["aimingTimeDif"], 8);
  EXPECT_EQ(
      (*gm)["AIsToShoot"],
      Json::parse(R"(["/Enemy(Clone)#NPC", "/Enemy(Clone)[1]#NPC", "/Enemy(Clone)[2]#NPC"])"));
  EXPECT_EQ((*gm)["AIs"].size(), 4u) << "three enemies and the civilian";

  const Json* tm = FindComponent(end, "/HUD/TargetManager", "TargetManager");
  ASSERT_NE(tm, nullptr);
  EXPECT_EQ((*tm)["targets"], Json::parse(R"(["/Enemy(Clone)/Hips/Spine/Chest",
      "/Enemy(Clone)[2]/Hips/Spine/Chest", "/Enemy(Clone)[1]/Hips/Spine/Chest"])"));
  EXPECT_EQ(
      (*tm)["crossList"],
      Json::parse(R"j(["/HUD/cross(Clone)", "/HUD/cross(Clone)[1]", "/HUD/cross(Clone)[2]"])j"));
  // The markers are on screen, each over its own enemy.
  std::vector<std::pair<float, float>> markers;
  for (const Json& o : end["objects"]) {
    if (o["path"].get<std::string>().rfind("/HUD/cross(Clone)", 0) != 0) continue;
    float x = o["position"][0], y = o["position"][1];
    EXPECT_TRUE(x > 0 && x < 1280 && y > 0 && y < 720) << o["path"];
    for (auto [ox, oy] : markers) EXPECT_GT(std::hypot(x - ox, y - oy), 20) << o["path"];
    markers.push_back({x, y});
  }
  EXPECT_EQ(markers.size(), 3u);

  EXPECT_EQ((*FindComponent(end, "/HUD/AimingDone/SecondsLeft", "TextElement"))["text"],
            "+8 SECONDS");
  EXPECT_EQ((*FindComponent(end, "/HUD/LevelText", "TextElement"))["text"], "LEVEL 2");
  const Json* web = nullptr;
  for (const Json& o : end["objects"])
    for (const Json& c : o["components"])
      if (c["type"] == "WebManager") web = &c["fields"];
  ASSERT_NE(web, nullptr);
  EXPECT_EQ((*web)["SecondaryScoreFloat"], 8);
}

// A level opened on its own scene, not reached through the chain from the first, shows its own
// place in the chain and stores it (which its success counts on from), whatever the store held
// from an earlier run.
TEST(LevelRunTest, ALevelStartedOnItsSceneShowsItsOwnNumber) {
  struct Case {
    const char* scene;
    const char* store;  // --store arguments
    int number;
  } cases[] = {
      {"Level 2", "", 2},
      {"Town Square", "--store levelNumber=int:9", 3},
      {"High Noon", "--store levelNumber=int:1", 12},
      {"Level 1 Tutorial", "--store levelNumber=int:6", 1},
  };
  // Past the first level's opening lesson, which holds its level controller back.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    TempDir dir;
    RunResult r =
        RunLockshot("--headless --seed 1 --frames 200 --scene " + Quote(c.scene) + " " + c.store +
                    " --data-dir " + Quote(dir / "data") + " --dump " + Quote(dir / "end.json"));
    ASSERT_EQ(r.status, 0) << r.output;
    Json end = ReadJson(dir / "end.json");
    const Json* gm = FindComponent(end, "/GameManager", "GameManager");
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ((*gm)["levelNumber"], c.number);
    EXPECT_EQ((*FindComponent(end, "/HUD/LevelText", "TextElement"))["text"],
              "LEVEL " + std::to_string(c.number));
    EXPECT_EQ(end["store"]["levelNumber"]["int"], c.number);
  }
}

}  // namespace
}  // namespace ls::test
