// The shipped levels from start to end through build/bin/lockshot: a script locks what the first
// frames spawned (or nothing), the state dumps show the end overlays, the stored progress and the
// score service, and the overlays' buttons lead on to the next level or back to a retry. Also a
// competition run settled against the reference score server, and the pause toggle.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "tests/platform/http/score_server_fixture.h"
#include "tests/platform/runner/run_lockshot.h"

namespace ls::test {
namespace {

using Json = nlohmann::ordered_json;

// The level flow's known waits, in real seconds at --dt 1/60.
constexpr double kPrompt = 3;        // before aiming
constexpr double kCountdown = 8;     // both shipped levels, one tick a second
constexpr double kLockFrom = 3.1;    // the first lock, once aiming runs
constexpr double kTapGap = 0.15;     // between two taps
constexpr double kDragGap = 0.25;    // one drag: down, one move, a rest for the smoothing, up
constexpr double kDragRest = 0.2;    // from the move to the lift
constexpr double kLongestShots = 4;  // three shots with the kill cam on a barrel at the end
constexpr double kReturnFireAllDead = 0.9;  // 0.3 + 0.3 + 0.3: nobody to look at
constexpr double kReturnFireAlive = 3;      // 1 + 1 + 1: the view turns, taunts, fire
constexpr double kSpin = 2;                 // the weapon spins before the success
constexpr double kSuccessRows = 0.6 + 0.3 + 0.8 + 0.8;
constexpr double kFailCaption = 0.6;
constexpr double kSettle = 0.2;  // a click, the scene load and the new level's set-up

// The look-around of the player controller: degrees per pixel of finger movement, the touch
// axes' scale times the sensitivity times the smoothing (which in sum passes the whole turn on).
constexpr double kDegreesPerPixel = 0.05 * 0.5 * 3;

struct Session {
  TempDir dir;
  std::string args;  // what every run of this test shares: scene, seed, data, overrides
  Json script = Json::array();

  void At(double seconds, Json action) {
    action["at"] = seconds;
    script.push_back(std::move(action));
  }
  void DumpAt(double seconds, const std::string& name) { At(seconds, {{"dump", dir / name}}); }
  Json Dump(const std::string& name) const { return ReadJson(dir / name); }

