// The shipped "Level 2" through build/bin/lockshot: every enemy tapped during aiming is shot by
// the sequence that follows, and the sequence ends with the locks and markers cleared.
#include <gtest/gtest.h>

#include "tests/platform/runner/run_lockshot.h"

namespace ls::test {
namespace {

using Json = nlohmann::ordered_json;

TEST(ShotRunTest, EveryTappedEnemyIsShotAndTheLocksClearWhenTheSequenceEnds) {
  TempDir dir;
  // Aiming ends about four seconds in; three shots and the end entries take 1.46 timeline
  // seconds at 0.65 of real time.
  dir.Write("script.json", R"([
    {"at": 3.3, "tap": "/Enemy(Clone)/Hips/Spine/Chest"},
    {"at": 3.45, "tap": "/Enemy(Clone)[2]/Hips/Spine/Chest"},
    {"at": 3.6, "tap": "/Enemy(Clone)[1]/Hips/Spine/Chest"},
    {"at": 5.0, "dump": ")" + dir / "shooting.json" +
                               R"("},
    {"at": 7.0, "quit": true}])");
  RunResult r =
      RunLockshot("--headless --scene 'Level 2' --seed 3 --data-dir " + Quote(dir / "data") +
                  " --input " + Quote(dir / "script.json") + " --dump " + Quote(dir / "end.json") +
                  " --set '/GameManager#GameManager.EnemiesToSpawn=[\"template:Enemy\"]'");
  ASSERT_EQ(r.status, 0) << r.output;

  Json during = ReadJson(dir / "shooting.json");
  const Json* player = FindComponent(during, "/Player", "PlayerDeadZoneAim");
  ASSERT_NE(player, nullptr);
  EXPECT_EQ((*player)["deadeye"], true);
  EXPECT_EQ((*FindComponent(during, "/HUD/TargetManager", "TargetManager"))["targets"].size(), 3u);

  Json end = ReadJson(dir / "end.json");
  for (const char* enemy : {"/Enemy(Clone)", "/Enemy(Clone)[1]", "/Enemy(Clone)[2]"}) {
    const Json* npc = FindComponent(end, enemy, "NPC");
    ASSERT_NE(npc, nullptr) << enemy;
    EXPECT_EQ((*npc)["dead"], true) << enemy;
  }
  player = FindComponent(end, "/Player", "PlayerDeadZoneAim");
  EXPECT_EQ((*player)["deadeye"], false);
  EXPECT_EQ((*player)["canShoot"], false);
  const Json* tm = FindComponent(end, "/HUD/TargetManager", "TargetManager");
  EXPECT_TRUE((*tm)["targets"].empty());
  EXPECT_TRUE((*tm)["crossList"].empty());
  EXPECT_EQ(FindComponent(end, "/HUD/cross(Clone)", "UiRect"), nullptr);
  // Three chest locks at the level's body points.
  EXPECT_EQ((*FindComponent(end, "/HUD/ScoreText", "TextElement"))["text"], "300");
}

}  // namespace
}  // namespace ls::test
