// The tutorials played through build/bin/lockshot: the first level's guided first visit in drag
// mode to the end of the level, the short run of the next visit with the same data, and the bar
// level's cut-scene started by a tap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "tests/game/player/view_drag.h"
#include "tests/platform/runner/run_lockshot.h"

namespace ls::test {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kRunArgs = "--headless --dt 0.016666666666666666 --seed 1";
constexpr double kIntro = 3;   // the intro card's wait
constexpr double kPrompt = 3;  // from the level controller's start to aiming
// From the last lock to the success overlay with all its rows: the countdown's tick, the shots
// with their kill cam, the return fire with nobody left, the spin and the rows, with room.
constexpr double kToSuccess = 1 + 4 + 0.9 + 2 + 2.6 + 1;

struct Visits {
  TempDir dir;
  Json script = Json::array();

  void At(double seconds, Json action) {
    action["at"] = seconds;
    script.push_back(std::move(action));
  }
  void DumpAt(double seconds, const std::string& name) { At(seconds, {{"dump", dir / name}}); }
  // Every run of one `Visits` shares its data dir, as visits of one player do.
  RunResult Play(const std::string& scene, double quitAt) {
    At(quitAt, {{"quit", true}});
    // The runner takes the actions in file order, each waiting for its time.
    std::stable_sort(script.begin(), script.end(), [](const Json& a, const Json& b) {
      return a["at"].get<double>() < b["at"].get<double>();
    });
    dir.Write("script.json", script.dump());
    script = Json::array();
    return RunLockshot(std::string(kRunArgs) + " --scene " + Quote(scene) + " --data-dir " +
                           Quote(dir / "data") + " --input " + Quote(dir / "script.json") +
                           " --seconds " + std::to_string(quitAt + 1),
                       120);
  }
  Json Dump(const std::string& name) const {
    Json dump = ReadJson(dir / name);
    if (dump.is_object()) return dump;
    ADD_FAILURE() << name << " was not written";
    return {{"timeScale", -1},
            {"store", Json::object()},
            {"haptics", Json::array()},
            {"objects", Json::array()}};
  }
};

const Json& Fields(const Json& dump, const std::string& path, const std::string& type) {
  static const Json none;
  const Json* f = FindComponent(dump, path, type);
  return f ? *f : none;
}
bool Active(const Json& dump, const std::string& path) {
  const Json* o = FindObject(dump, path);
  return o && (*o)["activeInHierarchy"] == true;
}
bool Enabled(const Json& dump, const std::string& path, const std::string& type) {
  const Json* c = FindEntry(dump, path, type);
  return c && (*c)["enabled"] == true;
}
std::string Text(const Json& dump, const std::string& path) {
  const Json& t = Fields(dump, path, "TextElement");
  return t.is_object() ? t["text"].get<std::string>() : "<no text at " + path + ">";
}
std::string Path(const Json& reference) {
  if (!reference.is_string()) return "";
  std::string r = reference;
  return r.substr(0, r.find('#'));
}
glm::dvec3 Point(const Json& xyz) {
  return {xyz[0].get<double>(), xyz[1].get<double>(), xyz[2].get<double>()};
}
// The world centre of the object's collider.
glm::dvec3 ColliderCentre(const Json& object) {
  glm::dvec3 p = Point(object["position"]);
  for (const Json& c : object["components"])
    if (c["type"].get<std::string>().ends_with("Collider") && c["fields"].contains("center"))
      p += Point(c["fields"]["center"]);
  return p;
}

const char* const kPrompts[] = {"/Tutorial/IntroCard", "/Tutorial/LookPrompt",
                                "/Tutorial/LockPrompt"};

// The one tutorial prompt on show, or "" for none.
std::string PromptShown(const Json& dump) {
  std::string shown;
  for (const char* prompt : kPrompts)
    if (Active(dump, prompt)) shown += shown.empty() ? prompt : std::string(" and ") + prompt;
  return shown;
}

// What the first level's controller must see locked, but for `skip`: each enemy's chest, or a
// barrel's or trap's own collider.
std::vector<glm::dvec3> OtherTargets(const Json& probe, const std::string& skip) {
  std::vector<glm::dvec3> points;
  for (const Json& ref : Fields(probe, "/GameManager", "GameManager")["AIs"]) {
    const std::string npcPath = Path(ref);
    const Json& npc = Fields(probe, npcPath, "NPC");
    if (npcPath == skip || !npc.is_object() || npc["isCivilian"] == true || npc["isBottle"] == true)
      continue;
    const Json* pick = nullptr;
    for (const Json& o : probe["objects"]) {
      const std::string p = o["path"];
      if ((p != npcPath && p.rfind(npcPath + "/", 0) != 0) || o["layer"] != 8) continue;
      if (!FindEntry(probe, p, "BodyShot") && !FindEntry(probe, p, "PropShot")) continue;
      if (!pick || p.ends_with("/Chest")) pick = &o;
    }
    if (pick) points.push_back(ColliderCentre(*pick));
  }
  return points;
}

// A first visit in drag mode, guided through its look and lock to the level's end; then a second
// visit with the same data shows only the intro card and goes on without waiting for a lock.
TEST(TutorialRun, FirstLevelGuidesAFirstVisitToTheEndAndTheNextVisitShowsOnlyTheCard) {
  Visits run;
  // A look at the level once it is on show, before anything is locked.
  run.DumpAt(kIntro + 0.3, "probe.json");
  RunResult r = run.Play("Level 1 Tutorial", kIntro + 0.3);
  ASSERT_EQ(r.status, 0) << r.output;
  const Json probe = run.Dump("probe.json");
  const Json* eye = FindObject(probe, "/Player/CamHolder/Main Camera");
  const Json* spine = FindObject(probe, "/Enemy A/Hips/Spine");
  ASSERT_TRUE(eye && spine);
  const std::vector<glm::dvec3> others = OtherTargets(probe, "/Enemy A");
  ASSERT_FALSE(others.empty());

  // The first visit, from fresh data.
  std::filesystem::remove_all(run.dir / "data");
  lockshot::test::ViewDrag aim{Point((*eye)["position"])};
  const double aiming = kIntro + kPrompt + 0.2;
  run.DumpAt(1, "card.json");
  run.DumpAt(aiming - 0.1, "look.json");
  double at = aim.Onto(run, aiming, ColliderCentre(*spine), 1);
  run.DumpAt(aiming + 0.7, "held.json");  // the centre on the spine, the finger still down
  run.DumpAt(at + 0.2, "locked.json");
  for (const glm::dvec3& point : others) at = aim.Onto(run, at + 0.05, point, 0.2);
  const double end = at + kToSuccess;
  run.DumpAt(end, "end.json");
  r = run.Play("Level 1 Tutorial", end + 0.1);
  ASSERT_EQ(r.status, 0) << r.output;

  const Json card = run.Dump("card.json");
  EXPECT_EQ(PromptShown(card), "/Tutorial/IntroCard");
  EXPECT_EQ(Text(card, "/Tutorial/IntroCard/Subtitle"), "LEVEL 1 - TUTORIAL");
  EXPECT_EQ(Fields(card, "/Tutorial", "TutorialManager1Level")["hasPlayedTutorial1"], 0);
  EXPECT_FALSE(Enabled(card, "/GameManager", "GameManager"));
  EXPECT_FALSE(Active(card, "/HUD"));
  EXPECT_FALSE(Active(card, "/Enemy A"));

  const Json look = run.Dump("look.json");
  EXPECT_EQ(PromptShown(look), "/Tutorial/LookPrompt");
  EXPECT_EQ(Text(look, "/Tutorial/LookPrompt/Text"), "TAP AND DRAG FINGER TO LOOK AROUND");
  EXPECT_TRUE(Enabled(look, "/GameManager", "GameManager"));
  EXPECT_TRUE(Active(look, "/Enemy A"));

  // Resting on the spine freezes time until the release locks.
  const Json held = run.Dump("held.json");
  EXPECT_EQ(PromptShown(held), "/Tutorial/LockPrompt");
  EXPECT_EQ(Text(held, "/Tutorial/LockPrompt/Text"), "RELEASE TO LOCK ENEMY");
  EXPECT_FALSE(Enabled(held, "/Tutorial/LockPrompt/Hint", "UiImage"));
  EXPECT_EQ(held["timeScale"], 0);
  EXPECT_EQ(Fields(held, "/GameManager", "GameManager")["paused"], true);
  EXPECT_EQ(Fields(held, "/HUD/TargetManager", "TargetManager")["targets"], Json::array());

  const Json locked = run.Dump("locked.json");
  EXPECT_EQ(PromptShown(locked), "");
  EXPECT_GT(locked["timeScale"].get<double>(), 0);
  EXPECT_EQ(Fields(locked, "/GameManager", "GameManager")["paused"], false);
  EXPECT_EQ(Fields(locked, "/HUD/TargetManager", "TargetManager")["targets"],
            Json::array({"/Enemy A/Hips/Spine"}));

  const Json done = run.Dump("end.json");
  EXPECT_TRUE(Active(done, "/HUD/SuccessCanvas"));
  EXPECT_FALSE(Active(done, "/HUD/FailCanvas"));
  EXPECT_EQ(Text(done, "/HUD/EndTextObj/EndText"), "FASTER THAN YOUR SHADOW");
  for (const Json& ref : Fields(done, "/GameManager", "GameManager")["AIsToShoot"])
    EXPECT_EQ(Fields(done, Path(ref), "NPC")["dead"], true) << ref;
  EXPECT_EQ(done["store"]["hasPlayedTutorial1"], Json({{"int", 1}}));

  // The next visit: the card alone, then the level goes on with nothing locked and no prompt.
  const std::vector<double> shortRun = {1, kIntro - 0.1, kIntro + 0.3, aiming + 0.7, aiming + 2};
  for (size_t i = 0; i < shortRun.size(); ++i)
    run.DumpAt(shortRun[i], "again-" + std::to_string(i) + ".json");
  // The centre rests on a spine as in the first visit, which the short run must not wait on.
  aim = lockshot::test::ViewDrag{Point((*eye)["position"])};
  aim.Onto(run, aiming, ColliderCentre(*spine), 1);
  r = run.Play("Level 1 Tutorial", aiming + 2.1);
  ASSERT_EQ(r.status, 0) << r.output;
  for (size_t i = 0; i < shortRun.size(); ++i) {
    SCOPED_TRACE("second visit at " + std::to_string(shortRun[i]) + " s");
    const Json again = run.Dump("again-" + std::to_string(i) + ".json");
    const bool onCard = shortRun[i] < kIntro;
    EXPECT_EQ(Fields(again, "/Tutorial", "TutorialManager1Level")["hasPlayedTutorial1"], 1);
    EXPECT_EQ(PromptShown(again), onCard ? "/Tutorial/IntroCard" : "");
    EXPECT_EQ(Enabled(again, "/GameManager", "GameManager"), !onCard);
    EXPECT_EQ(Active(again, "/HUD"), !onCard);
    if (!onCard) {
      EXPECT_GT(again["timeScale"].get<double>(), 0);
    }
  }
}

// The bar level's cut-scene: the arrival, a tap that kicks the door in, the walk to the shooting
// position, and only then the level's controller with its countdown.
TEST(TutorialRun, BarCutSceneStartsWithATapAndHandsOverToTheCountdown) {
  Visits run;
  struct Step {
    double at;
    int popUp;
    const char* prompt;  // the one prompt on show
    bool controller;     // the level's controller enabled
  };
  constexpr double kTap = 4;  // long after the arrival, which must wait for it
  const Step steps[] = {
      {1, 0, "/Bar/Arrive", false},
      {kTap - 0.1, 1, "/Bar/Kick", false},
      {kTap + 1.0, 1, "/Bar/Kick", false},            // the kick plays out
      {kTap + 1.2 + 0.5, 2, "/Bar/Inside", false},    // after the heavy pulse
      {kTap + 1.2 + 1.5 + 1, 3, "/Bar/Walk", false},  // walking in
      {kTap + 1.2 + 1.5 + 2 + 0.3, 4, "", true},
      {kTap + 1.2 + 1.5 + 2 + kPrompt + 1.5, 4, "", true},
  };
  for (size_t i = 0; i < std::size(steps); ++i)
    run.DumpAt(steps[i].at, "bar-" + std::to_string(i) + ".json");
  run.At(kTap, {{"touch", "began"}, {"x", 640}, {"y", 360}});
  run.At(kTap + 0.05, {{"touch", "ended"}, {"x", 640}, {"y", 360}});
  const double quit = steps[std::size(steps) - 1].at;
  RunResult r = run.Play("Bar Level", quit + 0.1);
  ASSERT_EQ(r.status, 0) << r.output;

  const char* const prompts[] = {"/Bar/Arrive", "/Bar/Kick", "/Bar/Inside", "/Bar/Walk"};
  glm::dvec3 walkedFrom{0};
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE("at " + std::to_string(step.at) + " s");
    const Json dump = run.Dump("bar-" + std::to_string(i) + ".json");
    const Json& bar = Fields(dump, "/Bar", "BarLevel");
    EXPECT_EQ(bar["popUpIndex"], step.popUp);
    EXPECT_EQ(bar["kicked"], step.at > kTap);
    for (const char* prompt : prompts)
      EXPECT_EQ(Active(dump, prompt), std::string(prompt) == step.prompt) << prompt;
    EXPECT_EQ(Enabled(dump, "/GameManager", "GameManager"), step.controller);
    EXPECT_EQ(Active(dump, "/HUD"), step.controller);
    EXPECT_EQ(Enabled(dump, "/Door", "AnimationStateMachine"), step.at > kTap);
    const bool pulsed =
        std::find(dump["haptics"].begin(), dump["haptics"].end(), "heavy") != dump["haptics"].end();
    EXPECT_EQ(pulsed, step.popUp >= 2);
    const Json* player = FindObject(dump, "/Player");
    ASSERT_TRUE(player);
    if (step.popUp < 3) walkedFrom = Point((*player)["position"]);
    if (step.popUp == 4) {
      const Json* to = FindObject(dump, "/ShootinPosition");
      ASSERT_TRUE(to);
      EXPECT_LT(glm::length(Point((*player)["position"]) - Point((*to)["position"])), 1e-3);
      EXPECT_GT(glm::length(Point((*player)["position"]) - walkedFrom), 0.5);
    }
  }
  // The countdown runs once the controller's prompt is over.
  const Json counting = run.Dump("bar-6.json");
  const Json& gm = Fields(counting, "/GameManager", "GameManager");
  EXPECT_LT(gm["countdownTime"].get<double>(), gm["initialCountdownTime"].get<double>());
  EXPECT_NE(Text(run.Dump("bar-5.json"), "/HUD/CountdownText"), "");
}

