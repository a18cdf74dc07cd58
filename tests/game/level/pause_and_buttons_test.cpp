// The pause toggle, the HUD's scene buttons, the bonus-stage initiator and the moving platform,
// on a small level of their own: a GameManager with nothing to spawn (its prompt lasts three
// real seconds, then five of aiming at 0.4) and a HUD holding the pause button, the pause
// overlay and one button of each kind.
#include <optional>

#include "game/level/moving_spawn_land.h"
#include "game/level/pause_game.h"
#include "game/level/scene_loader.h"
#include "tests/game/level/level_fixture.h"
#include "tests/platform/runner/run_lockshot.h"

namespace lockshot::test {
namespace {

using ls::test::FindComponent;
using ls::test::FindObject;
using ls::test::Quote;
using ls::test::ReadJson;
using ls::test::RunLockshot;
using ls::test::RunResult;
using ls::test::TempDir;

// A scene button under the HUD: a Button whose click calls its SceneLoader's OnClick.
std::string SceneButton(const std::string& name, const std::string& loader) {
  return R"({"name": ")" + name + R"(", "components": [{"type": "SceneLoader")" +
         (loader.empty() ? "" : ", " + loader) +
         R"(}, {"type": "Button", "onClick": {"target": "@/HUD/)" + name +
         R"(#SceneLoader", "method": "OnClick"}}]})";
}

