// Numbers a hostile or careless user hands the program: command-line numbers that are no numbers
// or out of range, and time scales far outside what a level means, through each way data
// reaches the level controller.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "tests/platform/runner/run_lockshot.h"

namespace ls::test {
namespace {

// Runs the program headless with bad or extreme numbers and judges it from outside, by exit
// status, printed output and the JSON dump it writes. The first test gives one bad flag value per
// run and expects status 2 with a single error line. The second runs values at the ends of the
// accepted ranges and checks how many frames were played. The third brings a time scale into a
// level by --set flag, scene file or settings.json, then reads the dump for the resulting scale,
// the warning and the level's progress.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CommandLineNumbers, EachBadNumberExitsTwoWithOneLineNamingTheFlag) {
  struct Case {
    std::string flag;
    std::string value;
    std::string message;  // what follows "lockshot: "
  };
  // Two wordings separate two refusals. Text that does not convert as a whole gets the short
  // message: "0.02s" has a tail, 1e400 overflows a double, and 18446744073709551616 is one more
  // than 64 unsigned bits hold. Text that converts but lies outside the limits gets the message
  // with the range: nan, 1e-300 and 5000000000 are all readable numbers.
  const Case cases[] = {
      {"--dt", "nan", "--dt takes a frame time in seconds from 0.0001 to 1: nan"},
      {"--dt", "inf", "--dt takes a frame time in seconds from 0.0001 to 1: inf"},
      {"--dt", "1e-300", "--dt takes a frame time in seconds from 0.0001 to 1: 1e-300"},
      {"--dt", "1e400", "--dt takes a frame time in seconds: 1e400"},
      {"--dt", "0", "--dt takes a frame time in seconds from 0.0001 to 1: 0"},
      {"--dt", "-0.02", "--dt takes a frame time in seconds from 0.0001 to 1: -0.02"},
      {"--dt", "5", "--dt takes a frame time in seconds from 0.0001 to 1: 5"},
      {"--dt", "0.02s", "--dt takes a frame time in seconds: 0.02s"},
      {"--dt", " 0.02", "--dt takes a frame time in seconds:  0.02"},
      {"--dt", "", "--dt takes a frame time in seconds: "},
      {"--seconds", "nan", "--seconds takes seconds from 0 to 10000000: nan"},
      {"--seconds", "-inf", "--seconds takes seconds from 0 to 10000000: -inf"},
      {"--seconds", "-1", "--seconds takes seconds from 0 to 10000000: -1"},
      {"--seconds", "1e9", "--seconds takes seconds from 0 to 10000000: 1e9"},
      {"--seconds", "2 ", "--seconds takes seconds: 2 "},
      {"--frames", "-1", "--frames takes a number of frames from 0 to 1000000000: -1"},
      {"--frames", "99999999999999999999",
       "--frames takes a number of frames: 99999999999999999999"},
      {"--frames", "5000000000",
       "--frames takes a number of frames from 0 to 1000000000: 5000000000"},
      {"--frames", "1e3", "--frames takes a number of frames: 1e3"},
      {"--frames", "10x", "--frames takes a number of frames: 10x"},
      {"--seed", "-1", "--seed takes a whole number: -1"},
      {"--seed", "18446744073709551616", "--seed takes a whole number: 18446744073709551616"},
      {"--seed", "1.5", "--seed takes a whole number: 1.5"},
      {"--size", "1280x720x5", "--size takes WxH, for example 1280x720: 1280x720x5"},
      {"--size", "1280x720px", "--size takes WxH, for example 1280x720: 1280x720px"},
      {"--size", "1280x", "--size takes WxH, for example 1280x720: 1280x"},
      {"--size", "x720", "--size takes WxH, for example 1280x720: x720"},
      {"--size", "1280X720", "--size takes WxH, for example 1280x720: 1280X720"},
      {"--size", "99999999999x720", "--size takes WxH, for example 1280x720: 99999999999x720"},
      {"--size", "-1280x720", "--size takes WxH with sides from 16 to 16384 pixels: -1280x720"},
      {"--size", "0x720", "--size takes WxH with sides from 16 to 16384 pixels: 0x720"},
      {"--size", "20000x100", "--size takes WxH with sides from 16 to 16384 pixels: 20000x100"},
  };
  TempDir d;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag + " '" + c.value + "'");
    // The stop flags after the bad one end a run whose bad number was let through, so a missing
    // check fails here instead of running for ever.
    RunResult r = RunLockshot("--headless --scene Sandbox --data-dir " + Quote(d / "data") + " " +
                                  c.flag + " " + Quote(c.value) + " --frames 2 --seconds 1",
                              60);
    // EXPECT, not ASSERT, so one failing value does not hide the results of the values after it.
    EXPECT_EQ(r.status, 2) << r.output;
    std::vector<std::string> lines = Lines(r.output);
    // The whole line must match, including the trailing blank of "2 " and the bare end left by an
    // empty value. With no output at all, "" stands in for lines[0], which would be out of bounds,
    // and the comparison fails as it should.
    EXPECT_EQ(lines.empty() ? "" : lines[0], "lockshot: " + c.message);
    int errorLines = 0;
    // rfind with position 0 can match only at the start of the line, so this adds 1 for each line
    // that begins with the prefix. Other output may follow, but not a second error.
    for (const std::string& line : lines) errorLines += line.rfind("lockshot: ", 0) == 0;
    EXPECT_EQ(errorLines, 1) << r.output;
  }
}