// Each shipped level's lesson, on a first visit while its aiming runs: the targets it blinks
// are there (placed or spawned by then), each with its own ColorLerp, and its prompt is up.
TEST(TutorialRun, EveryLevelsLessonNamesTargetsThatAreThereWhenItRuns) {
  struct Case {
    const char* scene;
    const char* type;
  };
  const Case cases[] = {{"Level 2", "TutorialManager2Level"},
                        {"Town Square", "TutorialManager3Level"},
                        {"Barrel Yard", "TutorialManagerExplosive"},
                        {"Rope Bridge", "TutorialManagerRope"},
                        {"Lock Lesson", "TutorialManager"}};
  const double aiming = kPrompt + 0.4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    Visits run;
    run.DumpAt(aiming, "aiming.json");
    RunResult r = run.Play(c.scene, aiming + 0.1);
    ASSERT_EQ(r.status, 0) << r.output;
    const Json dump = run.Dump("aiming.json");
    ASSERT_EQ(Fields(dump, "/GameManager", "GameManager")["targeting"], true);
    const Json& lesson = Fields(dump, "/Tutorial", c.type);
    ASSERT_TRUE(lesson.is_object());
    ASSERT_FALSE(lesson["AIs"].empty()) << "it blinks nothing";
    for (const Json& ref : lesson["AIs"]) {
      EXPECT_TRUE(Active(dump, Path(ref))) << ref;
      EXPECT_TRUE(FindEntry(dump, Path(ref), "ColorLerp")) << ref;
    }
    if (lesson.contains("isBlinking")) {
      EXPECT_EQ(lesson["isBlinking"], true);
    }
  }
}

// The town's placed civilian can be locked by mistake like the spawned ones: every part of both
// that takes a hit lies on the lockable layer from the start, the first visit included.
TEST(TutorialRun, ThePlacedCivilianIsAsLockableAsASpawnedOne) {
  Visits run;
  run.DumpAt(kPrompt + 0.4, "aiming.json");
  RunResult r = run.Play("Town Square", kPrompt + 0.5);
  ASSERT_EQ(r.status, 0) << r.output;
  const Json dump = run.Dump("aiming.json");
  for (const char* civilian : {"/Civilian A", "/Civilian(Clone)"}) {
    int parts = 0;
    for (const Json& o : dump["objects"]) {
      const std::string p = o["path"];
      if (p.rfind(std::string(civilian) + "/", 0) != 0) continue;
      if (!FindEntry(dump, p, "BodyShot") && !FindEntry(dump, p, "HeadShot") &&
          !FindEntry(dump, p, "LimbShot"))
        continue;
      ++parts;
      EXPECT_EQ(o["layer"], 8) << p;
    }
    EXPECT_GT(parts, 0) << civilian;
  }
}

}  // namespace
}  // namespace ls::test
