// The shipped "Level 2" through build/bin/lockshot, as a player sees its shots: the effects and
// pop-ups each shot leaves and that go by themselves, the ragdolls thrown, the pulses and sounds,
// the comic panel, and the kill cam's bullet with its camera over the main one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/runner/run_lockshot.h"

namespace ls::test {
namespace {

using Json = nlohmann::ordered_json;

// Copies of the effect templates that are still in the scene.
std::vector<std::string> EffectCopies(const Json& dump) {
  std::vector<std::string> out;
  for (const Json& o : dump["objects"]) {
    const std::string path = o["path"];
    if (std::count(path.begin(), path.end(), '/') == 1 &&
        path.find("FX(Clone)") != std::string::npos)
      out.push_back(path);
  }
  return out;
}

size_t Count(const Json& list, const Json& value) {
  return static_cast<size_t>(std::count(list.begin(), list.end(), value));
}

float Distance(const Json& a, const Json& b) {
  float sum = 0;
  for (int i = 0; i < 3; ++i)
    sum += (a[i].get<float>() - b[i].get<float>()) * (a[i].get<float>() - b[i].get<float>());
  return std::sqrt(sum);
}

class ShotFeedbackRunTest : public ::testing::Test {
 protected:
  // Aiming ends about four seconds in; taps before that lock, in the order given.
  RunResult Run(const std::string& flags, const std::vector<std::string>& taps,
                const std::string& moreActions, double quitAt) {
    std::string script = "[";
    double at = 3.3;
    for (const std::string& tap : taps) {
      script += R"({"at": )" + std::to_string(at) + R"(, "tap": ")" + tap + R"("},)";
      at += 0.15;
    }
    script += moreActions + R"({"at": )" + std::to_string(quitAt) + R"(, "quit": true}])";
    dir.Write("script.json", script);
    return RunLockshot("--headless --scene 'Level 2' --dt 0.0166667 --data-dir " +
                           Quote(dir / "data") + " --input " + Quote(dir / "script.json") +
                           " --dump " + Quote(dir / "end.json") + " " + flags,
                       120);
  }
  std::string DumpAt(double at, const std::string& name) const {
    return R"({"at": )" + std::to_string(at) + R"(, "dump": ")" + dir / name + R"("},)";
  }