TEST(CommandLineNumbers, TheEndsOfEachRangeAreStillAccepted) {
  TempDir d;
  // Here --frames ends the run: 3 frames of 1 second are 3 seconds, far short of the 10000000
  // allowed. The seed is the largest 64-bit unsigned value.
  RunResult r = RunLockshot("--headless --scene Sandbox --data-dir " + Quote(d / "data") +
                                " --dt 1 --frames 3 --seconds 10000000 --seed 18446744073709551615"
                                " --size 16x16384 --dump " +
                                Quote(d / "a.json"),
                            60);
  ASSERT_EQ(r.status, 0) << r.output;
  auto dump = ReadJson(d / "a.json");
  EXPECT_EQ(dump["frame"], 3);
  EXPECT_EQ(dump["realtime"], 3);

  // Now --seconds ends the run: 0.001 / 0.0001 is 10 frames, far short of the 1000000000 allowed.
  // The size swaps its sides, so width and height each meet both 16 and 16384.
  RunResult small = RunLockshot("--headless --scene Sandbox --data-dir " + Quote(d / "data") +
                                    " --dt 0.0001 --seconds 0.001 --frames 1000000000 --seed 0"
                                    " --size 16384x16 --dump " +
                                    Quote(d / "b.json"),
                                60);
  ASSERT_EQ(small.status, 0) << small.output;
  EXPECT_EQ(ReadJson(d / "b.json")["frame"], 10);
}

