// The level set-up on the controller's first frame: progress keys, difficulty, spawning into the
// two target lists, the score taken over and the HUD prepared.
#include <set>

#include "tests/game/level/level_fixture.h"

namespace lockshot::test {
namespace {

// A target as small as the lists need: a cube with its record.
constexpr const char* kDummy = R"({"name": "Dummy", "components": [
    {"type": "NPC", "isPerson": true}, {"type": "AimedCheck"}]})";

// Spawn points as scene objects and as the reference list that names them.
struct PointList {
  // Both strings are comma-separated JSON items without enclosing brackets. The tests wrap refs in
  // [ ] inside the controller's settings and hand objects to LoadLevel as its second argument, so
  // the names in the two must agree.
  std::string objects, refs;
};
// Point i stands at x = 2i - 5, z = 10 + i, so no two points share a place: prefix "P" with count
// 3 gives P0 at (-5, 10), P1 at (-3, 11) and P2 at (-1, 12). A count of 0 gives two empty strings.
PointList MakePoints(const std::string& prefix, int count) {
  PointList out;
  for (int i = 0; i < count; ++i) {
    std::string name = prefix + std::to_string(i);
    // The separator goes in front of each item but the first, since JSON takes no trailing comma.
    // The comma operator keeps both appends under the one if.
    if (i) out.objects += ", ", out.refs += ", ";
    out.objects += R"({"name": ")" + name + R"(", "position": [)" + std::to_string(i * 2 - 5) +
                   ", 0, " + std::to_string(10 + i) + "]}";
    out.refs += "\"@/" + name + "\"";
  }
  return out;
}

class LevelSetupTest : public LevelTest {};

TEST_F(LevelSetupTest, FirstStageStartsTheLevelCountAgain) {
  store().SetInt("levelNumber", 6);
  ASSERT_TRUE(LoadLevel(R"("isFirstStage": true)"));
  Frames(1);
  EXPECT_EQ(store().GetInt("levelNumber"), 1);
  EXPECT_EQ(GM().levelNumber, 1);
  EXPECT_EQ(Text("/HUD/LevelText"), "LEVEL 1");
}

TEST_F(LevelSetupTest, LaterStageShowsTheStoredLevelOrZeroOnAFreshInstall) {
  for (int stored : {0, 3}) {
    // For 0 nothing is written, so that pass runs with the key absent. It has to come before 3,
    // because the loop never removes the key again.
    if (stored) store().SetInt("levelNumber", stored);
    ASSERT_TRUE(LoadLevel(""));
    Frames(1);
    EXPECT_EQ(Text("/HUD/LevelText"), "LEVEL " + std::to_string(stored));
  }
}

TEST_F(LevelSetupTest, StoredDifficultyIsCappedAtFourUnlessTheSceneOverridesIt) {
  // The cap works from above alone: a stored 7 becomes 4, while -2 stays -2. With overrideDif the
  // scene's number replaces the stored one and is not capped, so 9 stays 9.
  struct Case {
    int stored;
    bool overrideDif;
    int scene;
    int expected;
  } cases[] = {{7, false, 2, 4},   {4, false, 0, 4}, {3, false, 0, 3},
               {-2, false, 0, -2}, {7, true, 2, 2},  {0, true, 9, 9}};
  for (const Case& c : cases) {
    store().SetInt("difficultyFactor", c.stored);
    ASSERT_TRUE(LoadLevel(R"("overrideDif": )" + std::string(c.overrideDif ? "true" : "false") +
                          R"(, "difficultyFactor": )" + std::to_string(c.scene)));
    Frames(1);
    EXPECT_EQ(GM().difficultyFactor, c.expected) << "stored " << c.stored;
  }
}

