// The enemies' return fire after aiming and the player's death: who is looked at, taunts and
// fires, when the player is shot or survives, and where the view turns back to, driven frame by
// frame at 60 real frames per second through a short countdown with nothing or a bottle locked.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/game/targets/targets_fixture.h"

namespace lockshot::test {
namespace {

using Names = std::vector<std::string>;

constexpr const char* kMock = R"({"name": "Mock", "active": false})";

// A person of `kind` at `x` carrying a hidden taunt, dead from the start when `dead`.
std::string Taunter(const std::string& name, const std::string& kind, float x, bool dead) {
  return Person(
      name, kind, x,
      std::string(R"("mockText": "@/)") + name + R"(/Mock")" + (dead ? R"(, "dead": true)" : ""), 0,
      "targets", kMock);
}

// What the return fire reads beside the level controller and the player: three enemies, E1 dead
// from the start (so the first living one is E2 at x = 0), a civilian, a barrel and a trap that
// only go off when the test kills them, a bottle to lock, the body, the weapon, the smoke, a
// comic panel left on by the shots and the caption a bonus stage ends with.
std::string Objects(bool e2Dead, bool e3Dead, bool civilianDead) {
  return Taunter("E1", "isPerson", -3, true) + ", " + Taunter("E2", "isPerson", 0, e2Dead) + ", " +
         Taunter("E3", "isPerson", 3, e3Dead) + ", " +
         Taunter("Civ", "isCivilian", 1.5f, civilianDead) + R"(,
    {"name": "Barrel", "components": [{"type": "NPC", "isExplosive": true, "lookAtTarget": false, )" +
         kPlayerRef + R"(}]},
    {"name": "Trap", "components": [{"type": "NPC", "isTrap": true, "lookAtTarget": false, )" +
         kPlayerRef + R"(}]},
    {"name": "Bottle", "tag": "targets", "position": [-2, 1, 6], "components": [
       {"type": "NPC", "isBottle": true}, {"type": "AimedCheck"}, {"type": "BoxCollider"},
       {"type": "PropShot"}]},
    {"name": "Body", "components": [{"type": "AnimationStateMachine"}]},
    {"name": "Pistol", "components": [{"type": "AnimationStateMachine"}]},
    {"name": "Smoke", "active": false},
    {"name": "ComicCam"},
    {"name": "ComicPanel"},
    {"name": "TargetText", "components": [{"type": "TextElement"}]})";
}

struct Stage {
  bool e2Dead = false;
  bool e3Dead = false;
  bool civilianDead = false;
  bool bonusStage = false;
  bool tapMode = false;
  bool ridesHorse = false;
};

// A wait whose end falls on a frame's edge may end a frame late, so the fire's three waits may
// come up to three frames after their sum.
constexpr double kSlack = 3.5 / 60;

class ReturnFireTest : public LevelTest {
 protected:
  // Loads the level; the return fire starts about 4 real seconds in, when aiming ends.
  void Load(const Stage& s) {
    std::string settings =
        R"("countdownTime": 1, "TimeScale": 0.8, "AIsToShoot": ["@/E1#NPC", "@/E2#NPC", "@/E3#NPC"],
           "comicCams": ["@/ComicCam"], "ComicCanvas": ["@/ComicPanel"])";
    if (s.bonusStage) settings += R"(, "isBonusStage": true)";
    if (s.tapMode) settings += R"(, "isTouch": true)";
    ASSERT_TRUE(LoadLevel(settings, Objects(s.e2Dead, s.e3Dead, s.civilianDead),
                          std::string(R"("anim": "@/Body#AnimationStateMachine",
                             "pistolAnim": "@/Pistol#AnimationStateMachine", "SmokeFX": "@/Smoke")") +
                              (s.ridesHorse ? R"(, "ridesHorse": true)" : "")));
    Frames(1);
    Player().useKillCam = false;  // drawn on the first frame
  }
  // Locks the bottle as the lock manager would, with its marker.
  void LockBottle() {
    TargetManager& tm = Targets();
    ls::SceneObject* bottle = engine().FindByPath("/Bottle");
    bottle->Find<AimedCheck>()->aimed = true;
    tm.targets.push_back(bottle);
    tm.crossList.push_back(engine().Copy(tm.aimPrefab, tm.canvas.Get()));
  }
  // Steps to the frame in which the return fire started; its real time.
  double StartReturnFire() {
    EXPECT_TRUE(StepUntil([&] { return !Player().enemiesleft; }, 1200));
    return Now();
  }
  // Steps until `done`; the real time then, or -1 when it did not come within 10 seconds.
  template <class F>
  double When(F done) {
    return StepUntil(done, 600) ? Now() : -1;
  }
  double Now() { return engine().time.realtimeSinceStartup; }
  // Steps until the level's end overlay shows, and checks that it and the caption are those of
  // a failure or of a success.
  void ExpectLevelEnd(bool failed) {
    GameManager& gm = GM();
    ASSERT_TRUE(StepUntil(
        [&] { return gm.failCanvas->ActiveSelf() || gm.successCanvas->ActiveSelf(); }, 600));
    EXPECT_EQ(gm.failCanvas->ActiveSelf(), failed);
    EXPECT_EQ(gm.successCanvas->ActiveSelf(), !failed);
    // A bonus stage counts its bottles in a caption of its own scene instead.
    if (gm.isBonusStage) {
      EXPECT_EQ(Text("/TargetText"), "0 / 0");
      return;
    }
    EXPECT_TRUE(gm.endTextObj->ActiveSelf());
    EXPECT_EQ(gm.endText->text, failed ? "EAT DUST" : "FASTER THAN YOUR SHADOW");
  }

  NPC& Npc(const std::string& name) { return *Find<NPC>("/" + name); }
  bool Active(const std::string& path) { return engine().FindByPath(path)->ActiveSelf(); }
  const Names& Triggers(const std::string& name) {
    return Find<ls::AnimationStateMachine>("/" + name)->ReceivedTriggers();
  }
  bool Fired(const std::string& name) {
    const Names& t = Triggers(name);
    return std::find(t.begin(), t.end(), "shoot") != t.end();
  }
  bool Spun() {
    const Names& t = Triggers("Pistol");
    return std::find(t.begin(), t.end(), "spin") != t.end();
  }
  // The angle between the view and the direction from the view to `point`, in degrees.
  float DegreesOff(ls::Vec3 point) {
    ls::SceneObject& holder = *Player().camHolder;
    float c = glm::dot(holder.Forward(), glm::normalize(point - holder.Position()));
    return glm::degrees(std::acos(std::clamp(c, -1.0f, 1.0f)));
  }
  float DegreesOff(ls::Quat rotation) {
    return glm::degrees(
        2 *
        std::acos(std::min(std::abs(glm::dot(Player().camHolder->Rotation(), rotation)), 1.0f)));
  }
};

TEST_F(ReturnFireTest, OneEnemyLeftIsLookedAtTauntsFiresAndShootsThePlayer) {
  Load({.e3Dead = true});
  const double start = StartReturnFire();
  EXPECT_TRUE(Player().saved);
  EXPECT_TRUE(Player().lookedAt);
  EXPECT_FLOAT_EQ(Player().t, 1);
  EXPECT_FALSE(Player().canMouseLook);
  EXPECT_FALSE(Targets().isTargetin);

  EXPECT_NEAR(When([&] { return Active("/E2/Mock"); }) - start, 1, kSlack);
  const ls::Vec3 aimedAt = engine().FindByPath("/E2")->Position() + ls::Vec3(0, 2, 0);
  EXPECT_LT(DegreesOff(aimedAt), 0.1f);
  EXPECT_FLOAT_EQ(MainCamera().fieldOfView, 45);
  for (const char* other : {"/E1/Mock", "/E3/Mock", "/Civ/Mock"})
    EXPECT_FALSE(Active(other)) << other;
  EXPECT_TRUE(Player().saved);

  EXPECT_NEAR(When([&] { return Npc("E2").shootin; }) - start, 2, kSlack);
  EXPECT_FALSE(Npc("E1").shootin);
  EXPECT_FALSE(Npc("E3").shootin);
  Frames(1);
  EXPECT_TRUE(Fired("E2"));
  EXPECT_FALSE(Npc("E2").shootin);
  EXPECT_FALSE(Player().saved);

  EXPECT_NEAR(When([&] { return Player().isShot; }) - start, 3, kSlack);
  EXPECT_FALSE(Player().died);
  EXPECT_FALSE(Active("/ComicCam"));
  EXPECT_FALSE(Active("/ComicPanel"));
  EXPECT_FALSE(GM().endTextObj->ActiveSelf());
  Frames(1);
  EXPECT_TRUE(Player().died);
  EXPECT_FALSE(Player().isShot);
  EXPECT_EQ(GM().endText->text, "EAT DUST");
  ExpectLevelEnd(true);
  EXPECT_EQ(Triggers("Body"), Names{"die"});
  EXPECT_FALSE(Spun());
  EXPECT_FALSE(Active("/Smoke"));
  EXPECT_FLOAT_EQ(engine().time.timeScale, GM().bulletTimeShootin);
  for (const char* name : {"E1", "E3"}) EXPECT_FALSE(Fired(name)) << name;
}

TEST_F(ReturnFireTest, WithEveryEnemyDeadAfterTheShotsNobodyFiresAndTheLevelSucceeds) {
  Load({.e2Dead = true, .e3Dead = true});
  LockBottle();
  const double start = StartReturnFire();
  EXPECT_FALSE(Player().canShoot) << "the shots ended";
  EXPECT_FALSE(Player().lookedAt);
  EXPECT_FLOAT_EQ(Player().t, 0.3f);

  EXPECT_NEAR(When([&] { return Spun(); }) - start, 0.9, kSlack);
  EXPECT_FLOAT_EQ(engine().time.timeScale, GM().TimeScale);
  EXPECT_FALSE(Active("/ComicCam"));
  EXPECT_FALSE(Active("/ComicPanel"));
  EXPECT_FALSE(Active("/Smoke"));
  EXPECT_FALSE(Player().canShoot);

  // Two seconds of the level's own time scale of 0.8.
  EXPECT_NEAR(When([&] { return Active("/Smoke"); }) - start, 0.9 + 2 / 0.8, kSlack);
  EXPECT_TRUE(Player().canMouseLook);
  EXPECT_TRUE(Player().canShoot);
  EXPECT_EQ(GM().endText->text, "FASTER THAN YOUR SHADOW");
  ExpectLevelEnd(false);
  EXPECT_FALSE(Player().died);
  EXPECT_TRUE(Player().saved);
  EXPECT_TRUE(Triggers("Body").empty());
  for (const char* name : {"E1", "E2", "E3"}) {
    EXPECT_FALSE(Fired(name)) << name;
    EXPECT_FALSE(Active(std::string("/") + name + "/Mock")) << name;
  }
  // Nobody looked at: the zoom stays where aiming left it.
  EXPECT_FLOAT_EQ(MainCamera().fieldOfView, GameManager::kShootingFieldOfView);
}

TEST_F(ReturnFireTest, WhoFiresAndWhatLiesDeadDecideTheEnd) {
  struct Case {
    const char* name;
    Stage stage;
    bool lookedAt;
    double decidedAfter;  // real seconds from the start to the decision
    bool shot;
  } cases[] = {
      {"two enemies alive, the first living looked at", {}, true, 3, true},
      {"a dead civilian with every enemy dead",
       {.e2Dead = true, .e3Dead = true, .civilianDead = true},
       false,
       0.9,
       true},
      {"a bonus stage under fire beside a dead civilian",
       {.civilianDead = true, .bonusStage = true},
       false,
       0.9,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    Load(c.stage);
    const double start = StartReturnFire();
    EXPECT_EQ(Player().lookedAt, c.lookedAt);
    double decided = When([&] { return Player().isShot || Spun(); });
    EXPECT_NEAR(decided - start, c.decidedAfter, kSlack);
    EXPECT_EQ(Player().isShot, c.shot);
    ExpectLevelEnd(c.shot);
    EXPECT_EQ(Player().died, c.shot);
    EXPECT_EQ(Active("/Smoke"), !c.shot);
    if (c.lookedAt) {
      EXPECT_LT(DegreesOff(engine().FindByPath("/E2")->Position() + ls::Vec3(0, 2, 0)), 0.1f);
      EXPECT_FLOAT_EQ(MainCamera().fieldOfView, 45);
    } else {
      EXPECT_FLOAT_EQ(MainCamera().fieldOfView, GameManager::kShootingFieldOfView);
    }
    // Every living enemy fires, whatever the stage.
    EXPECT_EQ(Fired("E2"), !c.stage.e2Dead);
    EXPECT_EQ(Fired("E3"), !c.stage.e3Dead);
    EXPECT_FALSE(Fired("E1"));
  }
}

TEST_F(ReturnFireTest, ABlastOrATrapAfterTheLastShotSavesThePlayer) {
  struct Case {
    const char* goesOff;
    bool afterTheFire;
    bool saved;
  } cases[] = {
      {"Barrel", true, true},
      {"Trap", true, true},
      {"Barrel", false, false},  // the enemy's shot comes later and counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.goesOff) + (c.afterTheFire ? " after" : " before") + " the fire");
    Restart();
    Load({.e3Dead = true});
    StartReturnFire();
    if (c.afterTheFire) {
      ASSERT_TRUE(StepUntil([&] { return Fired("E2"); }, 300));
    } else {
      ASSERT_TRUE(StepUntil([&] { return Active("/E2/Mock"); }, 300));
    }
    Npc(c.goesOff).dead = true;
    ASSERT_TRUE(StepUntil([&] { return Player().isShot || Spun(); }, 300));
    EXPECT_TRUE(Npc(c.goesOff).exploded);
    EXPECT_EQ(Spun(), c.saved);
    ExpectLevelEnd(!c.saved);
    EXPECT_EQ(Player().died, !c.saved);
    EXPECT_EQ(Active("/Smoke"), c.saved);
  }
}

TEST_F(ReturnFireTest, NothingLockedStartsTheFireInTheFrameAimingEndsALockAfterItsShots) {
  // Nothing locked: the first frame that sees aiming done starts the fire, and both enemies fire.
  Load({});
  ASSERT_TRUE(StepUntil([&] { return GM().aimingDone; }, 600));
  EXPECT_TRUE(Player().enemiesleft);
  Frames(1);
  EXPECT_FALSE(Player().enemiesleft);
  EXPECT_FALSE(Player().deadeye);
  EXPECT_TRUE(Player().saved);
  ExpectLevelEnd(true);
  EXPECT_TRUE(Fired("E2"));
  EXPECT_TRUE(Fired("E3"));

  // A lock: that frame builds the shot sequence, the fire waits until the shots cleared the list.
  Restart();
  Load({.e2Dead = true, .e3Dead = true});
  LockBottle();
  ASSERT_TRUE(StepUntil([&] { return GM().aimingDone; }, 600));
  Frames(1);
  EXPECT_TRUE(Player().deadeye);
  EXPECT_TRUE(Player().enemiesleft);
  while (Player().ShotTimeline().IsAlive()) {
    Frames(1);
    ASSERT_TRUE(Player().enemiesleft) << "started while the shots played";
  }
  EXPECT_TRUE(Targets().targets.empty());
  EXPECT_TRUE(Player().enemiesleft);
  Frames(1);
  EXPECT_FALSE(Player().enemiesleft);
  EXPECT_TRUE(Npc("Bottle").dead);
  ExpectLevelEnd(false);
}

TEST_F(ReturnFireTest, TheViewTurnsBackToTheLevelStartOrToTheShotsStart) {
  // Tap mode with no pan target: nothing but the shots and the return fire turns the view.
  const ls::Quat aside = glm::angleAxis(glm::radians(30.0f), ls::Vec3(0, 1, 0));
  struct Case {
    const char* name;
    bool ridesHorse;
    bool lock;
    ls::Quat back;
  } cases[] = {
      {"riding: the rotation at level start", true, true, ls::Quat(1, 0, 0, 0)},
      {"standing: the rotation when the shots began", false, true, aside},
      {"standing without shots: where it is", false, false, aside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    Load({.e2Dead = true, .e3Dead = true, .tapMode = true, .ridesHorse = c.ridesHorse});
    Player().camHolder->SetRotation(aside);
    if (c.lock) LockBottle();
    ASSERT_TRUE(StepUntil([&] { return Active("/Smoke"); }, 1200));
    EXPECT_EQ(Npc("Bottle").dead, c.lock);
    EXPECT_LT(DegreesOff(c.back), 0.1f);
  }
}

TEST_F(ReturnFireTest, TheDeathIsHandledDuringTheShotsButNotWhilePaused) {
  Load({.e2Dead = true, .e3Dead = true});
  LockBottle();
  ASSERT_TRUE(StepUntil([&] { return Player().deadeye; }, 600));
  Player().isShot = true;
  GM().paused = true;
  Frames(3);
  EXPECT_FALSE(Player().died);
  EXPECT_TRUE(Player().isShot);
  GM().paused = false;
  Frames(1);
  EXPECT_TRUE(Player().deadeye) << "the shots still play";
  EXPECT_TRUE(Player().died);
  EXPECT_FALSE(Player().isShot);
  // A second shot is not a second death.
  Player().isShot = true;
  Frames(1);
  EXPECT_TRUE(Player().isShot);
  EXPECT_EQ(Triggers("Body"), Names{"die"});
}

}  // namespace
}  // namespace lockshot::test