  TempDir dir;
};

// Seed 2 spawns a simple enemy, two full-ragdoll enemies (the comic panel's kind) and a civilian.
TEST_F(ShotFeedbackRunTest, EveryTappedEnemyIsShotWithItsEffectsPointsPulsesAndSound) {
  const std::vector<std::string> enemies = {"/EnemySimple(Clone)", "/Enemy(Clone)",
                                            "/Enemy(Clone)[1]"};
  RunResult r = Run("--seed 2",
                    {"/EnemySimple(Clone)/HeadCol", "/Enemy(Clone)/Hips/Spine/Chest/Head",
                     "/Enemy(Clone)[1]/Hips/Spine/Chest"},
                    DumpAt(3.8, "aimed.json") + DumpAt(4.6, "shooting.json"), 7.5);
  ASSERT_EQ(r.status, 0) << r.output;
  Json aimed = ReadJson(dir / "aimed.json");
  Json shooting = ReadJson(dir / "shooting.json");
  Json end = ReadJson(dir / "end.json");

  // Two shots in: both heads show their pop-up with the head points, the third is still standing.
  EXPECT_EQ((*FindComponent(shooting, "/HeadShotFX(Clone)/PopUp/Text", "TextElement"))["text"],
            "+250");
  EXPECT_EQ((*FindComponent(shooting, "/HeadShotFX(Clone)[1]/PopUp/Text", "TextElement"))["text"],
            "+250");
  EXPECT_NE(FindObject(shooting, "/AttackFX(Clone)"), nullptr) << "the muzzle flash of the shot";
  EXPECT_NE(FindObject(shooting, "/ImpactBloodFX(Clone)"), nullptr);
  EXPECT_EQ((*FindComponent(shooting, "/Enemy(Clone)[1]/Hips", "RigidBody"))["isKinematic"], true);
  EXPECT_EQ(FindObject(shooting, "/ComicPanel 1")->at("active"), true);
  EXPECT_EQ(FindObject(shooting, "/ComicCam 1")->at("active"), true);

  // Two heads and a chest at the level's points, counted up shot by shot.
  EXPECT_EQ((*FindComponent(end, "/HUD/ScoreText", "TextElement"))["text"], "600");
  EXPECT_EQ((*FindComponent(end, "/GameManager", "GameManager"))["totalScore"], 600);
  const Json* player = FindComponent(end, "/Player", "PlayerDeadZoneAim");
  EXPECT_EQ((*player)["deadeye"], false);
  EXPECT_EQ((*player)["canShoot"], false);
  EXPECT_EQ((*player)["canMouseLook"], false);
  const Json* tm = FindComponent(end, "/HUD/TargetManager", "TargetManager");
  EXPECT_TRUE((*tm)["targets"].empty());
  EXPECT_TRUE((*tm)["crossList"].empty());
  EXPECT_EQ(FindObject(end, "/HUD/cross(Clone)"), nullptr);

  for (const std::string& enemy : enemies) {
    EXPECT_EQ((*FindComponent(end, enemy, "NPC"))["dead"], true) << enemy;
    EXPECT_EQ((*FindComponent(end, enemy + "/Hips", "RigidBody"))["isKinematic"], false) << enemy;
    EXPECT_GT(Distance((*FindObject(aimed, enemy + "/Hips"))["position"],
                       (*FindObject(end, enemy + "/Hips"))["position"]),
              0.3f)
        << enemy << " was not thrown";
  }
  // Thrown up, not only dropped: the first one shot is in the air two shots in.
  EXPECT_GT((*FindObject(shooting, "/EnemySimple(Clone)/Hips"))["position"][1].get<float>(),
            (*FindObject(aimed, "/EnemySimple(Clone)/Hips"))["position"][1].get<float>() + 0.2f);

  // One heavy pulse a shot and one more from each head effect; one light pulse a lock.
  EXPECT_EQ(Count(end["haptics"], "heavy"), 5u);
  EXPECT_EQ(Count(end["haptics"], "light"), 3u);
  size_t shots = 0;
  for (const Json& a : end["audio"]) shots += a["clip"] == "shot" && a["source"] == "/Audio";
  EXPECT_EQ(shots, 3u);

  EXPECT_EQ(EffectCopies(end), std::vector<std::string>()) << "every effect ends by itself";
}

// A shot civilian cries out above its head in words of the language table (the level itself
// sets no language), and when the enemies left standing taunt, the two side by side in the
// middle of the street and the shout keep apart, one over the other, in both orientations.
TEST_F(ShotFeedbackRunTest, AShotCivilianCriesOutAndTheTauntsThatFollowKeepApart) {
  for (const char* size : {"1280x720", "720x1280"}) {
    SCOPED_TRACE(size);
    RunResult r = Run(std::string("--seed 2 --size ") + size, {"/Civilian(Clone)/Hips/Spine/Chest"},
                      DumpAt(12.5, "cried.json") + DumpAt(16, "taunts.json"), 16.2);
    ASSERT_EQ(r.status, 0) << r.output;
    Json cried = ReadJson(dir / "cried.json");
    EXPECT_EQ((*FindComponent(cried, "/Civilian(Clone)", "NPC"))["dead"], true);
    EXPECT_EQ(FindObject(cried, "/Civilian(Clone)/MockText")->at("activeInHierarchy"), true);
    EXPECT_EQ((*FindComponent(cried, "/Civilian(Clone)/MockText/Text", "TextElement"))["text"],
              "HEY, NOT ME!");
    for (const Json& line : cried["log"]) EXPECT_EQ(line["level"], "info") << line["text"];

    Json taunts = ReadJson(dir / "taunts.json");
    auto height = [&](const std::string& npc) {
      const Json* taunt = FindObject(taunts, npc + "/MockText");
      EXPECT_TRUE(taunt && (*taunt)["activeInHierarchy"] == true) << npc;
      return taunt ? (*taunt)["position"][1].get<float>() : 0.0f;
    };
    // A taunt is 0.7 m high; the first shown stays above its head.
    EXPECT_FLOAT_EQ(height("/EnemySimple(Clone)"), 2.25f);
    EXPECT_GT(height("/Enemy(Clone)"), 2.25f + 0.7f);
    EXPECT_GT(height("/Civilian(Clone)"), 2.25f + 0.5f)
        << "the shout, placed after the taunts in each frame, steps up";
  }
}

TEST_F(ShotFeedbackRunTest, KillCamBulletShowsItsFlightAndStopsAtTheLastEnemy) {
  RunResult r = Run(
      "--seed 3"
      " --set '/GameManager#GameManager.EnemiesToSpawn=[\"template:Enemy\"]'"
      " --set '/GameManager#GameManager.spawnsCivilians=false'"
      " --set '/Player#PlayerDeadZoneAim.useKillCam=true'",
      {"/Enemy(Clone)/Hips/Spine/Chest", "/Enemy(Clone)[2]/Hips/Spine/Chest",
       "/Enemy(Clone)[1]/Hips/Spine/Chest"},
      DumpAt(5.2, "flight.json") + R"({"at": 5.2, "screenshot": ")" + dir / "flight.png" + R"("},)",
      11.5);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_GT(std::filesystem::file_size(dir / "flight.png"), 0u);

  Json flight = ReadJson(dir / "flight.json");
  const Json* bullet = FindComponent(flight, "/BulletCam(Clone)", "BulletMove");
  ASSERT_NE(bullet, nullptr);
  EXPECT_EQ((*bullet)["hit"], false);
  EXPECT_EQ((*bullet)["lastBulletTarget"], "/Enemy(Clone)[1]/Hips/Spine/Chest");
  EXPECT_EQ(FindObject(flight, "/BulletCam(Clone)/Bullet")->at("active"), true);
  EXPECT_EQ(FindObject(flight, "/BulletCam(Clone)/Camera")->at("active"), true);
  // Its full-screen view is drawn over the main camera's.
  const Json* cam = FindComponent(flight, "/BulletCam(Clone)/Camera", "Camera");
  EXPECT_GT(
      (*cam)["depth"].get<float>(),
      (*FindComponent(flight, "/Player/CamHolder/Main Camera", "Camera"))["depth"].get<float>());
  EXPECT_EQ((*cam)["viewport"], Json::parse("[0, 0, 1, 1]"));
  EXPECT_EQ((*FindComponent(flight, "/Enemy(Clone)[1]", "NPC"))["dead"], false);

  // The bullet has stopped in the last enemy, hidden its mesh and switched its camera off.
  Json end = ReadJson(dir / "end.json");
  bullet = FindComponent(end, "/BulletCam(Clone)", "BulletMove");
  EXPECT_EQ((*bullet)["hit"], true);
  EXPECT_EQ(FindObject(end, "/BulletCam(Clone)/Bullet")->at("active"), false);
  EXPECT_EQ(FindObject(end, "/BulletCam(Clone)/Camera")->at("active"), false);
  EXPECT_EQ((*FindComponent(end, "/Enemy(Clone)[1]", "NPC"))["dead"], true);
  EXPECT_EQ((*FindComponent(end, "/Enemy(Clone)[1]/Hips", "RigidBody"))["isKinematic"], false);
  EXPECT_GT(Distance((*FindObject(flight, "/Enemy(Clone)[1]/Hips"))["position"],
                     (*FindObject(end, "/Enemy(Clone)[1]/Hips"))["position"]),
            0.3f);
  // Three chests: the kill cam's target counts its zone too.
  EXPECT_EQ((*FindComponent(end, "/HUD/ScoreText", "TextElement"))["text"], "300");
  EXPECT_EQ((*FindComponent(end, "/Player", "PlayerDeadZoneAim"))["deadeye"], false);
  // The bullet's contact pulses once more than the three shots.
  EXPECT_EQ(Count(end["haptics"], "heavy"), 4u);
  EXPECT_EQ(EffectCopies(end), std::vector<std::string>());
}

}  // namespace
}  // namespace ls::test
