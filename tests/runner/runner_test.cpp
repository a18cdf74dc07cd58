// The lockshot program as tools and tests outside see it: exit statuses, messages, the dump.
#include <gtest/gtest.h>

#include "tests/runner/run_lockshot.h"

namespace ls::test {
namespace {

// With no --dt the run advances 1/60 s a frame, so the two seconds asked for end at frame 120. The
// --store options give typed values, and the dump shows each under its type: levelNumber as an int
// of 3, CurrentLevel as the text "Level 2".
TEST(Runner, HeadlessSandboxRunWritesADumpWithEveryKey) {
  TempDir d;
  RunResult r = RunLockshot("--headless --scene Sandbox --seconds 2 --data-dir " + Quote(d / "data") +
                            " --store 'levelNumber=int:3' --store 'CurrentLevel=text:Level 2'" +
                            " --dump " + Quote(d / "out.json"));
  ASSERT_EQ(r.status, 0) << r.output;
  auto dump = ReadJson(d / "out.json");
  // Looking up a string key in a JSON array or plain value throws, so a dump of the wrong shape
  // stops the test here.
  ASSERT_TRUE(dump.is_object());
  for (const char* key : {"frame", "realtime", "timeScale", "scenes", "store", "log", "objects"})
    EXPECT_TRUE(dump.contains(key)) << key;
  EXPECT_EQ(dump["frame"], 120);
  EXPECT_EQ(dump["scenes"], nlohmann::ordered_json::parse(R"(["Sandbox"])"));
  EXPECT_EQ(dump["store"]["levelNumber"]["int"], 3);
  EXPECT_EQ(dump["store"]["CurrentLevel"]["text"], "Level 2");
  bool sawCamera = false;
  for (auto& o : dump["objects"]) sawCamera |= o["path"] == "/Main Camera";
  EXPECT_TRUE(sawCamera);
}

TEST(Runner, SameSeedAndFrameTimeGiveTheSameDump) {
  // Ragdoll Throw throws a 14-body figure, so physics is part of what must repeat.
  for (const char* scene : {"Sandbox", "Ragdoll Throw"}) {
    TempDir d;
    for (const char* name : {"a.json", "b.json"}) {
      // Each run has a data directory of its own, a.json.data or b.json.data. If they shared one,
      // whatever the first run stored would be there when the second began, and the dumps could
      // differ.
      RunResult r = RunLockshot(std::string("--headless --scene ") + Quote(scene) +
                                " --frames 150 --dt 0.02 --seed 5 --data-dir " + Quote(d / name) +
                                ".data --dump " + Quote(d / name));
      ASSERT_EQ(r.status, 0) << r.output;
    }
    auto a = ReadJson(d / "a.json");
    EXPECT_EQ(a, ReadJson(d / "b.json")) << scene;
    // Two runs that both stopped early could still match, so the frame count is checked as well.
    EXPECT_EQ(a["frame"], 150);
  }
}

TEST(Runner, LevelWithSpawnsAndTapLocksRepeatsWithTheSameSeed) {
  // "Level 2" draws its spawn points and templates from the seed, and the taps lock all three
  // enemies during the slow-motion aiming: spawning, ray casts, locks and the countdown's early
  // end must all come out the same.
  TempDir d;
  // A number in brackets picks among objects with the same path, the bare path standing for the
  // first. At 0.02 s a frame the taps fall at 3.4, 3.7 and 4.0 s of a 6 s run.
  d.Write("taps.json", R"([{"frame": 170, "tap": "/Enemy(Clone)/Hips/Spine/Chest"},
                           {"frame": 185, "tap": "/Enemy(Clone)[1]/Hips/Spine/Chest"},
                           {"frame": 200, "tap": "/Enemy(Clone)[2]/Hips"}])");
  for (const char* name : {"a.json", "b.json"}) {
    RunResult r = RunLockshot("--headless --scene 'Level 2' --frames 300 --dt 0.02 --seed 5" +
                              std::string(" --input ") + Quote(d / "taps.json") + " --data-dir " +
                              Quote(d / name) + ".data --dump " + Quote(d / name));
    ASSERT_EQ(r.status, 0) << r.output;
  }
  auto a = ReadJson(d / "a.json");
  EXPECT_EQ(a, ReadJson(d / "b.json"));
  // Two runs in which no tap hit anything would also give equal dumps, so the locks themselves are
  // counted in one of them.
  int locked = 0;
  bool allLocked = false;
  for (auto& o : a["objects"])
    for (auto& c : o["components"]) {
      if (c["type"] == "AimedCheck" && c["fields"]["aimed"] == true) ++locked;
      if (c["type"] == "GameManager") allLocked = c["fields"]["enemiesLocked"] == true;
    }
  EXPECT_EQ(locked, 3);
  EXPECT_TRUE(allLocked);
}

// A scene that cannot be loaded exits with 3 and bad arguments with 2, so a caller can tell them
// apart without reading the message.
TEST(Runner, UsageAndSceneErrorsExitWithOneLine) {
  TempDir d;
  // This is valid JSON with a word where a number belongs, so the refusal comes from reading the
  // field, and the message has to lead there: the file, then the indexed path down to fieldOfView.
  d.Write("assets/scenes/Broken.json", R"({"name": "Broken", "objects": [
    {"name": "A", "components": [{"type": "Camera", "fieldOfView": "wide"}]}]})");
  RunResult bad = RunLockshot("--headless --assets " + Quote(d / "assets") +
                              " --scene Broken --frames 1 --data-dir " + Quote(d / "data"));
  EXPECT_EQ(bad.status, 3);
  EXPECT_NE(bad.output.find("Broken.json: objects[0].components[0].fieldOfView: expected a number, "
                            "got \"wide\""),
            std::string::npos)
      << bad.output;

  RunResult missing = RunLockshot("--headless --scene Nowhere --frames 1 --data-dir " +
                                  Quote(d / "data"));
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.output.find("Nowhere.json: no such scene"), std::string::npos);

  RunResult usage = RunLockshot("--headless --frames lots");
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.output.find("--frames takes a number of frames: lots"), std::string::npos);
}

