// The shipped levels from start to end through build/bin/lockshot, from the start-up scene: a
// script locks what each level spawned (or less), the state dumps show the end overlays, the
// stored progress and the score service, and the overlays' buttons lead on to the next level or
// back to a retry. Also a competition run settled against the reference score server, and the
// pause by key and button.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "tests/game/player/view_drag.h"
#include "tests/platform/http/score_server_fixture.h"
#include "tests/platform/runner/run_lockshot.h"

namespace ls::test {
namespace {

using Json = nlohmann::ordered_json;

// The level flow's known waits, in real seconds at --dt 1/60.
constexpr double kPrompt = 3;        // from the controller's start to aiming
constexpr double kCountdown = 8;     // both shipped levels, one tick a second
constexpr double kLockFrom = 3.1;    // the first lock, after the controller's start
constexpr double kTapGap = 0.15;     // between two taps
constexpr double kDragGap = 0.25;    // one drag: down, one move, a rest for the smoothing, up
constexpr double kDragRest = 0.2;    // from the move to the lift
constexpr double kLongestShots = 4;  // three shots with the kill cam on a barrel at the end
constexpr double kReturnFireAllDead = 0.9;  // 0.3 + 0.3 + 0.3: nobody to look at
constexpr double kReturnFireAlive = 3;      // 1 + 1 + 1: the view turns, taunts, fire
constexpr double kSpin = 2;                 // the weapon spins before the success
constexpr double kSuccessRows = 0.6 + 0.3 + 0.8 + 0.8;
constexpr double kOneShot = 2;  // one shot and the sequence's closing entries
constexpr double kEndCaption = 0.6;
// A death keeps the shooting's slow motion, through which the failure's caption pause runs.
constexpr double kFailCaptionShooting = kEndCaption / 0.65;
constexpr double kDeathFrame = 1.0 / 60;  // the player controller's frame that plays the death
// A wait never ends in the frame it began: a frame more for each of the dozen waits from the
// prompt to the failure.
constexpr double kWaitFrames = 12.0 / 60;

// A play session from the start-up scene; the guided first-level tutorial counts as seen.
constexpr const char* kPlayArgs = "--headless --seed 1 --store hasPlayedTutorial1=int:1";
constexpr double kStartUp = 1.0 / 60;  // the start-up scene's frame before the first level loads
constexpr double kLoad = 2.0 / 60;     // from a click to the first frame of the level it loads
constexpr double kSetUp = 0.15;        // from a controller's start to a look at its set-up

// Game time given to an answer over a real loopback connection. With a fixed frame time the
// answer lands in the frame after its request; the margin keeps the check apart from that.
constexpr double kAnswerWithin = 60;

// One play of the program: its command line, the script built up in time order, and the dumps
// the script writes into the session's folder.
struct Session {
  TempDir dir;
  std::string args;  // what every run of this test shares: scene, seed, data, overrides
  Json script = Json::array();
  int probes = 0;

  void At(double seconds, Json action) {
    action["at"] = seconds;
    script.push_back(std::move(action));
  }
  void DumpAt(double seconds, const std::string& name) { At(seconds, {{"dump", dir / name}}); }
  // A dump that was not written reads as an empty one, so that its look-ups fail as checks.
  Json Dump(const std::string& name) const {
    Json dump = ReadJson(dir / name);
    if (dump.is_object()) return dump;
    ADD_FAILURE() << name << " was not written";
    return {{"timeScale", -1},         {"scenes", Json::array()},  {"store", Json::object()},
            {"log", Json::array()},    {"haptics", Json::array()}, {"http", Json::array()},
            {"objects", Json::array()}};
  }

