// The main menu as the lockshot program runs it: its buttons clicked through the automation
// script, the scene they land in, and the settings kept in the data dir from one run to the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/runner/run_lockshot.h"

namespace lockshot::test {
namespace {

using ls::test::FindComponent;
using ls::test::Quote;
using ls::test::ReadJson;
using ls::test::RunLockshot;
using ls::test::TempDir;

using Json = nlohmann::ordered_json;

const std::string kRun = "--headless --dt 0.0166667 --seed 1 ";

// Clicks from frame 5 on, each tap over (up a frame after it went down) before the next, then a
// few frames for the last one to take effect.
std::string Script(const std::vector<std::string>& clicks) {
  Json script = Json::array();
  int frame = 5;
  for (const std::string& path : clicks) {
    script.push_back({{"frame", frame}, {"click", path}});
    frame += 3;
  }
  script.push_back({{"frame", frame + 5}, {"quit", true}});
  return script.dump();
}

std::string TextAt(const Json& dump, const std::string& path) {
  const Json* text = FindComponent(dump, path, "TextElement");
  return text ? (*text)["text"].get<std::string>() : "(no text at " + path + ")";
}

TEST(MainMenuRun, ButtonsLandInTheirScenesAndTheLanguageSwitchTurnsEveryText) {
  struct Case {
    const char* what;
    std::string store;  // --store arguments
    std::vector<std::string> clicks;
    const char* scene;
    std::vector<std::pair<std::string, std::string>> texts;  // path, text, in the dump
  } cases[] = {
      {"PLAY starts the first level", "", {"/Menu/Prompt"}, "Level 1 Tutorial", {}},
      {"CONTINUE goes back to the stored level",
       "--store 'CurrentLevel=text:Level 2'",
       {"/Menu/Continue"},
       "Level 2",
       {}},
      {"the language button turns every text, the switches' too, and back",
       "",
       {"/Menu/Language", "/Menu/Sound"},
       "Main Menu",
       {{"/Menu/Prompt", "TOUCHEZ POUR JOUER"},
        {"/Menu/Sound/Label", "SON : NON"},
        {"/Menu/Haptics/Label", "VIBRATIONS : OUI"},
        {"/Menu/Language/Label", "LANGUE : FRANÇAIS"}}},
      {"PLAY still works after a change of language",
       "",
       {"/Menu/Language", "/Menu/Language", "/Menu/Language", "/Menu/Prompt"},
       "Level 1 Tutorial",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    d.Write("script.json", Script(c.clicks));
    ls::test::RunResult r = RunLockshot(
        kRun + "--scene 'Main Menu' --data-dir " + Quote(d / "data") + " " + c.store + " --input " +
            Quote(d / "script.json") + " --dump " + Quote(d / "dump.json"),
        60);
    ASSERT_EQ(r.status, 0) << r.output;
    Json dump = ReadJson(d / "dump.json");
    ASSERT_TRUE(dump.is_object()) << r.output;
    EXPECT_EQ(dump["scenes"], Json::array({c.scene}));
    for (const auto& [path, text] : c.texts) EXPECT_EQ(TextAt(dump, path), text) << path;
  }
}

// Sound and haptics off in one run; the next run on the same data dir starts through the
// start-up and plays the first level with both still off: its music is asked for but muted.
TEST(MainMenuRun, SwitchesTurnedOffStayOffAfterARestart) {
  TempDir d;
  const std::string data = " --data-dir " + Quote(d / "data");
  d.Write("script.json", Script({"/Menu/Sound", "/Menu/Haptics"}));
  ls::test::RunResult menu =
      RunLockshot(kRun + "--scene 'Main Menu'" + data + " --input " + Quote(d / "script.json") +
                      " --dump " + Quote(d / "menu.json"),
                  60);
  ASSERT_EQ(menu.status, 0) << menu.output;
  Json stored = ReadJson(d / "menu.json")["store"];
  EXPECT_EQ(stored["SoundOn"], Json({{"int", 0}}));
  EXPECT_EQ(stored["HapticsOn"], Json({{"int", 0}}));

  ls::test::RunResult level =
      RunLockshot(kRun + "--frames 200" + data + " --dump " + Quote(d / "level.json"), 60);
  ASSERT_EQ(level.status, 0) << level.output;
  Json dump = ReadJson(d / "level.json");
  ASSERT_TRUE(dump.is_object()) << level.output;
  EXPECT_EQ(dump["scenes"], Json::array({"Level 1 Tutorial"}));
  ASSERT_FALSE(dump["audio"].empty()) << "the level asked for no sound at all";
  for (const Json& entry : dump["audio"]) EXPECT_EQ(entry.value("muted", false), true) << entry;
  EXPECT_EQ(dump["haptics"], Json::array());

  // And a fresh data dir plays the same level with sound.
  ls::test::RunResult fresh = RunLockshot(
      kRun + "--frames 200 --data-dir " + Quote(d / "fresh") + " --dump " + Quote(d / "fresh.json"),
      60);
  ASSERT_EQ(fresh.status, 0) << fresh.output;
  Json freshDump = ReadJson(d / "fresh.json");
  ASSERT_FALSE(freshDump["audio"].empty());
  for (const Json& entry : freshDump["audio"]) EXPECT_FALSE(entry.contains("muted")) << entry;
}

}  // namespace
}  // namespace lockshot::test