// Faults in an input script exit with 2, like bad arguments, not with the 3 of a scene error.
// Actions are counted from 0, and frame 3 lies inside the 10-frame run.
TEST(Runner, ScriptNamingAnUnknownPathExitsTwoNamingTheAction) {
  TempDir d;
  d.Write("script.json", R"([{"frame": 3, "tap": "/Nobody/Here"}])");
  RunResult r = RunLockshot("--headless --scene Sandbox --frames 10 --input " +
                            Quote(d / "script.json") + " --data-dir " + Quote(d / "data"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("action 0"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\"/Nobody/Here\" names nothing"), std::string::npos) << r.output;

  d.Write("bad.json", R"([{"frame": 1, "jump": true}])");
  RunResult bad = RunLockshot("--headless --scene Sandbox --frames 3 --input " +
                              Quote(d / "bad.json") + " --data-dir " + Quote(d / "data"));
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.output.find("unknown action \"jump\""), std::string::npos) << bad.output;
}

TEST(Runner, ScriptClickReachesTheButtonsOperationAndScreenshotsAreWritten) {
  TempDir d;
  d.Write("script.json", R"([{"frame": 10, "click": "/HUD/Reverse Button"},
                            {"frame": 20, "screenshot": ")" + d / "mid.png" + R"("}])");
  RunResult r = RunLockshot("--headless --scene Sandbox --frames 30 --input " +
                            Quote(d / "script.json") + " --data-dir " + Quote(d / "data") +
                            " --dump " + Quote(d / "o.json"));
  ASSERT_EQ(r.status, 0) << r.output;
  auto dump = ReadJson(d / "o.json");
  // Set only in the innermost check, so a dump without the cube or its Spinner fails instead of
  // skipping the comparison.
  bool found = false;
  for (auto& o : dump["objects"])
    if (o["path"] == "/Spinning Cube")
      for (auto& c : o["components"])
        if (c["type"] == "Spinner") {
          found = true;
          EXPECT_EQ(c["fields"]["degreesPerSecond"], nlohmann::ordered_json::parse("[0, -90, 0]"));
        }
  EXPECT_TRUE(found);
  // file_size throws when the file does not exist, which gtest reports as a failure; the 1000-byte
  // floor turns away an empty or barely started image.
  EXPECT_GT(std::filesystem::file_size(d / "mid.png"), 1000u);
}

TEST(Runner, SettingsFileComesBeforeTheCommandLine) {
  TempDir d;
  // The field of view is set in both places and must end at the command line's 35, not the file's
  // 40. Depth is set only here, so finding 3 in the dump shows that the file was applied too.
  d.Write("data/settings.json", R"(["/Main Camera#Camera.fieldOfView=40", "/Main Camera#Camera.depth=3"])");
  RunResult r = RunLockshot("--headless --scene Sandbox --frames 2 --data-dir " + Quote(d / "data") +
                            " --set '/Main Camera#Camera.fieldOfView=35' --dump " + Quote(d / "o.json"));
  ASSERT_EQ(r.status, 0) << r.output;
  auto dump = ReadJson(d / "o.json");
  for (auto& o : dump["objects"])
    if (o["path"] == "/Main Camera") {
      EXPECT_EQ(o["components"][0]["fields"]["fieldOfView"], 35);
      EXPECT_EQ(o["components"][0]["fields"]["depth"], 3);
    }
}

}  // namespace
}  // namespace ls::test
