// The shipped "Level 2" with a barrel group and a rope trap placed beside its spawned enemies, run
// through build/bin/lockshot: the barrel, the rope, a bottle and the enemies are tapped, the
// shots set them off, and the dump shows who the blast and the load took and what was scored.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "tests/platform/runner/run_lockshot.h"

namespace ls::test {
namespace {

using Json = nlohmann::ordered_json;

// A person that dies leaves its group for the scene's root (the death tumble), so it is looked
// for at both places.
const Json* FindPerson(const Json& dump, const std::string& group, const std::string& name) {
  if (const Json* npc = FindComponent(dump, group + "/" + name, "NPC")) return npc;
  return FindComponent(dump, "/" + name, "NPC");
}

bool Listed(const Json& list, const std::string& name) {
  for (const Json& entry : list)
    if (entry.get<std::string>().find("/" + name + "#NPC") != std::string::npos) return true;
  return false;
}

float Moved(const Json& before, const Json& after, const std::string& path) {
  const Json* a = FindObject(before, path);
  const Json* b = FindObject(after, path);
  if (!a || !b) return -1;
  float sum = 0;
  for (int i = 0; i < 3; ++i) {
    float d = (*b)["position"][i].get<float>() - (*a)["position"][i].get<float>();
    sum += d * d;
  }
  return std::sqrt(sum);
}

// Level 2 beside the shipped assets, with the group and the trap placed as a level designer
// would: their people wired to the player and listed by the controller, so that what the blast
// and the load take leaves the lists.
void WriteLevel(const TempDir& dir) {
  std::filesystem::path shipped = std::filesystem::path(LOCKSHOT_TEST_SOURCE) / "assets";
  std::filesystem::create_directories(dir.path / "assets");
  for (const auto& entry : std::filesystem::directory_iterator(shipped))
    if (entry.path().filename() != "scenes")
      std::filesystem::create_directory_symlink(entry.path(),
                                                dir.path / "assets" / entry.path().filename());
  Json scene = ReadJson((shipped / "scenes" / "Level 2.json").string());
  ASSERT_TRUE(scene.is_object());
  const std::string player = "@/Player#PlayerDeadZoneAim";
  Json wire = {{"player", player}};
  scene["objects"].push_back(
      {{"name", "Blast"},
       {"template", "BarrelGroup"},
       {"position", {-4.5, 0, 21}},
       {"components", {{{"type", "ExplosiveAI"}, {"target", "@/Player"}}}},
       {"overrides", {{"Barrel#NPC", wire}, {"Guard A#NPC", wire}, {"Guard B#NPC", wire}}}});
  scene["objects"].push_back({{"name", "Rig"},
                              {"template", "RopeTrap"},
                              {"position", {4.5, 0, 21}},
                              {"components", {{{"type", "NPC"}, {"player", player}}}},
                              {"overrides", {{"Victim#NPC", wire}}}});
  bool set = false;
  for (Json& object : scene["objects"]) {
    if (!object.contains("components")) continue;
    for (Json& c : object["components"]) {
      if (c["type"] != "GameManager") continue;
      c["countdownTime"] = 3;
      c["EnemiesToSpawn"] = {"template:Enemy"};
      // The one civilian stands clear of the blast, between the two.
      c["CivilianSpawnPoints"] = {"@/SpawnPoints/C2"};
      c["AIs"] = {"@/Blast/Barrel#NPC", "@/Rig#NPC", "@/Blast/Guard A#NPC", "@/Blast/Guard B#NPC",
                  "@/Rig/Victim#NPC"};
      c["AIsToShoot"] = {"@/Blast/Guard A#NPC", "@/Blast/Guard B#NPC", "@/Rig/Victim#NPC"};
      set = true;
    }
  }
  ASSERT_TRUE(set);
  dir.Write("assets/scenes/Level 2.json", scene.dump(1));
}

TEST(BreakablesRunTest, ShotBarrelTrapAndBottleTakeTheirNeighboursAndScoreOnlyWhatWasShot) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(WriteLevel(dir));
  // Aiming runs from three real seconds to six; the barrel, shot first, goes off just after, and
  // the six shots take about four seconds.
  dir.Write("script.json", R"([
    {"at": 3.3, "tap": "/Blast/Barrel/Mesh"},
    {"at": 3.45, "tap": "/Rig/Rope"},
    {"at": 3.6, "tap": "/Bottle A/Mesh"},
    {"at": 3.75, "tap": "/Enemy(Clone)/Hips/Spine/Chest"},
    {"at": 3.9, "tap": "/Enemy(Clone)[1]/Hips/Spine/Chest"},
    {"at": 4.05, "tap": "/Enemy(Clone)[2]/Hips/Spine/Chest"},
    {"at": 4.5, "dump": ")" + dir / "aiming.json" +
                               R"("},
    {"at": 6.6, "dump": ")" + dir / "blast.json" +
                               R"("},
    {"at": 7.0, "dump": ")" + dir / "later.json" +
                               R"("},
    {"at": 14.0, "quit": true}])");
  RunResult r = RunLockshot("--headless --scene 'Level 2' --dt 0.0166667 --seed 3 --assets " +
                                Quote((dir.path / "assets").string()) + " --data-dir " +
                                Quote(dir / "data") + " --input " + Quote(dir / "script.json") +
                                " --dump " + Quote(dir / "end.json"),
                            120);
  ASSERT_EQ(r.status, 0) << r.output;