TEST_F(LevelSetupTest, SixEnemiesOnSixDistinctPointsFillBothLists) {
  Template("Dummy", kDummy);
  PointList points = MakePoints("P", 8);
  // The stored difficulty raises the head count: a base of 2 with difficulty 4 is expected to give
  // six enemies.
  store().SetInt("difficultyFactor", 4);
  ASSERT_TRUE(LoadLevel(R"("spawnsEnemies": true, "minEnemiesLevel": 2,
      "EnemiesToSpawn": ["template:Dummy"], "SpawnPoints": [)" +
                            points.refs + "]",
                        points.objects));
  Frames(1);
  GameManager& gm = GM();
  // These sizes are asserted, not just expected, because the loop below indexes both lists up to
  // 5.
  ASSERT_EQ(gm.AIs.size(), 6u);
  ASSERT_EQ(gm.AIsToShoot.size(), 6u);
  // A point leaves the list when an enemy takes it: 8 - 6 = 2.
  EXPECT_EQ(gm.SpawnPoints.size(), 2u);
  // A set drops duplicates, so two enemies on one point would leave fewer than six entries. Height
  // is left out, as the points all have y = 0.
  std::set<std::pair<float, float>> places;
  for (size_t i = 0; i < 6; ++i) {
    // Both lists must hold the very same NPC at the same index, not two copies of it.
    EXPECT_EQ(gm.AIs[i].Get(), gm.AIsToShoot[i].Get());
    EXPECT_EQ(gm.AIs[i]->player.Get(), &Player());
    ls::Vec3 p = gm.AIs[i]->Object().Position();
    places.insert({p.x, p.z});
  }
  EXPECT_EQ(places.size(), 6u);
  // The unused points are exactly the ones no enemy stands on.
  for (auto& left : gm.SpawnPoints)
    EXPECT_FALSE(places.count({left->Position().x, left->Position().z}));
}

TEST_F(LevelSetupTest, NoEnemiesWhenTheCountIsZeroOrLess) {
  Template("Dummy", kDummy);
  PointList points = MakePoints("P", 2);
  // No difficulty is stored here, so the base alone decides. The negative base checks that a count
  // below zero spawns nothing, just as zero does.
  for (int base : {0, -3}) {
    ASSERT_TRUE(LoadLevel(R"("spawnsEnemies": true, "minEnemiesLevel": )" + std::to_string(base) +
                              R"(, "EnemiesToSpawn": ["template:Dummy"], "SpawnPoints": [)" +
                              points.refs + "]",
                          points.objects));
    Frames(1);
    EXPECT_TRUE(GM().AIs.empty());
    EXPECT_EQ(GM().SpawnPoints.size(), 2u);
  }
}

TEST_F(LevelSetupTest, BarrelGroupAddsItsBarrelToAIsAndItsGuardsToAIsToShoot) {
  PointList points = MakePoints("T", 2);
  ASSERT_TRUE(LoadLevel(R"("spawnsTraps": true, "minTrapsLevel": 2,
      "TrapsToSpawn": ["template:BarrelGroup"], "TrapSpawnPoints": [)" +
                            points.refs + "]",
                        points.objects));
  Frames(1);
  GameManager& gm = GM();
  // Two groups are spawned, and each brings one barrel and two guards: 2 x 1 in AIs, 2 x 2 in
  // AIsToShoot.
  ASSERT_EQ(gm.AIs.size(), 2u);
  ASSERT_EQ(gm.AIsToShoot.size(), 4u);
  for (auto& barrel : gm.AIs) {
    EXPECT_TRUE(barrel->isExplosive);
    EXPECT_EQ(barrel->player.Get(), &Player());
  }
  for (auto& guard : gm.AIsToShoot) {
    EXPECT_TRUE(guard->isPerson);
    EXPECT_EQ(guard->player.Get(), &Player());
  }
  // The group's target is the player's scene object, whereas the NPCs above hold the player
  // component.
  ExplosiveAI* group = engine().FindByPath("/BarrelGroup(Clone)")->Find<ExplosiveAI>();
  EXPECT_EQ(group->target.Get(), &Player().Object());
}

TEST_F(LevelSetupTest, PlainTrapGoesIntoNeitherList) {
  PointList points = MakePoints("T", 1);
  ASSERT_TRUE(LoadLevel(R"("spawnsTraps": true, "minTrapsLevel": 1,
      "TrapsToSpawn": ["template:RopeTrap"], "TrapSpawnPoints": [)" +
                            points.refs + "]",
                        points.objects));
  Frames(1);
  // Without this check the empty lists below would also pass if no trap had been spawned at all.
  EXPECT_NE(engine().FindByPath("/RopeTrap(Clone)"), nullptr);
  EXPECT_TRUE(GM().AIs.empty());
  EXPECT_TRUE(GM().AIsToShoot.empty());
}