class PauseTest : public LevelTest {
 protected:
  PauseTest() {
    // Keys go down in the frame's input phase, as the window or the script would press them.
    engine().beforeFrame = [this] {
      if (key_) engine().input.PressKey(*key_);
      key_.reset();
    };
    for (const char* other : {"Menu", "Next", "Other"})
      Scene(other, std::string(R"([{"name": "In )") + other + R"("}])");
  }

  std::string PauseLevel(const std::string& gmSettings = "", const std::string& objects = "") {
    return R"([
      {"name": "GameManager", "components": [{"type": "GameManager", "countdownTime": 5)" +
           (gmSettings.empty() ? "" : ", " + gmSettings) + R"(}]},
      {"name": "HUD", "components": [
         {"type": "UI_Manager", "GM": "@/GameManager#GameManager",
          "pauseButton": "@/HUD/PauseButton", "MainMenuSceneToLoad": "Menu",
          "CurrentSceneToLoad": "Pause", "NextSceneToLoad": "Next"},
         {"type": "PauseGame", "PauseCanvas": "@/HUD/PauseCanvas"}],
       "children": [
         {"name": "PauseButton", "components": [
            {"type": "Button", "onClick": {"target": "@/HUD#PauseGame", "method": "Pause"}}]},
         {"name": "PauseCanvas", "active": false},
         )" +
           SceneButton("Retry", R"("currentScene": true)") + ", " +
           SceneButton("Next", R"("nextScene": true)") + ", " +
           SceneButton("Menu", R"("menuScene": true)") + ", " +
           SceneButton("NextOrMenu", R"("nextScene": true, "menuScene": true)") + ", " +
           SceneButton("Fixed", R"("SceneToLoad": "Other")") + ", " +
           SceneButton("Nowhere", R"("SceneToLoad": "No Such Scene")") + ", " +
           SceneButton("Unnamed", "") + "]}" + (objects.empty() ? "" : ", " + objects) + "]";
  }
  bool LoadPauseLevel(const std::string& gmSettings = "", const std::string& objects = "") {
    Scene("Pause", PauseLevel(gmSettings, objects));
    return game->Load("Pause");
  }

  float Scale() { return engine().time.timeScale; }
  void ClickPause() { Find<ls::Button>("/HUD/PauseButton")->Click(); }
  void Click(const std::string& path) { Find<ls::Button>(path)->Click(); }
  bool OverlayShown() { return engine().FindByPath("/HUD/PauseCanvas")->ActiveSelf(); }
  void PressKey(ls::Key key) { key_ = key; }
  void LoseFocus(bool lost = true) { engine().Require<ls::WindowSystem>().PostFocus(!lost); }
  bool Logged(const std::string& part) {
    for (const ls::LogLine& line : ls::Log::Lines())
      if (line.text.find(part) != std::string::npos) return true;
    return false;
  }
  void ExpectPaused(float saved) {
    EXPECT_FLOAT_EQ(Scale(), 0);
    EXPECT_TRUE(GM().paused);
    EXPECT_TRUE(OverlayShown());
    EXPECT_FLOAT_EQ(Find<PauseGame>("/HUD")->currentTimescale, saved);
  }
  void ExpectRunning(float scale) {
    EXPECT_FLOAT_EQ(Scale(), scale);
    EXPECT_FALSE(GM().paused);
    EXPECT_FALSE(OverlayShown());
  }

 private:
  std::optional<ls::Key> key_;
};

TEST_F(PauseTest, PauseAndResumeGiveBackTheScaleOfThePhaseTheyInterrupted) {
  struct Case {
    double at;
    float scale;
  } cases[] = {{1, 1}, {4, 0.4f}};  // the prompt, then aiming
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    ASSERT_TRUE(LoadPauseLevel());
    RealSeconds(c.at);
    ASSERT_FLOAT_EQ(Scale(), c.scale);
    ClickPause();
    int countdown = GM().countdownTime;
    RealSeconds(3);
    ExpectPaused(c.scale);
    EXPECT_EQ(GM().countdownTime, countdown) << "the countdown is frozen";
    ClickPause();
    Frames(1);
    ExpectRunning(c.scale);
  }
}

TEST_F(PauseTest, PauseAndResumeInOneFrameLeaveTheScaleAndHideTheOverlay) {
  ASSERT_TRUE(LoadPauseLevel());
  RealSeconds(4);
  ClickPause();
  ClickPause();
  ExpectRunning(0.4f);
  Frames(1);
  ExpectRunning(0.4f);
}

// A tutorial freezes the level through `paused` and a time scale of 0; the pause button leaves
// that freeze to the tutorial, and works as usual once the tutorial has let go.
TEST_F(PauseTest, PressesWhileATutorialHoldsPausedChangeNothing) {
  ASSERT_TRUE(LoadPauseLevel());
  RealSeconds(1);
  GM().paused = true;
  engine().time.timeScale = 0;
  ClickPause();
  LoseFocus();
  PressKey(ls::Key::Escape);
  Frames(1);
  EXPECT_FLOAT_EQ(Scale(), 0);
  EXPECT_TRUE(GM().paused);
  EXPECT_FALSE(OverlayShown());

  GM().paused = false;
  engine().time.timeScale = 1;
  ClickPause();
  ExpectPaused(1);
  ClickPause();
  ExpectRunning(1);
}

TEST_F(PauseTest, SceneButtonsLoadTheirSceneAndOnlyTheMenuRestoresTheLevelsScale) {
  // Clicked while paused (time scale 0) in a level whose normal scale is 0.8.
  struct Case {
    const char* button;
    const char* scene;
    float scale;
  } cases[] = {
      {"/HUD/Menu", "Menu", 0.8f},
      {"/HUD/NextOrMenu", "Menu", 0.8f},
      {"/HUD/Next", "Next", 0},
      {"/HUD/Retry", "Pause", 0},
      {"/HUD/Fixed", "Other", 0},
      // A flag with no UI_Manager above it is reported and the button keeps its own scene.
      {"/Loose", "Other", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    ls::Log::Clear();
    ASSERT_TRUE(LoadPauseLevel(R"("TimeScale": 0.8)", R"({"name": "Loose", "components": [
        {"type": "SceneLoader", "nextScene": true, "SceneToLoad": "Other"},
        {"type": "Button", "onClick": {"target": "@/Loose#SceneLoader", "method": "OnClick"}}]})"));
    Frames(1);
    ASSERT_FLOAT_EQ(Scale(), 0.8f);
    ClickPause();
    Click(c.button);
    Frames(1);
    EXPECT_EQ(engine().CurrentScene(), c.scene);
    EXPECT_FLOAT_EQ(Scale(), c.scale);
    EXPECT_TRUE(Logged("SceneLoader on /Loose: no UI_Manager"));
  }
}

TEST_F(PauseTest, AButtonNamingNoSceneLeavesTheCurrentSceneInPlace) {
  for (const char* button : {"/HUD/Nowhere", "/HUD/Unnamed"}) {
    SCOPED_TRACE(button);
    ls::Log::Clear();
    ASSERT_TRUE(LoadPauseLevel());
    Frames(1);
    Click(button);
    Frames(1);
    EXPECT_EQ(engine().CurrentScene(), "Pause");
    EXPECT_NE(engine().FindByPath("/HUD/PauseButton"), nullptr);
    EXPECT_TRUE(Logged("not loaded"));
    // The level goes on.
    RealSeconds(3);
    EXPECT_FLOAT_EQ(Scale(), 0.4f);
  }
}

TEST_F(PauseTest, ScenesButtonTakesItsNameOnceOnItsFirstFrame) {
  ASSERT_TRUE(LoadPauseLevel());
  Frames(1);
  Find<UI_Manager>("/HUD")->NextSceneToLoad = "Other";
  EXPECT_EQ(Find<SceneLoader>("/HUD/Next")->SceneToLoad, "Next");
  Click("/HUD/Next");
  Frames(1);
  EXPECT_EQ(engine().CurrentScene(), "Next");
}

TEST_F(PauseTest, PlatformMovesInScaledTimeAndJumpsBackAtTheReturnX) {
  // A starts at x 0; B starts at its own start, already below the return x.
  Scene("Land", R"([
    {"name": "A", "components": [{"type": "MovingSpawnLand", "Speed": 2,
       "returnTransform": [-10, 5, 5]}]},
    {"name": "B", "position": [-12, 1, 0], "components": [{"type": "MovingSpawnLand",
       "Speed": 2, "initialTransform": [-12, 1, 0], "returnTransform": [-10, 0, 0]}]}])");
  ASSERT_TRUE(game->Load("Land"));
  ls::SceneObject* a = engine().FindByPath("/A");
  ls::SceneObject* b = engine().FindByPath("/B");
  // Quarter-second frames: half a unit each, exact in binary.
  for (int frame = 1; frame < 20; ++frame) {
    Frames(1, 0.25f);
    ASSERT_FLOAT_EQ(a->Position().x, -0.5f * static_cast<float>(frame)) << frame;
    ASSERT_EQ(b->Position(), ls::Vec3(-12, 1, 0)) << frame;
  }
  Frames(1, 0.25f);  // reaches -10: back at the start
  EXPECT_EQ(a->Position(), ls::Vec3(0));
  EXPECT_EQ(Find<MovingSpawnLand>("/A")->_movement, ls::Vec3(-0.5f, 0, 0));
  Frames(1, 0.25f);
  EXPECT_FLOAT_EQ(a->Position().x, -0.5f);

  engine().time.timeScale = 0;
  Frames(3, 0.25f);
  EXPECT_FLOAT_EQ(a->Position().x, -0.5f);
  engine().time.timeScale = 0.5f;
  Frames(1, 0.25f);
  EXPECT_FLOAT_EQ(a->Position().x, -0.75f);
}

TEST_F(PauseTest, BonusInitiatorHidesItsListOnceAimingRuns) {
  ls::Log::Clear();
  ASSERT_TRUE(LoadPauseLevel(R"("targeting": false)", R"(
    {"name": "Crate"}, {"name": "Sign"}, {"name": "Bystander"},
    {"name": "Bonus", "components": [
       {"type": "BonusLevelInitiator", "GM": "@/GameManager#GameManager",
        "objsToDeactivate": ["@/Crate", "@/Sign"]},
       {"type": "BonusLevelInitiator", "GM": "@/GameManager#GameManager"},
       {"type": "BonusLevelInitiator"}]})"));
  auto shown = [&](const char* path) { return engine().FindByPath(path)->ActiveSelf(); };
  RealSeconds(2.9);
  EXPECT_TRUE(shown("/Crate"));
  EXPECT_TRUE(shown("/Sign"));
  RealSeconds(0.2);
  ASSERT_TRUE(GM().targeting);
  EXPECT_FALSE(shown("/Crate"));
  EXPECT_FALSE(shown("/Sign"));
  // Neither the empty list nor the initiator with no GM touches anything.
  EXPECT_TRUE(shown("/Bystander"));
  EXPECT_TRUE(shown("/Bonus"));
  EXPECT_TRUE(Logged("BonusLevelInitiator on /Bonus: no GM set"));
}

TEST_F(PauseTest, LosingFocusPausesOnceAndNothingButTheButtonResumes) {
  ASSERT_TRUE(LoadPauseLevel());
  RealSeconds(4);
  LoseFocus();
  Frames(1);
  ExpectPaused(0.4f);
  LoseFocus();
  Frames(1);
  ExpectPaused(0.4f);
  LoseFocus(false);
  Frames(5);
  ExpectPaused(0.4f);
  ClickPause();
  ExpectRunning(0.4f);

  // Lost and regained within one frame: the player was away, so the game waits.
  LoseFocus();
  LoseFocus(false);
  Frames(1);
  ExpectPaused(0.4f);
}

TEST_F(PauseTest, EscapeAndBackPressThePauseButtonButNeverResume) {
  for (ls::Key key : {ls::Key::Escape, ls::Key::Back}) {
    SCOPED_TRACE(static_cast<int>(key));
    ASSERT_TRUE(LoadPauseLevel());
    bool clicked = false;
    Find<ls::Button>("/HUD/PauseButton")->AddClickListener([&] { clicked = true; });
    RealSeconds(1);
    PressKey(key);
    Frames(1);
    EXPECT_TRUE(clicked);
    ExpectPaused(1);
    PressKey(key);
    Frames(1);
    ExpectPaused(1);
  }
}

TEST_F(PauseTest, NothingPausesALevelThatHidesItsPauseButton) {
  ASSERT_TRUE(LoadPauseLevel());
  RealSeconds(1);
  // The level end hides the pause button.
  engine().FindByPath("/HUD/PauseButton")->SetActive(false);
  LoseFocus();
  PressKey(ls::Key::Escape);
  Frames(1);
  ExpectRunning(1);
  // The loss was spent while nothing could pause, not kept for later.
  engine().FindByPath("/HUD/PauseButton")->SetActive(true);
  Frames(1);
  ExpectRunning(1);
}

TEST_F(PauseTest, ScriptsFocusActionPausesTheRunningProgram) {
  Scene("Pause", PauseLevel());
  TempDir dir;
  dir.Write("script.json", R"([{"frame": 20, "focus": false}, {"frame": 30, "dump": ")" +
                               dir / "away.json" + R"("}, {"frame": 40, "focus": true}])");
  RunResult r =
      RunLockshot("--headless --scene Pause --frames 60 --dt 0.0166667 --assets " +
                  Quote(game->options.assetsDir) + " --data-dir " + Quote(dir / "data") +
                  " --input " + Quote(dir / "script.json") + " --dump " + Quote(dir / "end.json"));
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* file : {"away.json", "end.json"}) {
    SCOPED_TRACE(file);
    nlohmann::ordered_json dump = ReadJson(dir / file);
    EXPECT_EQ(dump["timeScale"], 0);
    const auto* gm = FindComponent(dump, "/GameManager", "GameManager");
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ((*gm)["paused"], true);
    const auto* overlay = FindObject(dump, "/HUD/PauseCanvas");
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ((*overlay)["active"], true);
  }

  dir.Write("bad.json", R"([{"frame": 1, "focus": "off"}])");
  r = RunLockshot("--headless --scene Pause --frames 5 --assets " + Quote(game->options.assetsDir) +
                  " --data-dir " + Quote(dir / "data") + " --input " + Quote(dir / "bad.json"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("\"focus\" takes true or false"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace lockshot::test