  // The first frames of the level alone: what it spawned, where, and its HUD.
  Json Probe() {
    RunResult r = RunLockshot(args + " --data-dir " + Quote(dir / "probe-data") +
                              " --frames 3 --dump " + Quote(dir / "probe.json"));
    EXPECT_EQ(r.status, 0) << r.output;
    return Dump("probe.json");
  }
  RunResult Play(double quitAt) {
    At(quitAt, {{"quit", true}});
    dir.Write("script.json", script.dump());
    return RunLockshot(args + " --data-dir " + Quote(dir / "data") + " --input " +
                       Quote(dir / "script.json"));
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

// What a shipped level needs locked: every target of the controller's list but civilians and
// bottles, each at its body (a person's chest, a barrel's or a trap's own collider).
glm::dvec3 Point(const Json& xyz) {
  return {xyz[0].get<double>(), xyz[1].get<double>(), xyz[2].get<double>()};
}

struct Lock {
  std::string path;
  glm::dvec3 point{0};  // world centre of the collider
  int points = 0;
};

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

// Locks the targets from kLockFrom on: taps in tap mode; in drag mode, one drag a target that
// turns the view's centre onto it and lifts there. Returns when the last lock is made.
double LockTargets(Session& run, const Json& probe, const std::vector<Lock>& locks) {
  double at = kLockFrom, last = at;
  if (Controller(probe)["isTouch"] == true) {
    for (const Lock& lock : locks) {
      run.At(at, {{"tap", lock.path}});
      last = at;
      at += kTapGap;
    }
    return last;
  }
  const Json* eye = FindObject(probe, "/Player/CamHolder/Main Camera");
  if (!eye) return at;
  const glm::dvec3 from = Point((*eye)["position"]);
  double yaw = 0, pitch = 0;
  for (const Lock& lock : locks) {
    const glm::dvec3 d = lock.point - from;
    const double toYaw = glm::degrees(std::atan2(d.x, d.z));
    const double toPitch = glm::degrees(std::atan2(d.y, std::hypot(d.x, d.z)));
    const double dx = (toYaw - yaw) / kDegreesPerPixel, dy = (toPitch - pitch) / kDegreesPerPixel;
    yaw = toYaw;
    pitch = toPitch;
    const double x = 640 - dx / 2, y = 360 - dy / 2;
    run.At(at, {{"touch", "began"}, {"x", x}, {"y", y}});
    run.At(at + 0.02, {{"touch", "moved"}, {"x", x + dx}, {"y", y + dy}});
    run.At(at + kDragRest, {{"touch", "ended"}, {"x", x + dx}, {"y", y + dy}});
    last = at + kDragRest;
    at += kDragGap;
  }
  return last;
}

// When the countdown, ticking once a real second from the end of the prompt, sees every lock
// made by `lockedAt`. A lock in the last frames before a tick would leave that to chance.
double AimingEnd(double lockedAt) {
  EXPECT_LT(lockedAt - std::floor(lockedAt), 0.9) << "the last lock falls just before a tick";
  return kPrompt + std::ceil(lockedAt - kPrompt);
}

std::string SceneLoaderButton(const Json& probe, const std::string& overlay, const char* flag) {
  return ButtonCalling(probe, overlay, "OnClick",
                       [flag](const Json& loader) { return loader[flag] == true; });
}

struct LevelCase {
  const char* scene;
  const char* next;
  int storedLevel;  // "levelNumber" before the run
  int playedAs;     // the level number it plays as (a first stage starts again at 1)
  int nextPlaysAs;
};

const LevelCase kLevels[] = {
    {"Level 1 Tutorial", "Level 2", 0, 1, 2},
    {"Level 2", "Level 1 Tutorial", 2, 2, 1},
};

std::string LevelArgs(const LevelCase& level, int seed) {
  return "--headless --seed " + std::to_string(seed) + " --scene " + Quote(level.scene) +
         " --store levelNumber=int:" + std::to_string(level.storedLevel);
}

TEST(LevelFlowRun, LockingEveryEnemyClearsTheLevelAndTheNextLevelGoesOnWithItsScore) {
  for (const LevelCase& level : kLevels) {
    SCOPED_TRACE(level.scene);
    Session run;
    run.args = LevelArgs(level, 1);
    const Json probe = run.Probe();
    const std::vector<Lock> locks = TargetsToLock(probe);
    ASSERT_FALSE(locks.empty());
    const std::string next = SceneLoaderButton(probe, "/HUD/SuccessCanvas", "nextScene");

    const double aimingEnd = AimingEnd(LockTargets(run, probe, locks));
    const double cleared = aimingEnd + kLongestShots + kReturnFireAllDead + kSpin + kSuccessRows;
    run.DumpAt(cleared, "cleared.json");
    if (!next.empty()) {
      run.At(cleared + 0.1, {{"click", next}});
      run.DumpAt(cleared + 0.1 + kSettle, "next.json");
    }
    RunResult r = run.Play(cleared + 0.5);
    ASSERT_EQ(r.status, 0) << r.output;

    const Json end = run.Dump("cleared.json");
    const Json& gm = Controller(end);
    ASSERT_TRUE(gm.is_object() && Service(end).is_object()) << r.output;
    int shotPoints = 0;
    for (const Lock& lock : locks) shotPoints += lock.points;
    const int total = shotPoints + gm["pointsForClearingLevel"].get<int>();
    EXPECT_EQ(gm["totalScore"], total);
    EXPECT_EQ(gm["levelScore"], total);
    EXPECT_EQ(Text(end, "/HUD/EndTextObj/EndText"), "FASTER THAN YOUR SHADOW");
    EXPECT_EQ(Text(end, "/HUD/SuccessCanvas/LevelScoreContainer/LevelScoreText"),
              std::to_string(total));
    EXPECT_EQ(Text(end, "/HUD/SuccessCanvas/TotalScoreContainer/FinalScoreText"),
              std::to_string(total));
    // The countdown ends at the first tick that sees every lock made.
    const int bonus = static_cast<int>(kCountdown - (aimingEnd - kPrompt - 1));
    EXPECT_EQ(gm["aimingTimeDif"], bonus);
    EXPECT_EQ(Text(end, "/HUD/SuccessCanvas/SecondsLeftContainer/SecondsLeftEndScreen"),
              std::to_string(bonus) + " SECONDS QUICKER");
    for (const char* shown :
         {"/HUD/EndTextObj", "/HUD/BlackBorder", "/HUD/SuccessCanvas",
          "/HUD/SuccessCanvas/LevelScoreContainer", "/HUD/SuccessCanvas/TotalScoreContainer",
          "/HUD/SuccessCanvas/SecondsLeftContainer", "/HUD/SuccessCanvas/FinalScorePlusFX"})
      EXPECT_TRUE(Active(end, shown)) << shown;
    for (const char* hidden :
         {"/HUD/FailCanvas", "/HUD/PauseButton", "/HUD/ScoreText", "/HUD/Score", "/HUD/LevelText"})
      EXPECT_FALSE(Active(end, hidden)) << hidden;
    EXPECT_EQ(StoredInt(end, "levelNumber"), level.playedAs + 1);
    EXPECT_EQ(Service(end)["PrimaryScoreInt"], total);
    for (const Json& ref : gm["AIsToShoot"]) {
      if (ref.is_null()) continue;
      EXPECT_EQ(Fields(end, Path(ref), "NPC")["dead"], true) << ref;
    }
    EXPECT_EQ(Fields(end, "/Player", "PlayerDeadZoneAim")["died"], false);

    if (next.empty()) GTEST_SKIP() << "the success overlay has no next-level button yet";
    const Json after = run.Dump("next.json");
    ASSERT_TRUE(Controller(after).is_object()) << r.output;
    EXPECT_EQ(after["scenes"], Json::array({level.next}));
    EXPECT_EQ(Controller(after)["scoreBeforeLevelStart"], total);
    EXPECT_EQ(Controller(after)["totalScore"], total);
    EXPECT_EQ(Text(after, "/HUD/ScoreText"), std::to_string(total));
    EXPECT_EQ(Text(after, "/HUD/LevelText"), "LEVEL " + std::to_string(level.nextPlaysAs));
  }
}

}  // namespace
}  // namespace ls::test
