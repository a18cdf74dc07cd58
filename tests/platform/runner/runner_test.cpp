// The lockshot program as tools and tests outside see it: exit statuses, messages, the dump.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "tests/platform/runner/run_lockshot.h"

namespace ls::test {
namespace {

// Two simulated seconds are asked for and frame 120 is expected, so without --dt a frame lasts
// 1/60 s. The data dir lies in a fresh temporary folder, which keeps values saved by other runs
// out of this store.
TEST(Runner, HeadlessSandboxRunWritesADumpWithEveryKey) {
  TempDir d;
  RunResult r = RunLockshot("--headless --scene Sandbox --seconds 2 --data-dir " + Quote(d / "data") +
                            " --store 'levelNumber=int:3' --store 'CurrentLevel=text:Level 2'" +
                            " --dump " + Quote(d / "out.json"));
  // ASSERT rather than EXPECT: after a failed run there may be no dump to look into, and the
  // program's output explains more than the look-ups would.
  ASSERT_EQ(r.status, 0) << r.output;
  auto dump = ReadJson(d / "out.json");
  ASSERT_TRUE(dump.is_object());
  for (const char* key : {"frame", "realtime", "timeScale", "scenes", "store", "log", "objects"})
    EXPECT_TRUE(dump.contains(key)) << key;
  EXPECT_EQ(dump["frame"], 120);
  EXPECT_EQ(dump["scenes"], nlohmann::ordered_json::parse(R"(["Sandbox"])"));
  EXPECT_EQ(dump["store"]["levelNumber"]["int"], 3);
  EXPECT_EQ(dump["store"]["CurrentLevel"]["text"], "Level 2");
  bool sawCamera = false;
  // The flag is or-ed across the whole loop, so the camera may stand anywhere in the object list.
  for (auto& o : dump["objects"]) sawCamera |= o["path"] == "/Main Camera";
  EXPECT_TRUE(sawCamera);
}

// The whole dumps are compared, so whatever is written there must come from the seed and the frame
// time alone. A field taken from the wall clock, the process id or a folder name would make this
// test fail.
TEST(Runner, SameSeedAndFrameTimeGiveTheSameDump) {
  // Ragdoll Throw throws a 14-body figure, so physics is part of what must repeat.
  for (const char* scene : {"Sandbox", "Ragdoll Throw"}) {
    TempDir d;
    for (const char* name : {"a.json", "b.json"}) {
      // Each run has a data dir of its own, a.json.data or b.json.data, so that what the first run
      // saves cannot change the second. The suffix follows the closing quote, and the shell joins
      // the two into one word.
      RunResult r = RunLockshot(std::string("--headless --scene ") + Quote(scene) +
                                " --frames 150 --dt 0.02 --seed 5 --data-dir " + Quote(d / name) +
                                ".data --dump " + Quote(d / name));
      ASSERT_EQ(r.status, 0) << r.output;
    }
    auto a = ReadJson(d / "a.json");
    EXPECT_EQ(a, ReadJson(d / "b.json")) << scene;
    // Two runs that both stopped early could still agree with each other; the frame number shows
    // that all 150 frames were run.
    EXPECT_EQ(a["frame"], 150);
  }
}

TEST(Runner, LevelWithSpawnsAndTapLocksRepeatsWithTheSameSeed) {
  // "Level 2" draws its spawn points and templates from the seed, and the taps lock all three
  // enemies during the slow-motion aiming: spawning, ray casts, locks and the countdown's early
  // end must all come out the same.
  TempDir d;
  // The plain path, [1] and [2] have to pick three different enemies, as three locks are counted
  // below. At 0.02 s a frame the taps are 15 frames, or 0.3 s of frame time, apart, and 100 frames
  // follow the last one.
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
  // This comparison stays ahead of the look-ups below: on a non-const JSON object, [] adds a null
  // entry for a key that is absent, which would alter the dump being compared.
  EXPECT_EQ(a, ReadJson(d / "b.json"));
  // The locks are checked from both sides: the AimedCheck components that say they are aimed are
  // counted, and the GameManager must have drawn the conclusion that all enemies are locked.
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

// Two exit statuses are told apart: 3 for a scene that cannot be loaded, 2 for a command line that
// cannot be understood. Scripts that call the program may rely on them, so a change here is a
// change of interface.
TEST(Runner, UsageAndSceneErrorsExitWithOneLine) {
  TempDir d;
  // The file is valid JSON with the wrong kind of value in one field, so the error has to come
  // from reading the component and not from the parser.
  d.Write("assets/scenes/Broken.json", R"({"name": "Broken", "objects": [
    {"name": "A", "components": [{"type": "Camera", "fieldOfView": "wide"}]}]})");
  RunResult bad = RunLockshot("--headless --assets " + Quote(d / "assets") +
                              " --scene Broken --frames 1 --data-dir " + Quote(d / "data"));
  EXPECT_EQ(bad.status, 3);
  // The message leads to the value by file, zero-based indices and field name, and quotes what was
  // found there.
  EXPECT_NE(bad.output.find("Broken.json: objects[0].components[0].fieldOfView: expected a number, "
                            "got \"wide\""),
            std::string::npos)
      << bad.output;

