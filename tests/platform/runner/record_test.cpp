// --record: the input a run received, written as a script that replays the run.
#include <gtest/gtest.h>

#include "tests/platform/runner/run_lockshot.h"

namespace ls::test {
namespace {

// The same run each time: drag mode's first level, a fixed seed and frame time, a fresh data dir.
RunResult RunTutorial(const TempDir& d, const std::string& name, const std::string& flags) {
  return RunLockshot("--headless --scene 'Level 1 Tutorial' --frames 420 --dt 0.02 --seed 3 " +
                         flags + " --data-dir " + Quote(d / (name + ".data")) + " --dump " +
                         Quote(d / (name + ".json")),
                     120);
}

TEST(Record, ADragSessionReplaysToTheSameDumpEveryTime) {
  TempDir d;
  // Drags that turn the view and lock during the slow-motion aiming, a tap, a key and a link.
  d.Write("session.json", R"([
    {"frame": 40, "drag": {"from": [640, 360], "to": [900, 420], "seconds": 0.4}},
    {"frame": 90, "tap": "/Player"},
    {"frame": 120, "drag": {"from": [700, 300], "to": [380, 330], "seconds": 0.6}},
    {"frame": 200, "drag": {"from": [500, 360], "to": [760, 360], "seconds": 0.3}},
    {"frame": 230, "key": "P"}, {"frame": 240, "key": "P"},
    {"frame": 260, "link": "lockshot://play?vorthamelname=Ann"},
    {"frame": 300, "touch": "began", "x": 100, "y": 100, "finger": 2},
    {"frame": 305, "touch": "moved", "x": 140.25, "y": 90.5, "finger": 2},
    {"frame": 310, "touch": "ended", "x": 140.25, "y": 90.5, "finger": 2}])");
  RunResult played = RunTutorial(
      d, "played",
      "--input " + Quote(d / "session.json") + " --record " + Quote(d / "recorded.json"));
  ASSERT_EQ(played.status, 0) << played.output;
  const auto recorded = ReadJson(d / "recorded.json");
  ASSERT_TRUE(recorded.is_array()) << "the recording is not a script";
  // The drag went in as finger 0's phases, and the run's end as its quit.
  EXPECT_EQ(recorded.front(), nlohmann::ordered_json::parse(
                                  R"({"frame": 40, "touch": "began", "x": 640.0, "y": 360.0,
                                      "finger": 0})"));
  EXPECT_EQ(recorded.back(), nlohmann::ordered_json::parse(R"({"frame": 420, "quit": true})"));

  const auto original = ReadJson(d / "played.json");
  for (const char* name : {"replay1", "replay2"}) {
    RunResult replay = RunTutorial(d, name, "--input " + Quote(d / "recorded.json"));
    ASSERT_EQ(replay.status, 0) << replay.output;
    EXPECT_EQ(ReadJson(d / (std::string(name) + ".json")), original) << name;
  }
}

// The self-playing player's touches are input like a finger's, and its hesitations draw on a
// stream of its own: the replay, which has no player, spawns and plays the same. Tap mode's locks
// and the bar's door, tapped after a hesitation on each visit: after the failure, RETRY's new
// spawns come from the game's stream, which a draw of the player's would have moved on. The
// bridge's dead fall while the player's rays look between the steps, which the replay does not
// cast: the bodies must land the same all the same.
TEST(Record, ASelfPlayedRunReplaysWithoutThePlayerToTheSameDump) {
  struct Case {
    const char* scene;
    const char* flags;
    int presses;  // the player's fingers down: three locks; two door taps and RETRY
  } cases[] = {
      {"Level 2", "--autoplay-levels 1", 3},
      {"Bar Level", "--autoplay-locks 0 --autoplay-levels 2", 3},
      {"Rope Bridge", "--autoplay-levels 1", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    TempDir d;
    auto run = [&](const std::string& name, const std::string& flags) {
      return RunLockshot("--headless --scene " + Quote(c.scene) +
                             " --seconds 200 --dt 0.0166666667 --seed 5 " + flags + " --data-dir " +
                             Quote(d / (name + ".data")) + " --dump " + Quote(d / (name + ".json")),
                         120);
    };
    RunResult played = run(
        "played", std::string("--autoplay ") + c.flags + " --record " + Quote(d / "recorded.json"));
    ASSERT_EQ(played.status, 0) << played.output;
    const auto original = ReadJson(d / "played.json");
    ASSERT_TRUE(original.is_object());
    int presses = 0;
    for (const auto& action : ReadJson(d / "recorded.json"))
      presses += action.value("touch", "") == "began";
    EXPECT_EQ(presses, c.presses);

    RunResult replay = run("replay", "--input " + Quote(d / "recorded.json"));
    ASSERT_EQ(replay.status, 0) << replay.output;
    EXPECT_TRUE(ReadJson(d / "replay.json") == original) << "the replay ended elsewhere";
  }
}

TEST(Record, AnUnwritableRecordingIsAUsageError) {
  TempDir d;
  d.Write("file", "");
  RunResult r = RunTutorial(d, "run", "--record " + Quote(d / "file/under/a/file.json"));
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("--record"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace ls::test