// A level whose controller asks for a time scale far outside 0 to 100 plays on: too fast is
// clamped to 100, below 0 is refused (clamping it to 0 would freeze the level), said once.
TEST(HostileTimeScale, ALevelAskingForAnExtremeTimeScalePlaysOnWithOneWarning) {
  enum class Route { Set, Scene, Settings };
  struct Case {
    const char* value;
    Route route;
    const char* warning;
  };
  // The warnings show the value after it was narrowed to a float: 1e300 fits a double but becomes
  // inf, and -1e300 becomes -inf. 2147483648 is one above the largest 32-bit signed integer and
  // prints with six significant digits. A refused negative value leaves the scale at 1.
  const Case cases[] = {
      {"1e6", Route::Set, "time scale 1e+06 is above 100: clamped to 100"},
      {"1e300", Route::Set, "time scale inf is above 100: clamped to 100"},
      {"1e300", Route::Scene, "time scale inf is above 100: clamped to 100"},
      {"2147483648", Route::Settings, "time scale 2.14748e+09 is above 100: clamped to 100"},
      {"-1e300", Route::Set, "time scale -inf is not from 0 to 100: kept at 1"},
      {"-1e300", Route::Scene, "time scale -inf is not from 0 to 100: kept at 1"},
  };
  const std::filesystem::path shipped = std::filesystem::path(LOCKSHOT_TEST_SOURCE) / "assets";
  const std::string level = "Level 1 Tutorial";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " through " +
                 (c.route == Route::Set     ? "--set"
                  : c.route == Route::Scene ? "the scene"
                                            : "settings.json"));
    // A fresh directory per case, so a settings.json or changed scene from one route cannot reach
    // the next.
    TempDir d;
    // The same text serves two routes: an argument of --set, or the one string in settings.json's
    // array.
    std::string setting = "/GameManager#GameManager.TimeScale=" + std::string(c.value);
    std::string args = "--headless --scene " + Quote(level) + " --frames 300 --dt 0.05 --seed 3" +
                       " --data-dir " + Quote(d / "data") + " --dump " + Quote(d / "o.json");
    if (c.route == Route::Set) args += " --set " + Quote(setting);
    if (c.route == Route::Settings) d.Write("data/settings.json", "[\"" + setting + "\"]");
    // The scenes folder is not linked, because the changed level is written under that name and a
    // link would lead the write into the shipped assets.
    if (c.route == Route::Scene) {
      // The shipped level with its controller's time scale changed, beside the shipped assets.
      for (const auto& entry : std::filesystem::directory_iterator(shipped))
        if (entry.path().filename() != "scenes")
          std::filesystem::create_directory_symlink(entry.path(), d.path / entry.path().filename());
      auto scene = ReadJson((shipped / "scenes" / (level + ".json")).string());
      bool set = false;
      for (auto& object : scene["objects"]) {
        // Indexing a missing key of a mutable JSON object would insert a null, which would then be
        // written into the scene.
        if (!object.contains("components")) continue;
        for (auto& component : object["components"])
          if (component["type"] == "GameManager") {
            // The file holds the finite double, 1e300 for example, since JSON has no notation for
            // infinity. Any overflow happens when the program reads it.
            component["TimeScale"] = std::stod(c.value);
            set = true;
          }
      }
      // Without a GameManager in the level the run would play at its normal scale and test
      // nothing, so stop here.
      ASSERT_TRUE(set);
      d.Write("scenes/" + level + ".json", scene.dump());
      args += " --assets " + Quote(d.path.string());
    }

    RunResult r = RunLockshot(args, 120);
    ASSERT_EQ(r.status, 0) << r.output;
    auto dump = ReadJson(d / "o.json");
    EXPECT_EQ(dump["frame"], 300);
    // The JSON library writes inf and nan as null, so this catches a scale that is not finite, and
    // it must come before get<double>, which throws on null.
    ASSERT_TRUE(dump["timeScale"].is_number());
    EXPECT_GE(dump["timeScale"].get<double>(), 0);
    EXPECT_LE(dump["timeScale"].get<double>(), 100);
    std::vector<std::string> warnings;
    for (auto& line : dump["log"])
      if (line["text"].get<std::string>().find("time scale") != std::string::npos)
        warnings.push_back(line["text"]);
    // Comparing the whole list checks both the wording and that the warning came once in 300
    // frames, not once per frame.
    EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
    // The level got through its countdown and aiming phase, as it does at time scale 1.
    bool aimingDone = false;
    for (auto& object : dump["objects"])
      for (auto& component : object["components"])
        if (component["type"] == "GameManager") aimingDone = component["fields"]["aimingDone"];
    EXPECT_TRUE(aimingDone);
  }
}

}  // namespace
}  // namespace ls::test