  // Without --assets the scene is looked for among the program's default assets.
  RunResult missing = RunLockshot("--headless --scene Nowhere --frames 1 --data-dir " +
                                  Quote(d / "data"));
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.output.find("Nowhere.json: no such scene"), std::string::npos);

  RunResult usage = RunLockshot("--headless --frames lots");
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.output.find("--frames takes a number of frames: lots"), std::string::npos);
}

// An action is named by its zero-based place in the script, so the only one here is action 0. The
// run lasts 10 frames, well past frame 3, so the tap does come due.
TEST(Runner, ScriptNamingAnUnknownPathExitsTwoNamingTheAction) {
  TempDir d;
  d.Write("script.json", R"([{"frame": 3, "tap": "/Nobody/Here"}])");
  RunResult r = RunLockshot("--headless --scene Sandbox --frames 10 --input " +
                            Quote(d / "script.json") + " --data-dir " + Quote(d / "data"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("action 0"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\"/Nobody/Here\" names nothing"), std::string::npos) << r.output;

  // Here the action's own name is unknown, whereas above the name was good and its target was not.
  // Both end with status 2.
  d.Write("bad.json", R"([{"frame": 1, "jump": true}])");
  RunResult bad = RunLockshot("--headless --scene Sandbox --frames 3 --input " +
                              Quote(d / "bad.json") + " --data-dir " + Quote(d / "data"));
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.output.find("unknown action \"jump\""), std::string::npos) << bad.output;
}

// The click is followed through to its effect: pressing the button must turn the cube's spin to
// -90 degrees per second. The click starts on frame 10 of 30, which leaves frames for the press to
// lift.
TEST(Runner, ScriptClickReachesTheButtonsOperationAndScreenshotsAreWritten) {
  TempDir d;
  // The path is pasted between JSON quotes as it is, so the temporary folder's path must hold no
  // quote or backslash.
  d.Write("script.json", R"([{"frame": 10, "click": "/HUD/Reverse Button"},
                            {"frame": 20, "screenshot": ")" + d / "mid.png" + R"("}])");
  RunResult r = RunLockshot("--headless --scene Sandbox --frames 30 --input " +
                            Quote(d / "script.json") + " --data-dir " + Quote(d / "data") +
                            " --dump " + Quote(d / "o.json"));
  ASSERT_EQ(r.status, 0) << r.output;
  auto dump = ReadJson(d / "o.json");
  bool found = false;
  for (auto& o : dump["objects"])
    if (o["path"] == "/Spinning Cube")
      for (auto& c : o["components"])
        if (c["type"] == "Spinner") {
          // Without this flag the test would pass when the cube or its Spinner is absent, because
          // the comparison below would then not run.
          found = true;
          // JSON numbers compare by value, so -90 matches even if the dump writes it as -90.0.
          EXPECT_EQ(c["fields"]["degreesPerSecond"], nlohmann::ordered_json::parse("[0, -90, 0]"));
        }
  EXPECT_TRUE(found);
  // A size of over 1000 bytes rules out an empty or barely begun file. A missing file makes
  // file_size throw, which fails the test as well.
  EXPECT_GT(std::filesystem::file_size(d / "mid.png"), 1000u);
}