  // The run as scripted so far, up to `at`, where it dumps: with the same seed and frame time
  // the full run is the same up to there, so this shows what a level spawned before the script
  // goes on to lock it.
  Json ProbeAt(double at) {
    const std::string n = std::to_string(probes++);
    Json prefix = script;
    prefix.push_back({{"at", at}, {"dump", dir / ("probe-" + n + ".json")}});
    prefix.push_back({{"at", at}, {"quit", true}});
    dir.Write("probe-" + n + "-script.json", prefix.dump());
    RunResult r = RunLockshot(args + " --data-dir " + Quote(dir / ("probe-" + n + "-data")) +
                              " --input " + Quote(dir / ("probe-" + n + "-script.json")) +
                              " --seconds " + std::to_string(at + 1));
    EXPECT_EQ(r.status, 0) << r.output;
    return Dump("probe-" + n + ".json");
  }
  RunResult Play(double quitAt) {
    At(quitAt, {{"quit", true}});
    dir.Write("script.json", script.dump());
    // The script ends the run, not the headless default length.
    return RunLockshot(args + " --data-dir " + Quote(dir / "data") + " --input " +
                       Quote(dir / "script.json") + " --seconds " + std::to_string(quitAt + 1));
  }
};

const Json& Fields(const Json& dump, const std::string& path, const std::string& type) {
  static const Json none;
  const Json* f = FindComponent(dump, path, type);
  return f ? *f : none;
}

// The first component of a type anywhere, with its object's path.
std::pair<std::string, const Json*> FindAny(const Json& dump, const std::string& type) {
  for (const Json& o : dump["objects"])
    for (const Json& c : o["components"])
      if (c["type"] == type) return {o["path"], &c["fields"]};
  return {"", nullptr};
}

const Json& Controller(const Json& dump) {
  return Fields(dump, "/GameManager", "GameManager");
}
const Json& Service(const Json& dump) {
  static const Json none;
  const Json* web = FindAny(dump, "WebManager").second;
  return web ? *web : none;
}
std::string Text(const Json& dump, const std::string& path) {
  const Json& t = Fields(dump, path, "TextElement");
  return t.is_object() ? t["text"].get<std::string>() : "<no text at " + path + ">";
}
bool Active(const Json& dump, const std::string& path) {
  const Json* o = FindObject(dump, path);
  return o && (*o)["activeInHierarchy"] == true;
}
int StoredInt(const Json& dump, const std::string& key) {
  return dump["store"].contains(key) ? dump["store"][key]["int"].get<int>() : 0;
}
bool Pulsed(const Json& dump, const std::string& kind) {
  for (const Json& pulse : dump["haptics"])
    if (pulse == kind) return true;
  return false;
}

std::string Path(const Json& reference) {
  if (!reference.is_string()) return "";
  std::string r = reference;
  return r.substr(0, r.find('#'));
}

// The button below `under` whose click calls `method` on a component that `pick` accepts.
std::string ButtonCalling(const Json& dump, const std::string& under, const std::string& method,
                          const std::function<bool(const Json&)>& pick = nullptr) {
  for (const Json& o : dump["objects"]) {
    const std::string path = o["path"];
    if (path.rfind(under + "/", 0) != 0) continue;
    const Json& button = Fields(dump, path, "Button");
    if (!button.is_object()) continue;
    const Json& click = button["onClick"];
    if (!click.is_object() || click["method"] != method) continue;
    const std::string target = click["target"];
    const std::string type = target.substr(target.find('#') + 1);
    const Json& fields = Fields(dump, Path(target), type);
    if (!pick || (fields.is_object() && pick(fields))) return path;
  }
  return "";
}

glm::dvec3 Point(const Json& xyz) {
  return {xyz[0].get<double>(), xyz[1].get<double>(), xyz[2].get<double>()};
}

struct Lock {
  std::string path;
  glm::dvec3 point{0};  // world centre of the collider
  int points = 0;
};

// What a shipped level needs locked: every target of the controller's list but civilians and
// bottles, each at its body (a person's chest, a barrel's or a trap's own collider).
std::vector<Lock> TargetsToLock(const Json& probe) {
  const Json& gm = Controller(probe);
  std::vector<Lock> locks;
  if (!gm.is_object()) return locks;
  for (const Json& ref : gm["AIs"]) {
    const std::string npcPath = Path(ref);
    const Json& npc = Fields(probe, npcPath, "NPC");
    if (!npc.is_object()) continue;
    if (npc["isCivilian"] == true || npc["isBottle"] == true) continue;
    const Json* pick = nullptr;
    for (const Json& o : probe["objects"]) {
      const std::string p = o["path"];
      if ((p != npcPath && p.rfind(npcPath + "/", 0) != 0) || o["layer"] != 8) continue;
      bool body = FindEntry(probe, p, "BodyShot") || FindEntry(probe, p, "PropShot");
      if (!body) continue;
      if (!pick || p.ends_with("/Chest")) pick = &o;
    }
    if (!pick) continue;
    Lock lock;
    lock.path = (*pick)["path"];
    lock.point = Point((*pick)["position"]);
    for (const Json& c : (*pick)["components"])
      if (c["type"].get<std::string>().ends_with("Collider") && c["fields"].contains("center"))
        lock.point += Point(c["fields"]["center"]);
    lock.points = FindEntry(probe, lock.path, "BodyShot") ? gm["pointsBodyShot"].get<int>()
                                                          : gm["pointsTrapShot"].get<int>();
    locks.push_back(lock);
  }
  return locks;
}

// Locks the targets from `from` on: taps in tap mode; in drag mode, one drag a target that
// turns the view's centre onto it and lifts there. Returns when the last lock is made.
double LockTargets(Session& run, const Json& probe, const std::vector<Lock>& locks, double from) {
  double at = from, last = at;
  const Json& gm = Controller(probe);
  if (!gm.is_object()) return last;
  if (gm["isTouch"] == true) {
    for (const Lock& lock : locks) {
      run.At(at, {{"tap", lock.path}});
      last = at;
      at += kTapGap;
    }
    return last;
  }
  const Json* eye = FindObject(probe, "/Player/CamHolder/Main Camera");
  if (!eye) return at;
  lockshot::test::ViewDrag view{Point((*eye)["position"])};
  for (const Lock& lock : locks) {
    last = view.Onto(run, at, lock.point, kDragRest);
    at += kDragGap;
  }
  return last;
}

// When the countdown of a controller started at `start`, ticking once a real second from the
// end of the prompt, sees every lock made by `lockedAt`. A lock in the last frames before a tick
// would leave that to chance.
double AimingEnd(double start, double lockedAt) {
  const double sinceAiming = lockedAt - start - kPrompt;
  EXPECT_LT(sinceAiming - std::floor(sinceAiming), 0.9) << "the last lock falls just before a tick";
  return start + kPrompt + std::ceil(sinceAiming);
}

std::string SceneLoaderButton(const Json& probe, const std::string& overlay, const char* flag) {
  return ButtonCalling(probe, overlay, "OnClick",
                       [flag](const Json& loader) { return loader[flag] == true; });
}

// The shipped levels in the order their HUDs lead through them, from the start-up scene. The
// first one opens with its tutorial's intro card (the guided run marked as seen), during which
// its controller waits.
struct LevelCase {
  const char* scene;
  double intro;  // from the level's load to its controller's start
  int playedAs;  // its level number on the way (a first stage starts again at 1)
};

const LevelCase kLevels[] = {
    {"Level 1 Tutorial", 3, 1},
    {"Level 2", 0, 2},
};
// Where the second level's next button leads.
const LevelCase kThirdLevel = {"Town Square", 0, 3};

// What clearing a level should show, worked out while the script is written.
struct Clearing {
  double at = 0;  // the success overlay shows all its rows
  int shotPoints = 0;
  int bonus = 0;  // countdown seconds left
};

// Locks every target of the level whose controller starts at `start` (as `probe` shows it) and
// waits out the shots, the return fire with nobody left and the success rows.
Clearing ClearLevel(Session& run, const Json& probe, double start) {
  Clearing c;
  const std::vector<Lock> locks = TargetsToLock(probe);
  EXPECT_FALSE(locks.empty());
  for (const Lock& lock : locks) c.shotPoints += lock.points;
  const double aimingEnd = AimingEnd(start, LockTargets(run, probe, locks, start + kLockFrom));
  // The countdown ends at the first tick that sees every lock made.
  c.bonus = static_cast<int>(kCountdown - (aimingEnd - start - kPrompt - 1));
  c.at = aimingEnd + kLongestShots + kReturnFireAllDead + kSpin + kSuccessRows;
  return c;
}

// Clicks `button` at `at`; returns when the controller of the level it loads starts.
double LoadWith(Session& run, const std::string& button, double at, const LevelCase& level) {
  run.At(at, {{"click", button}});
  return at + kLoad + level.intro;
}

void ExpectSetUp(const Json& dump, const LevelCase& level, int carried) {
  EXPECT_EQ(dump["scenes"], Json::array({level.scene}));
  const Json& gm = Controller(dump);
  ASSERT_TRUE(gm.is_object());
  EXPECT_EQ(gm["scoreBeforeLevelStart"], carried);
  EXPECT_EQ(gm["totalScore"], carried);
  EXPECT_EQ(Text(dump, "/HUD/ScoreText"), std::to_string(carried));
  EXPECT_EQ(Text(dump, "/HUD/LevelText"), "LEVEL " + std::to_string(level.playedAs));
  for (const char* hidden : {"/HUD/SuccessCanvas", "/HUD/FailCanvas", "/HUD/EndTextObj"})
    EXPECT_FALSE(Active(dump, hidden)) << hidden;
}

// One play from the start-up: the first two levels cleared in turn, each next button leading on
// with the score so far, into the third.
TEST(LevelFlowRun, ClearingALevelLeadsOnToTheNextWithTheScoreSoFar) {
  Session run;
  run.args = kPlayArgs;
  struct Stage {
    const LevelCase* level;
    int carried;
    Clearing clearing;
  };
  std::vector<Stage> stages;
  double start = kStartUp + kLevels[0].intro;
  int carried = 0;
  for (size_t i = 0; i < std::size(kLevels); ++i) {
    const LevelCase& level = kLevels[i];
    SCOPED_TRACE(level.scene);
    const std::string n = std::to_string(i);
    run.DumpAt(start + kSetUp, "set-up-" + n + ".json");
    const Json probe = run.ProbeAt(start + kSetUp);
    ASSERT_EQ(probe["scenes"], Json::array({level.scene}));
    ASSERT_TRUE(Controller(probe).is_object());
    const std::string next = SceneLoaderButton(probe, "/HUD/SuccessCanvas", "nextScene");
    ASSERT_FALSE(next.empty()) << "the success overlay has no next-level button";
    const Clearing clearing = ClearLevel(run, probe, start);
    run.DumpAt(clearing.at, "cleared-" + n + ".json");
    stages.push_back({&level, carried, clearing});
    carried += clearing.shotPoints + Controller(probe)["pointsForClearingLevel"].get<int>();
    start = LoadWith(run, next, clearing.at + 0.1,
                     i + 1 < std::size(kLevels) ? kLevels[i + 1] : kThirdLevel);
  }
  run.DumpAt(start + kSetUp, "set-up-again.json");
  RunResult r = run.Play(start + kSetUp + 0.1);
  ASSERT_EQ(r.status, 0) << r.output;

  for (size_t n = 0; n < stages.size(); ++n) {
    const Stage& stage = stages[n];
    SCOPED_TRACE(stage.level->scene);
    ExpectSetUp(run.Dump("set-up-" + std::to_string(n) + ".json"), *stage.level, stage.carried);

    const Json end = run.Dump("cleared-" + std::to_string(n) + ".json");
    const Json& gm = Controller(end);
    ASSERT_TRUE(gm.is_object() && Service(end).is_object()) << r.output;
    const int levelScore = stage.clearing.shotPoints + gm["pointsForClearingLevel"].get<int>();
    const int total = stage.carried + levelScore;
    EXPECT_EQ(gm["levelScore"], levelScore);
    EXPECT_EQ(gm["totalScore"], total);
    EXPECT_EQ(Text(end, "/HUD/EndTextObj/EndText"), "FASTER THAN YOUR SHADOW");
    EXPECT_EQ(Text(end, "/HUD/SuccessCanvas/LevelScoreContainer/LevelScoreText"),
              std::to_string(levelScore));
    EXPECT_EQ(Text(end, "/HUD/SuccessCanvas/TotalScoreContainer/FinalScoreText"),
              std::to_string(total));
    EXPECT_EQ(gm["aimingTimeDif"], stage.clearing.bonus);
    EXPECT_EQ(Text(end, "/HUD/SuccessCanvas/SecondsLeftContainer/SecondsLeftEndScreen"),
              std::to_string(stage.clearing.bonus) + " SECONDS QUICKER");
    for (const char* shown :
         {"/HUD/EndTextObj", "/HUD/BlackBorder", "/HUD/SuccessCanvas",
          "/HUD/SuccessCanvas/LevelScoreContainer", "/HUD/SuccessCanvas/TotalScoreContainer",
          "/HUD/SuccessCanvas/SecondsLeftContainer", "/HUD/SuccessCanvas/FinalScorePlusFX"})
      EXPECT_TRUE(Active(end, shown)) << shown;
    for (const char* hidden :
         {"/HUD/FailCanvas", "/HUD/PauseButton", "/HUD/ScoreText", "/HUD/Score", "/HUD/LevelText"})
      EXPECT_FALSE(Active(end, hidden)) << hidden;
    EXPECT_TRUE(Pulsed(end, "success"));
    EXPECT_FALSE(Pulsed(end, "failure"));
    EXPECT_EQ(StoredInt(end, "levelNumber"), stage.level->playedAs + 1);
    EXPECT_EQ(Service(end)["PrimaryScoreInt"], total);
    for (const Json& ref : gm["AIsToShoot"]) {
      const Json& npc = Fields(end, Path(ref), "NPC");
      EXPECT_TRUE(npc.is_object() && npc["dead"] == true) << ref;
    }
    EXPECT_EQ(Fields(end, "/Player", "PlayerDeadZoneAim")["died"], false);
  }
  ExpectSetUp(run.Dump("set-up-again.json"), kThirdLevel, carried);
}

// A level left with enemies alive fails: the run's score, carried in or shot there, is gone,
// and the retry button starts the level again at 0 under the same level number.
TEST(LevelFlowRun, ALevelFailsWhenEnemiesAreLeftAndARetryStartsItAgainFromNothing) {
  struct Case {
    bool clearFirst;  // the first level cleared before, so that the failing one carries a score
    size_t locked;    // how many of its targets to lock: the rest fire back
  };
  const Case cases[] = {{false, 0}, {true, 0}, {true, 1}};
  for (const Case& c : cases) {
    const LevelCase& level = kLevels[c.clearFirst ? 1 : 0];
    SCOPED_TRACE(std::string(level.scene) + ", locked " + std::to_string(c.locked));
    Session run;
    run.args = kPlayArgs;
    double start = kStartUp + kLevels[0].intro;
    int carried = 0;
    if (c.clearFirst) {
      const Json probe = run.ProbeAt(start + kSetUp);
      ASSERT_TRUE(Controller(probe).is_object());
      const std::string next = SceneLoaderButton(probe, "/HUD/SuccessCanvas", "nextScene");
      ASSERT_FALSE(next.empty()) << "the success overlay has no next-level button";
      const Clearing first = ClearLevel(run, probe, start);
      carried = first.shotPoints + Controller(probe)["pointsForClearingLevel"].get<int>();
      start = LoadWith(run, next, first.at + 0.1, level);
    }
    const Json probe = run.ProbeAt(start + kSetUp);
    ASSERT_EQ(probe["scenes"], Json::array({level.scene}));
    ASSERT_TRUE(Controller(probe).is_object());
    std::vector<Lock> locks = TargetsToLock(probe);
    ASSERT_GT(locks.size(), c.locked);
    locks.resize(c.locked);
    const std::string retry = SceneLoaderButton(probe, "/HUD/FailCanvas", "currentScene");
    ASSERT_FALSE(retry.empty()) << "the failure overlay has no retry button";

    LockTargets(run, probe, locks, start + kLockFrom);
    // The countdown runs out; after the shots whoever lives turns the view, taunts and fires.
    const double shotsDone = start + kPrompt + kCountdown + (locks.empty() ? 0 : kOneShot);
    run.DumpAt(shotsDone, "return-fire.json");
    const double failed =
        shotsDone + kReturnFireAlive + kDeathFrame + kFailCaptionShooting + kWaitFrames;
    run.DumpAt(failed, "failed.json");
    const double again = LoadWith(run, retry, failed + 0.1, level);
    run.DumpAt(again + kSetUp, "retry.json");
    RunResult r = run.Play(again + kSetUp + 0.1);
    ASSERT_EQ(r.status, 0) << r.output;

    int shotPoints = 0;
    for (const Lock& lock : locks) shotPoints += lock.points;
    const Json during = run.Dump("return-fire.json");
    ASSERT_TRUE(Controller(during).is_object()) << r.output;
    EXPECT_EQ(Controller(during)["totalScore"], carried + shotPoints);
    EXPECT_EQ(Fields(during, "/Player", "PlayerDeadZoneAim")["died"], false);

    const Json end = run.Dump("failed.json");
    const Json& gm = Controller(end);
    ASSERT_TRUE(gm.is_object() && Service(end).is_object()) << r.output;
    EXPECT_EQ(Fields(end, "/Player", "PlayerDeadZoneAim")["died"], true);
    EXPECT_EQ(Text(end, "/HUD/EndTextObj/EndText"), "EAT DUST");
    for (const char* shown : {"/HUD/EndTextObj", "/HUD/BlackBorder", "/HUD/FailCanvas"})
      EXPECT_TRUE(Active(end, shown)) << shown;
    for (const char* hidden :
         {"/HUD/SuccessCanvas", "/HUD/PauseButton", "/HUD/ScoreText", "/SubmitScoreUI"})
      EXPECT_FALSE(Active(end, hidden)) << hidden;
    EXPECT_TRUE(Pulsed(end, "failure"));
    // Nothing is stored for a failed level: a retry plays the same number.
    EXPECT_EQ(StoredInt(end, "levelNumber"), level.playedAs);
    EXPECT_EQ(gm["totalScore"], 0);
    EXPECT_EQ(Service(end)["PrimaryScoreInt"], 0);
    EXPECT_EQ(Service(end)["SecondaryScoreFloat"], 0);

    ExpectSetUp(run.Dump("retry.json"), level, 0);
  }
}

// A player with a stored competition score opens the game through a launch link while the first
// level plays: the game restarts there, the level ends at once without a caption and submits the
// stored score, and the submission screen shows what the server answered.
TEST(LevelFlowRun, ALaunchLinkSettlesAStoredCompetitionScoreWithTheServer) {
  struct Case {
    const char* fault;
    const char* firstLine;
    const char* secondLine;
    bool accepted;  // the done button, and the stored run cleared; else a retry, the run kept
  };
  const Case cases[] = {
      {"", "Score submitted", "New High Score!", true},
      {"500", "Score not submitted", "Can't connect", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.fault ? c.fault : "accepted");
    ScoreServer server({.fault = c.fault});
    ASSERT_TRUE(server.Ok()) << server.Problem();
    Session run;
    const std::string link = "lockshot://play?vorthamelname=Ann";
    run.args = std::string(kPlayArgs) + " --ca-bundle " + Quote(server.CaFile()) +
               " --store e31yd=int:1 --store grwh33=int:1500 --store 3543d232ee23=float:7.5" +
               " --set " +
               Quote("/WebManager#WebManager.livePostURL=\"" + server.SubmitUrl() + "\"") +
               " --set " + Quote("/WebManager#WebManager.liveID=\"" + server.ApiKey() + "\"") +
               " --set /WebManager#WebManager.liveGameID=12";
    run.At(1, {{"link", link}});
    // The level restarted by the link shows its intro card, sets up and ends at once; the screen
    // opens after the caption pause.
    const double ended = 1 + kLoad + kLevels[0].intro + kSetUp;
    run.DumpAt(ended, "restarted.json");
    const double screen = ended + kEndCaption;
    run.DumpAt(screen + kAnswerWithin, "end.json");
    RunResult r = run.Play(screen + kAnswerWithin);
    ASSERT_EQ(r.status, 0) << r.output;

    const Json restarted = run.Dump("restarted.json");
    ASSERT_TRUE(Service(restarted).is_object() && Controller(restarted).is_object()) << r.output;
    EXPECT_EQ(Service(restarted)["PlayerID"], "Ann");
    EXPECT_EQ(Service(restarted)["justLoaded"], false);
    EXPECT_EQ(Service(restarted)["challenge"], true);
    EXPECT_EQ(Controller(restarted)["totalScore"], 1500);
    EXPECT_FALSE(Active(restarted, "/SubmitScoreUI"));

    ASSERT_EQ(server.Received().size(), 1u);
    EXPECT_EQ(server.Received()[0]["body"],
              R"({"game_id":"12","username":"Ann","score":"1500","secondaryScore":"7.50"})");
    EXPECT_EQ(server.Received()[0]["apiKey"], server.ApiKey());

    const Json end = run.Dump("end.json");
    const Json& gm = Controller(end);
    ASSERT_TRUE(gm.is_object() && Service(end).is_object()) << r.output;
    EXPECT_EQ(end["scenes"], Json::array({"Level 1 Tutorial"}));
    bool heard = false;
    for (const Json& line : end["log"])
      heard = heard || line["text"] == "Received dynamic link " + link;
    EXPECT_TRUE(heard);
    // The countdown never started, and nothing of a played failure shows.
    EXPECT_EQ(gm["countdownTime"], kCountdown);
    EXPECT_EQ(gm["aimingDone"], false);
    EXPECT_FALSE(Active(end, "/HUD/EndTextObj"));
    EXPECT_TRUE(Active(end, "/HUD/ScoreText"));
    EXPECT_EQ(Text(end, "/HUD/ScoreText"), "1500");
    EXPECT_FALSE(Pulsed(end, "failure"));
    EXPECT_TRUE(Active(end, "/HUD/FailCanvas"));

    ASSERT_EQ(end["http"].size(), 1u);
    EXPECT_EQ(end["http"][0]["url"], server.SubmitUrl());
    EXPECT_EQ(end["http"][0]["code"], c.accepted ? 200 : 500);
    EXPECT_TRUE(Active(end, "/SubmitScoreUI"));
    EXPECT_EQ(Text(end, "/SubmitScoreUI/Panel/FinalScore"), "Total Score: 1500");
    EXPECT_EQ(Text(end, "/SubmitScoreUI/Panel/FirstLine"), c.firstLine);
    EXPECT_EQ(Text(end, "/SubmitScoreUI/Panel/SecondLine"), c.secondLine);
    EXPECT_TRUE(Active(end, "/SubmitScoreUI/Panel/SecondLine"));
    EXPECT_EQ(Active(end, "/SubmitScoreUI/Panel/Done"), c.accepted);
    EXPECT_EQ(Active(end, "/SubmitScoreUI/Panel/Retry"), !c.accepted);
    EXPECT_EQ(Service(end)["challenge"], false);
    EXPECT_EQ(StoredInt(end, "e31yd"), c.accepted ? 0 : 1);
    EXPECT_EQ(StoredInt(end, "grwh33"), c.accepted ? 0 : 1500);
  }
}

// The pause toggle's controls in a level: the HUD's pause button and, on the pause overlay, a
// resume control if it has one (else the pause button again). Empty when the level has none.
struct PauseControls {
  std::string overlay, pause, resume;
};

PauseControls FindPauseControls(const Json& probe) {
  PauseControls p;
  const Json* toggle = FindAny(probe, "PauseGame").second;
  if (!toggle) return p;
  p.overlay = Path((*toggle)["PauseCanvas"]);
  for (const Json& o : probe["objects"]) {
    const std::string path = o["path"];
    const Json& button = Fields(probe, path, "Button");
    if (!button.is_object() || !button["onClick"].is_object() ||
        button["onClick"]["method"] != "Pause")
      continue;
    (!p.overlay.empty() && path.rfind(p.overlay + "/", 0) == 0 ? p.resume : p.pause) = path;
  }
  if (p.resume.empty()) p.resume = p.pause;
  return p;
}

// Level 2 paused once during the prompt by Escape and once while aiming by its pause button,
// each time for a stretch of real time, and resumed on the pause overlay: time stops (the prompt
// and the countdown with it) and comes back at the scale it had.
TEST(LevelFlowRun, EscapeOrThePauseButtonFreezesTheLevelUntilItResumes) {
  Session run;
  run.args = "--headless --seed 1 --scene 'Level 2'";
  const PauseControls controls = FindPauseControls(run.ProbeAt(kSetUp));
  ASSERT_FALSE(controls.pause.empty() || controls.overlay.empty()) << "no pause button or overlay";

  run.At(1, {{"key", "Escape"}});
  run.DumpAt(1.1, "prompt-paused.json");
  run.At(3, {{"click", controls.resume}});
  run.DumpAt(3.1, "prompt-resumed.json");
  // The prompt lost the two paused seconds: aiming begins two seconds late.
  run.DumpAt(kPrompt + 2 - 0.1, "prompt-late.json");
  run.DumpAt(kPrompt + 2 + 0.3, "aiming.json");
  run.At(6.5, {{"click", controls.pause}});  // after the countdown's first tick
  run.DumpAt(6.6, "aiming-paused.json");
  run.DumpAt(7.6, "aiming-still.json");
  run.At(7.7, {{"click", controls.resume}});
  run.DumpAt(7.8, "aiming-resumed.json");
  RunResult r = run.Play(8);
  ASSERT_EQ(r.status, 0) << r.output;

  struct Expect {
    const char* dump;
    float timeScale;
    bool paused;
    bool targeting;
    int countdown;
  };
  const Expect expects[] = {
      {"prompt-paused.json", 0, true, false, 8},     {"prompt-resumed.json", 1, false, false, 8},
      {"prompt-late.json", 1, false, false, 8},      {"aiming.json", 0.4f, false, true, 8},
      {"aiming-paused.json", 0, true, true, 7},      {"aiming-still.json", 0, true, true, 7},
      {"aiming-resumed.json", 0.4f, false, true, 7},
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.dump);
    const Json dump = run.Dump(e.dump);
    const Json& gm = Controller(dump);
    ASSERT_TRUE(gm.is_object()) << r.output;
    EXPECT_FLOAT_EQ(dump["timeScale"].get<float>(), e.timeScale);
    EXPECT_EQ(gm["paused"], e.paused);
    EXPECT_EQ(Active(dump, controls.overlay), e.paused);
    EXPECT_EQ(gm["targeting"], e.targeting);
    EXPECT_EQ(gm["countdownTime"], e.countdown);
  }
  // A second of pause moves nothing of the countdown: its bar keeps its length.
  const Json paused = run.Dump("aiming-paused.json"), still = run.Dump("aiming-still.json");
  const Json* barPaused = FindObject(paused, "/HUD/CountdownBar");
  const Json* barStill = FindObject(still, "/HUD/CountdownBar");
  ASSERT_TRUE(barPaused && barStill);
  EXPECT_EQ((*barPaused)["scale"], (*barStill)["scale"]);
}

}  // namespace
}  // namespace ls::test