TEST_F(LevelSetupTest, CiviliansGoIntoAIsOnly) {
  Template("Bystander", R"({"name": "Bystander", "components": [
      {"type": "NPC", "isCivilian": true}, {"type": "AimedCheck"}]})");
  // Three points for two civilians, so the count comes from minCivsLevel and not from running out
  // of points.
  PointList points = MakePoints("C", 3);
  ASSERT_TRUE(LoadLevel(R"("spawnsCivilians": true, "minCivsLevel": 2,
      "CiviliansToSpawn": ["template:Bystander"], "CivilianSpawnPoints": [)" +
                            points.refs + "]",
                        points.objects));
  Frames(1);
  EXPECT_EQ(GM().AIs.size(), 2u);
  EXPECT_TRUE(GM().AIsToShoot.empty());
}

TEST_F(LevelSetupTest, BonusStageSpawnsNothingYetTakesOverTheScoreAndStartsTheCountdown) {
  Template("Dummy", kDummy);
  PointList points = MakePoints("P", 3);
  ASSERT_TRUE(LoadLevel(R"("isBonusStage": true, "spawnsEnemies": true, "minEnemiesLevel": 2,
      "EnemiesToSpawn": ["template:Dummy"], "SpawnPoints": [)" +
                            points.refs + "]",
                        points.objects));
  // The score has to be in place before the first frame, because the set-up copies it then.
  WebManager::Instance(engine())->PrimaryScoreInt = 1250;
  Frames(1);
  GameManager& gm = GM();
  EXPECT_TRUE(gm.AIs.empty());
  // An empty AIs could also mean an enemy that was spawned but not listed, so the scene itself is
  // searched for a clone.
  EXPECT_EQ(engine().FindByPath("/Dummy(Clone)"), nullptr);
  EXPECT_EQ(gm.totalScore, 1250);
  EXPECT_EQ(gm.scoreBeforeLevelStart, 1250);
  EXPECT_EQ(Text("/HUD/ScoreText"), "1250");
  EXPECT_EQ(Text("/HUD/CountdownText"), "PREPARE TO AIM!");
}

TEST_F(LevelSetupTest, SetUpCopiesTheHudAndPreparesEffectsAndTime) {
  ASSERT_TRUE(LoadLevel(R"("TimeScale": 0.9, "origChromatic": 0.05, "origVignette": 0.2,
      "countdownTime": 6)"));
  Frames(1);
  GameManager& gm = GM();
  UI_Manager& ui = *gm.UI;
  EXPECT_EQ(gm.countdownDisplay.Get(), ui.countdownDisplay.Get());
  EXPECT_EQ(gm.countDownBar.Get(), ui.countDownBar.Get());
  EXPECT_EQ(gm.scoreText.Get(), ui.ScoreText.Get());
  EXPECT_EQ(gm.postScoreScreen, ui.submitScoreUI);
  EXPECT_EQ(gm.heartBeat, ui.heartBeat);
  EXPECT_EQ(gm.initialCountdownTime, 6);
  EXPECT_FLOAT_EQ(engine().time.timeScale, 0.9f);
  ASSERT_TRUE(gm.postVolume);
  EXPECT_EQ(gm.postProfile.name, "level_default");
  ls::PostProfile* profile = ls::FindProfile(engine(), "level_default");
  ASSERT_NE(profile, nullptr);
  // The scene's origChromatic and origVignette are expected in the profile that the engine finds
  // by name, not just in the controller's own fields.
  EXPECT_FLOAT_EQ(profile->chromaticAberration, 0.05f);
  EXPECT_FLOAT_EQ(profile->vignette, 0.2f);
  // Looking around stays locked while the prompt is shown.
  EXPECT_FALSE(Player().canMouseLook);
}

// Three enemies are asked for with two points: two are placed, and the third leaves a log line
// instead of stopping the set-up.
TEST_F(LevelSetupTest, TooFewSpawnPointsIsReportedAndTheLevelGoesOn) {
  Template("Dummy", kDummy);
  PointList points = MakePoints("P", 2);
  ASSERT_TRUE(LoadLevel(R"("spawnsEnemies": true, "minEnemiesLevel": 3,
      "EnemiesToSpawn": ["template:Dummy"], "SpawnPoints": [)" +
                            points.refs + "]",
                        points.objects));
  Frames(1);
  EXPECT_EQ(GM().AIs.size(), 2u);
  bool reported = false;
  for (const ls::LogLine& line : ls::Log::Lines())
    reported = reported || line.text.find("no spawn point left") != std::string::npos;
  EXPECT_TRUE(reported);
  // The prompt shows that the set-up carried on past the failed spawn to start the countdown.
  EXPECT_EQ(Text("/HUD/CountdownText"), "PREPARE TO AIM!");
}

}  // namespace
}  // namespace lockshot::test