// --screenshot is the run's last frame as the frame loop drew it: byte for byte the picture that a
// script screenshot of that same frame writes, and not the one before (the cube spins), whether
// the run ends by its frame count or by the script's quit.
TEST(Runner, TheFinalScreenshotIsTheLastFrameTheRunDrew) {
  // One way to end the run: `end` holds the frame option, and `quit` is a further script action,
  // with its leading comma, or nothing.
  struct Case {
    const char* name;
    const char* end;
    const char* quit;
  };
  // Both rows must stop at frame 12. The second allows 40 frames, so only the script's quit can
  // end it there.
  for (const Case& c : {Case{"frame count", "--frames 12", ""},
                        Case{"script quit", "--frames 40", R"(, {"frame": 12, "quit": true})"}}) {
    SCOPED_TRACE(c.name);
    TempDir d;
    // Frame 11 is saved as well as frame 12, so that a final picture taken one frame early would
    // be recognised.
    d.Write("script.json", R"([{"frame": 11, "screenshot": ")" + d / "before.png" +
                               R"("}, {"frame": 12, "screenshot": ")" + d / "last.png" + R"("})" +
                               c.quit + "]");
    RunResult r =
        RunLockshot("--headless --scene Sandbox " + std::string(c.end) + " --input " +
                    Quote(d / "script.json") + " --data-dir " + Quote(d / "data") +
                    " --screenshot " + Quote(d / "final.png") + " --dump " + Quote(d / "o.json"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ReadJson(d / "o.json")["frame"], 12);
    // A file that cannot be opened reads as an empty string, so the size check has to precede the
    // comparisons: two missing pictures would otherwise count as equal.
    auto bytes = [&](const char* name) {
      std::ifstream in(d / name, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_GT(bytes("final.png").size(), 1000u);
    // Comparing inside EXPECT_TRUE keeps the raw picture bytes out of the failure message, where
    // EXPECT_EQ would print them.
    EXPECT_TRUE(bytes("final.png") == bytes("last.png"));
    EXPECT_FALSE(bytes("final.png") == bytes("before.png"));
  }
}

// The field of view is set in both places, 40 in the file and 35 on the command line, and 35 must
// win. The depth is set in the file alone and must still be 3, so the command line overrides
// single fields and does not replace the file.
TEST(Runner, SettingsFileComesBeforeTheCommandLine) {
  TempDir d;
  d.Write("data/settings.json", R"(["/Main Camera#Camera.fieldOfView=40", "/Main Camera#Camera.depth=3"])");
  RunResult r = RunLockshot("--headless --scene Sandbox --frames 2 --data-dir " + Quote(d / "data") +
                            " --set '/Main Camera#Camera.fieldOfView=35' --dump " + Quote(d / "o.json"));
  ASSERT_EQ(r.status, 0) << r.output;
  auto dump = ReadJson(d / "o.json");
  for (auto& o : dump["objects"])
    if (o["path"] == "/Main Camera") {
      // Relies on the Camera being the first component listed on this object.
      EXPECT_EQ(o["components"][0]["fields"]["fieldOfView"], 35);
      EXPECT_EQ(o["components"][0]["fields"]["depth"], 3);
    }
}

// Numbers no double holds, indices past an int and deep nesting reach the program from every
// file it reads: each gives one line and the usual exit, never a crash.
// A file-size limit (a full quota) must fail the store's writes, not kill the game with SIGXFSZ:
// the level plays on, says once that changes stay in memory, and what was saved stays saved.
TEST(Runner, FileSizeLimitKeepsWritesInMemoryAndLosesNothingSaved) {
  TempDir d;
  const std::string data = " --data-dir " + Quote(d / "data");
  // Run without the limit, so that a saved 3 is on disk before writing is made impossible.
  RunResult seed =
      RunLockshot("--headless --scene Sandbox --frames 2 --store 'levelNumber=int:3'" + data);
  ASSERT_EQ(seed.status, 0) << seed.output;

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Only the soft limit is lowered. An unprivileged process may raise it again up to the hard
  // limit, which the restore below depends on.
  rlimit none = saved;
  none.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
  // The child inherits the limit of zero bytes. Its output still arrives, as the limit applies to
  // regular files and not to pipes. The 120 seconds stop a run that would retry its writes for
  // ever.
  RunResult limited = RunLockshot(
      "--headless --scene Sandbox --frames 30 --store 'levelNumber=int:9'"
      " --store 'fresh=text:new'" +
          data,
      120);
  // Restored before the results are judged, so that it happens whatever they are, and because the
  // next run has to write its dump.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(limited.status, 0) << limited.output;
  size_t said = limited.output.find("kept in memory only");
  EXPECT_NE(said, std::string::npos) << limited.output;
  // The search goes on one character after the first hit, so a second message would be found. If
  // there was no first hit, npos + 1 wraps to 0 and the search covers the whole output.
  EXPECT_EQ(limited.output.find("kept in memory only", said + 1), std::string::npos)
      << limited.output;

  RunResult after =
      RunLockshot("--headless --scene Sandbox --frames 2 --dump " + Quote(d / "o.json") + data);
  ASSERT_EQ(after.status, 0) << after.output;
  // The value is the 3 of the first run: the 9 lived only in the memory of the limited one.
  EXPECT_EQ(ReadJson(d / "o.json")["store"]["levelNumber"]["int"], 3);
}

TEST(Runner, HostileNumbersIndicesAndNestingGiveOneLine) {
  TempDir d;
  const std::string data = " --data-dir " + Quote(d / "data");
  // Counts how often the marker occurs, to tell one warning from a repeated one.
  auto lines = [](const std::string& output, const std::string& marker) {
    int n = 0;
    for (size_t at = output.find(marker); at != std::string::npos; at = output.find(marker, at + 1))
      ++n;
    return n;
  };

  d.Write("tap.json", R"([{"frame": 2, "tap": "/Main Camera[99999999999]"}])");
  RunResult tap =
      RunLockshot("--headless --scene Sandbox --frames 5 --input " + Quote(d / "tap.json") + data);
  EXPECT_EQ(tap.status, 2) << tap.output;
  EXPECT_NE(tap.output.find("\"/Main Camera[99999999999]\" names nothing"), std::string::npos)
      << tap.output;

  // 1e400 is beyond the largest double, about 1.8e308. Column 12 is where the number begins: the
  // bracket, the brace, the quoted name, the colon and the space fill columns 1 to 11.
  d.Write("huge.json", R"([{"frame": 1e400, "quit": true}])");
  RunResult script =
      RunLockshot("--headless --scene Sandbox --frames 5 --input " + Quote(d / "huge.json") + data);
  EXPECT_EQ(script.status, 2) << script.output;
  EXPECT_NE(script.output.find("huge.json: line 1, column 12: number overflow parsing '1e400'"),
            std::string::npos)
      << script.output;

  // The 100000 brackets are not closed either, yet the message must be about depth: the limit has
  // to stop the parser on the way in, before it meets the mismatched end.
  d.Write("deep.json", "[{\"frame\": 1, \"mouse\": " + std::string(100000, '[') + "}]");
  RunResult deep =
      RunLockshot("--headless --scene Sandbox --frames 5 --input " + Quote(d / "deep.json") + data);
  // Cut to 300 characters, in case the output repeats the huge input.
  EXPECT_EQ(deep.status, 2) << deep.output.substr(0, 300);
  EXPECT_NE(deep.output.find("deep.json: line 1, column "), std::string::npos);
  EXPECT_NE(deep.output.find(": nested deeper than 128 levels"), std::string::npos);

  // The value after the equals sign is parsed as a text of its own, hence column 1 although the
  // number stands far into the argument.
  RunResult set = RunLockshot(
      "--headless --scene Sandbox --frames 2 --set "
      "'/Main Camera#Camera.fieldOfView=1e400'" +
      data);
  EXPECT_EQ(set.status, 2) << set.output;
  EXPECT_NE(set.output.find("lockshot: --set: /Main Camera#Camera.fieldOfView: line 1, column 1: "
                            "number overflow parsing '1e400'"),
            std::string::npos)
      << set.output;
  RunResult deepSet =
      RunLockshot("--headless --scene Sandbox --frames 2 --set " +
                  Quote("/Main Camera#Camera.viewport=" + std::string(5000, '[')) + data);
  EXPECT_EQ(deepSet.status, 2) << deepSet.output.substr(0, 300);
  EXPECT_NE(deepSet.output.find("nested deeper than 128 levels"), std::string::npos);

  // A bad settings file is set aside with one warning and the game plays on without it.
  d.Write("data/settings.json", R"(["/Main Camera#Camera.depth=3", 1e400])");
  RunResult file =
      RunLockshot("--headless --scene Sandbox --frames 2 --dump " + Quote(d / "o.json") + data);
  EXPECT_EQ(file.status, 0) << file.output;
  EXPECT_EQ(lines(file.output, "settings.json"), 1) << file.output;
  EXPECT_NE(file.output.find("settings.json: line 1, column 33: number overflow parsing '1e400' "
                             "(settings ignored)"),
            std::string::npos)
      << file.output;
  auto dump = ReadJson(d / "o.json");
  for (auto& o : dump["objects"])
    if (o["path"] == "/Main Camera") {
      // The first entry is valid and would have set the depth to 3. It must be 0, because one bad
      // entry discards the whole file.
      EXPECT_EQ(o["components"][0]["fields"]["depth"], 0);
    }

  // A numeric API key in the settings is refused without being echoed anywhere.
  d.Write("data/settings.json", R"(["/WebManager#WebManager.liveID=271828182845"])");
  // Two numeric keys come in by different ways, one from the settings file and one from --set,
  // with different digits so that a leak shows which way it came.
  RunResult key = RunLockshot(
      "--headless --scene Loader --frames 2 --set "
      "'/WebManager#WebManager.sandboxID=314159265358'" +
      data + " --log " + Quote(d / "log.txt") + " --dump " + Quote(d / "k.json"));
  EXPECT_EQ(key.status, 0) << key.output;
  std::ifstream logFile(d / "log.txt");
  std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
  std::ifstream dumpFile(d / "k.json");
  std::string dumped((std::istreambuf_iterator<char>(dumpFile)), std::istreambuf_iterator<char>());
  EXPECT_NE(key.output.find("WebManager.liveID: expected a text, got <redacted>"),
            std::string::npos)
      << key.output;
  // The console output, the log file and the dump are each searched for both numbers.
  for (const std::string* text : {&key.output, &log, &dumped}) {
    EXPECT_EQ(text->find("271828182845"), std::string::npos) << *text;
    EXPECT_EQ(text->find("314159265358"), std::string::npos) << *text;
  }
}

}  // namespace
}  // namespace ls::test