  Json aiming = ReadJson(dir / "aiming.json");
  ASSERT_TRUE(aiming.is_object());
  EXPECT_EQ((*FindComponent(aiming, "/HUD/TargetManager", "TargetManager"))["targets"].size(), 6u)
      << "barrel, rope, bottle and three enemies locked";
  const Json& listedBefore = (*FindComponent(aiming, "/GameManager", "GameManager"))["AIs"];
  for (const char* name : {"Guard A", "Guard B", "Victim"})
    EXPECT_TRUE(Listed(listedBefore, name)) << name;
  EXPECT_EQ((*FindComponent(aiming, "/Player", "PlayerDeadZoneAim"))["saved"], false);

  Json end = ReadJson(dir / "end.json");
  ASSERT_TRUE(end.is_object());
  const Json& gm = *FindComponent(end, "/GameManager", "GameManager");
  const Json& tm = *FindComponent(end, "/HUD/TargetManager", "TargetManager");
  EXPECT_TRUE(tm["targets"].empty()) << "the sequence has ended";

  // The guards fell to the blast and the victim to the load: dead, and off the list of what
  // is in play; the three shot enemies are dead too.
  const std::pair<const char*, const char*> people[] = {
      {"/Blast", "Guard A"}, {"/Blast", "Guard B"},   {"/Rig", "Victim"},
      {"", "Enemy(Clone)"},  {"", "Enemy(Clone)[1]"}, {"", "Enemy(Clone)[2]"}};
  for (auto [group, name] : people) {
    const Json* npc = FindPerson(end, group, name);
    ASSERT_NE(npc, nullptr) << name;
    EXPECT_EQ((*npc)["dead"], true) << name;
  }
  for (const char* name : {"Guard A", "Guard B", "Victim"}) EXPECT_FALSE(Listed(gm["AIs"], name));
  EXPECT_EQ((*FindComponent(end, "/Rig/Load", "FallingTrap"))["hasHit"], true);
  for (const char* broken : {"/Blast/Barrel", "/Rig", "/Bottle A"})
    EXPECT_EQ((*FindComponent(end, broken, "NPC"))["exploded"], true) << broken;
  // The civilian was left alone.
  EXPECT_EQ((*FindComponent(end, "/Civilian(Clone)", "NPC"))["dead"], false);

  // Debris: every barrel chunk, load piece and bottle shard out and thrown from where it hung;
  // the chunks still flying half a second after the blast.
  Json blast = ReadJson(dir / "blast.json"), later = ReadJson(dir / "later.json");
  for (int k = 1; k <= 6; ++k) {
    std::string chunk = "/Blast/Barrel/Explosion/Chunk " + std::to_string(k);
    const Json* o = FindObject(end, chunk);
    ASSERT_NE(o, nullptr) << chunk;
    EXPECT_EQ((*o)["activeInHierarchy"], true) << chunk;
    EXPECT_EQ((*FindComponent(end, chunk, "RigidBody"))["isKinematic"], false) << chunk;
    EXPECT_GT(Moved(aiming, end, chunk), 0.3f) << chunk;
    EXPECT_GT(Moved(blast, later, chunk), 0.05f) << chunk;
  }
  for (int k = 1; k <= 4; ++k) {
    std::string piece = "/Rig/Load/Piece " + std::to_string(k);
    EXPECT_EQ((*FindObject(end, piece))["activeInHierarchy"], true) << piece;
    EXPECT_GT(Moved(aiming, end, piece), 0.3f) << piece;
  }
  for (int k = 1; k <= 3; ++k) {
    std::string shard = "/Bottle A/Shard " + std::to_string(k);
    EXPECT_EQ((*FindObject(end, shard))["activeInHierarchy"], true) << shard;
    EXPECT_GT(Moved(aiming, end, shard), 0.05f) << shard;
  }
  EXPECT_EQ((*FindEntry(end, "/Bottle A/Mesh", "MeshRenderer"))["enabled"], false);
  EXPECT_EQ((*FindComponent(end, "/Bottle B", "NPC"))["exploded"], false) << "never shot";

  // The blast and the breaking were heard.
  bool boom = false, glass = false;
  for (const Json& play : end["audio"]) {
    boom |= play["clip"] == "explosion" && play["source"] == "/Blast/Barrel/Explosion";
    glass |= play["clip"] == "glass_break" && play["source"] == "/Bottle A";
  }
  EXPECT_TRUE(boom);
  EXPECT_TRUE(glass);

  // Only the shots score: barrel and trap at the trap points, the bottle at the prop points,
  // three chests at the body points; nobody the blast or the load took adds anything. The
  // return fire finds nobody to fire, so the level succeeds and adds its clearing bonus of 500.
  EXPECT_EQ(gm["totalScore"], 200 + 200 + 75 + 3 * 100 + 500);
  EXPECT_EQ((*FindComponent(end, "/HUD/ScoreText", "TextElement"))["text"], "775");
  // The barrel and the trap going off saved the player, and with every enemy down and no
  // civilian dead, nothing has cleared it since.
  EXPECT_EQ((*FindComponent(end, "/Player", "PlayerDeadZoneAim"))["saved"], true);
}

}  // namespace
}  // namespace ls::test
