// The countdown routine, the per-frame lock check and the screen effects of the aiming phase,
// driven frame by frame at 60 real frames per second.
#include <optional>
#include <vector>

#include "tests/game/level/level_fixture.h"

namespace lockshot::test {
namespace {

// One target in AIs (and in AIsToShoot, so it gets "aim" twice), with an inert state machine
// that records its triggers.
constexpr const char* kTarget = R"({"name": "Target", "position": [0, 1, 10], "components": [
    {"type": "AnimationStateMachine"},
    {"type": "NPC", "isPerson": true, "anim": "@/Target#AnimationStateMachine"},
    {"type": "AimedCheck"}]})";
// The fields carry no trailing comma, so a test puts its own settings in front of them, with a
// comma after each.
constexpr const char* kTargetLists = R"("AIs": ["@/Target#NPC"], "AIsToShoot": ["@/Target#NPC"])";

// One change of the countdown text. `at` is in real seconds, so expected times hold whatever the
// time scale is.
struct Change {
  double at;
  std::string text;
};

class CountdownTest : public LevelTest {
 protected:
  // Counts from the engine's start rather than the level's load, so a test that loads several
  // levels in a row has to measure from a start time of its own.
  double Now() { return engine().time.realtimeSinceStartup; }
  std::string Display() { return GM().countdownDisplay->text; }

  // Steps until `until` real seconds, locking the target at `lockAt`, and records every change
  // of the countdown text with the real time at which it showed.
  std::vector<Change> Run(double until, std::optional<double> lockAt = std::nullopt) {
    std::vector<Change> changes;
    // Before the display is wired, a text that the countdown does not show stands in, so the first
    // real text is recorded as a change too. A later call starts from the text already showing and
    // records only what follows it.
    std::string last = GM().countdownDisplay ? Display() : "\x01";
    while (Now() < until) {
      // The lock is set ahead of the step, so the lock check of that same frame can already see
      // it. Setting it again on later passes changes nothing.
      if (lockAt && Now() >= *lockAt) Find<AimedCheck>("/Target")->aimed = true;
      Frames(1);
      // The text is read once a frame, so two changes within one frame are recorded as one, with
      // the later text.
      if (Display() != last) changes.push_back({Now(), last = Display()});
    }
    return changes;
  }
};

// A wrong count ends this helper before the loop can index past `got`, but the calling test
// carries on. The tolerance of 0.05 s is three frames at 60 per second.
void ExpectChanges(const std::vector<Change>& got, const std::vector<Change>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].text, want[i].text) << "change " << i;
    EXPECT_NEAR(got[i].at, want[i].at, 0.05) << "change " << i << " (" << want[i].text << ")";
  }
}

TEST_F(CountdownTest, WithoutALockTheCountdownShowsEverySecondAndGivesNoBonus) {
  ASSERT_TRUE(LoadLevel(std::string(R"("countdownTime": 5, )") + kTargetLists, kTarget));
  // A start value other than zero tells a score left alone from one that was reset.
  WebManager::Instance(engine())->SecondaryScoreFloat = 2.5f;
  // Three seconds of preparation and five of countdown end aiming at 8, and the text object goes
  // at 9.5, so 9.8 lies past both.
  std::vector<Change> changes = Run(9.8);
  ExpectChanges(
      changes, {{0, "PREPARE TO AIM!"}, {3, "5"}, {4, "4"}, {5, "3"}, {6, "2"}, {7, "1"}, {8, ""}});
  GameManager& gm = GM();
  EXPECT_FLOAT_EQ(gm.timeToLockAllEnemies, 5);
  EXPECT_FLOAT_EQ(gm.aimingTimeDif, 0);
  EXPECT_EQ(Text("/HUD/AimingDone/SecondsLeft"), "NO TIME BONUS");
  EXPECT_FLOAT_EQ(WebManager::Instance(engine())->SecondaryScoreFloat, 2.5f);
  EXPECT_TRUE(gm.aimingDone);
  EXPECT_FALSE(gm.targeting);
  // The countdown text goes 1.5 real seconds after aiming ends.
  EXPECT_FALSE(gm.countdownDisplay->Object().ActiveSelf());
}

TEST_F(CountdownTest, LockingEverythingEndsAimingAtTheNextTickWithTheSecondsLeft) {
  struct Case {
    double lockAt;
    double endsAt;
    float bonus;
    const char* text;
  } cases[] = {
      {3.5, 4, 5, "+5 SECONDS"},     // within the first second
      {5.5, 6, 3, "+3 SECONDS"},     // during the third second
      {7.5, 8, 1, "NO TIME BONUS"},  // a bonus of exactly 1 is not shown as one
  };
  // Aiming opens 3 s after the load, and the bonus is 5 less the whole seconds used before the
  // lock. A lock at 5.5 comes 2.5 s in, so two seconds are used, aiming ends at the tick at 6 and
  // 3 are left.
  for (const Case& c : cases) {
    ASSERT_TRUE(LoadLevel(std::string(R"("countdownTime": 5, )") + kTargetLists, kTarget));
    WebManager* web = WebManager::Instance(engine());
    // Zeroed on every pass, so the last check reads this case's bonus alone.
    web->SecondaryScoreFloat = 0;
    double start = Now();
    std::vector<Change> changes = Run(start + c.endsAt + 0.2, start + c.lockAt);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().text, "") << "lock at " << c.lockAt;
    EXPECT_NEAR(changes.back().at - start, c.endsAt, 0.05) << "lock at " << c.lockAt;
    EXPECT_FLOAT_EQ(GM().aimingTimeDif, c.bonus);
    EXPECT_TRUE(GM().enemiesLocked);
    EXPECT_EQ(Text("/HUD/AimingDone/SecondsLeft"), c.text);
    EXPECT_TRUE(engine().FindByPath("/HUD/AimingDone")->ActiveSelf());
    EXPECT_FLOAT_EQ(web->SecondaryScoreFloat, c.bonus) << "the bonus always counts";
  }
}

TEST_F(CountdownTest, ZeroCountdownStartsAndEndsAimingInTheSameStep) {
  ASSERT_TRUE(LoadLevel(std::string(R"("countdownTime": 0, )") + kTargetLists, kTarget));
  // Stops at the first frame in which either flag is set. Finding `aimingDone` true there shows
  // that aiming did not stay open for even one frame.
  ASSERT_TRUE(StepUntil([&] { return Player().canMouseLook || GM().aimingDone; }, 400));
  EXPECT_TRUE(GM().aimingDone);
  EXPECT_FLOAT_EQ(GM().aimingTimeDif, 0);
  EXPECT_FLOAT_EQ(engine().time.timeScale, GM().bulletTimeShootin);
  EXPECT_EQ(Text("/HUD/AimingDone/SecondsLeft"), "NO TIME BONUS");
}

TEST_F(CountdownTest, EmptyTargetListNeverCountsAsAllLocked) {
  ASSERT_TRUE(LoadLevel(R"("countdownTime": 3)"));
  // With no targets, a check that took "none left unlocked" for "all locked" would end aiming at
  // the first tick. The full 3 + 3 seconds must pass instead, and 6.2 is just after them.
  Run(6.2);
  EXPECT_FALSE(GM().enemiesLocked);
  EXPECT_FLOAT_EQ(GM().timeToLockAllEnemies, 3);
  EXPECT_TRUE(GM().aimingDone);
}

TEST_F(CountdownTest, LockCheckSkipsCiviliansAndBottlesOutsideBonusStages) {
  std::string targets = R"(
    {"name": "Enemy", "components": [{"type": "NPC", "isPerson": true}, {"type": "AimedCheck"}]},
    {"name": "Civilian", "components": [{"type": "NPC", "isCivilian": true}, {"type": "AimedCheck"}]},
    {"name": "Bottle", "components": [{"type": "NPC", "isBottle": true}, {"type": "AimedCheck"}]})";
  // The enemy stands between the two others, so the check has to pass over an entry both before
  // and after the one that counts.
  std::string lists = R"("AIs": ["@/Civilian#NPC", "@/Enemy#NPC", "@/Bottle#NPC"])";
  for (bool bonus : {false, true}) {
    ASSERT_TRUE(LoadLevel(lists + R"(, "isBonusStage": )" + (bonus ? "true" : "false"), targets));
    Frames(1);
    Find<AimedCheck>("/Enemy")->aimed = true;
    Frames(1);
    // With only the enemy aimed at, an ordinary stage is fully locked, while a bonus stage still
    // waits for the civilian and the bottle.
    EXPECT_EQ(GM().enemiesLocked, !bonus) << "bonus stage " << bonus;
    Find<AimedCheck>("/Civilian")->aimed = true;
    Find<AimedCheck>("/Bottle")->aimed = true;
    Frames(1);
    EXPECT_TRUE(GM().enemiesLocked);
  }
}

TEST_F(CountdownTest, OnlyCiviliansKeepTheLastLockState) {
  ASSERT_TRUE(LoadLevel(R"("AIs": ["@/Civilian#NPC"], "enemiesLocked": true)",
                        R"({"name": "Civilian", "components": [{"type": "NPC", "isCivilian": true},
                            {"type": "AimedCheck"}]})"));
  // The civilian is not aimed at, so a check that counted it would clear the flag. Skipping it
  // leaves nothing to judge, and the preset true stays.
  Frames(3);
  EXPECT_TRUE(GM().enemiesLocked);
}

TEST_F(CountdownTest, AimingNarrowsTheViewSlowsTimeAndArmsTheNpcs) {
  ASSERT_TRUE(LoadLevel(std::string(R"("countdownTime": 4, "origVignette": 0.1, )") + kTargetLists,
                        kTarget));
  Run(3.3);
  GameManager& gm = GM();
  EXPECT_FLOAT_EQ(engine().time.timeScale, 0.4f);
  EXPECT_FLOAT_EQ(MainCamera().fieldOfView, 56);
  ls::PostProfile* profile = ls::FindProfile(engine(), "level_default");
  EXPECT_FLOAT_EQ(profile->vignette, 0.925f);
  EXPECT_FLOAT_EQ(profile->chromaticAberration, 0.4f);
  EXPECT_TRUE(gm.heartBeat->ActiveSelf());
  EXPECT_TRUE(gm.UI->targetDot->ActiveSelf());
  EXPECT_TRUE(Player().canMouseLook);
  EXPECT_TRUE(gm.targeting);
  auto* anim = Find<ls::AnimationStateMachine>("/Target");
  EXPECT_EQ(anim->ReceivedTriggers(), (std::vector<std::string>{"aim", "aim"}));
  // Half way through, the bar shows the tweening library's default ease at one half.
  Run(5.0);
  // The bar's width runs from 1 down to 0. Aiming lasts from 3 to 7 here, so 5.0 is a fraction of
  // 0.5, and the tolerance allows for the frame the run stops on.
  EXPECT_NEAR(gm.countDownBar->Object().LocalScale().x, 1 - ls::Evaluate(ls::kDefaultEase, 0.5f),
              0.02f);

  // The return fire, due as aiming ends, would zoom onto the living target at once; held back,
  // the view shows the aiming end's own zoom.
  Player().enemiesleft = false;
  Run(7.6);
  EXPECT_FLOAT_EQ(MainCamera().fieldOfView, 93);
  // Back to the `origVignette` given in the level's settings, not to a fixed value.
  EXPECT_FLOAT_EQ(profile->vignette, 0.1f);
  EXPECT_FALSE(gm.heartBeat->ActiveSelf());
  EXPECT_FALSE(gm.countDownBar->Object().ActiveSelf());
  EXPECT_FLOAT_EQ(engine().time.timeScale, 0.65f);
  std::vector<std::string> sounds;
  // Comparing the whole list checks the order and also that no other sound was recorded. The stop
  // has no clip name, which leaves its trailing space.
  for (const ls::AudioRecord& r : engine().Require<ls::AudioSystem>().records)
    sounds.push_back(r.mode + " " + r.clip);
  EXPECT_EQ(sounds, (std::vector<std::string>{"oneshot suspense_music", "oneshot heartbeat",
                                              "stop ", "oneshot end_music"}));
}

TEST_F(CountdownTest, PausingAtTimeScaleZeroFreezesTheCountdownBarAndWaits) {
  ASSERT_TRUE(LoadLevel(std::string(R"("countdownTime": 5, )") + kTargetLists, kTarget));
  Run(5.2);
  ASSERT_EQ(Display(), "3");
  float bar = GM().countDownBar->Object().LocalScale().x;
  engine().time.timeScale = 0;
  // The pause lasts 3 s, from 5.2 to 8.2, so the later ticks come 3 s late: "2" at 9 instead of 6,
  // and the end at 11 instead of 8.
  std::vector<Change> paused = Run(8.2);
  EXPECT_TRUE(paused.empty());
  EXPECT_FLOAT_EQ(GM().countDownBar->Object().LocalScale().x, bar);
  engine().time.timeScale = GM().bulletTime;
  std::vector<Change> resumed = Run(11.3);
  ExpectChanges(resumed, {{9, "2"}, {10, "1"}, {11, ""}});
  // Real time from opening to end is 8 s, but the three paused seconds do not count as time spent
  // locking.
  EXPECT_FLOAT_EQ(GM().timeToLockAllEnemies, 5);
}

TEST_F(CountdownTest, PauseThatFallsOnTheFrameOfATickHoldsTheCountdown) {
  // Find the frame in which the display turns from 5 to 4, then replay the same run pausing
  // in that very frame, after its time has been counted (as a pause button's tap does).
  int64_t tickFrame = 0;
  ASSERT_TRUE(LoadLevel(std::string(R"("countdownTime": 5, )") + kTargetLists, kTarget));
  ASSERT_TRUE(StepUntil([&] { return GM().countdownDisplay && Display() == "4"; }, 400));
  tickFrame = engine().time.frameCount;

  // The replay must begin from a fresh engine, because the pause is placed by frame number and has
  // to meet the same tick again.
  Restart();
  ASSERT_TRUE(LoadLevel(std::string(R"("countdownTime": 5, )") + kTargetLists, kTarget));
  engine().beforeFrame = [&] {
    if (engine().time.frameCount == tickFrame) engine().time.timeScale = 0;
  };
  // The extra 120 frames are two real seconds, long enough for further ticks to show if the
  // countdown ran on through the pause.
  Frames(static_cast<int>(tickFrame) + 120);
  // The hook holds references to this test's locals, so it must be gone before they are.
  engine().beforeFrame = nullptr;
  EXPECT_EQ(Display(), "4");
  EXPECT_FALSE(GM().aimingDone);
  engine().time.timeScale = GM().bulletTime;
  double resumed = Now();
  // A full second passes before "3" shows, then "2", "1" and the empty text follow, four changes
  // within 4.2 s.
  std::vector<Change> changes = Run(resumed + 4.2);
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes[0].text, "3");
  EXPECT_NEAR(changes[0].at - resumed, 1, 0.05);
  EXPECT_EQ(changes.back().text, "");
}

TEST_F(CountdownTest, CompetitionRunStoresTheScoresWhenAimingEnds) {
  for (bool challenge : {false, true}) {
    // Clears the store, so a key saved earlier cannot pass for one written by this run.
    store().DeleteAll();
    ASSERT_TRUE(LoadLevel(std::string(R"("countdownTime": 2, )") + kTargetLists, kTarget));
    WebManager* web = WebManager::Instance(engine());
    web->challenge = challenge;
    web->SecondaryScoreFloat = 0;
    double start = Now();
    // A lock at 3.2 falls in the first of the two seconds, so aiming ends at 4 with a bonus of 2.
    Run(start + 4.3, start + 3.2);
    EXPECT_FLOAT_EQ(web->SecondaryScoreFloat, 2);
    EXPECT_EQ(store().HasKey(web->secondaryScoreKey), challenge);
  }
}

TEST_F(CountdownTest, HeadShotFlashShowsBrieflyAfterAShortDelay) {
  ASSERT_TRUE(LoadLevel(""));
  Frames(1);
  GameManager& gm = GM();
  ls::ObjectRef canvas = gm.HeadShotCanvas;
  gm.HeadShotEnable();
  // At 60 frames a second the canvas is still hidden after 2 frames (33 ms), shown after 4 (67 ms)
  // and hidden again by 11 (183 ms).
  Frames(2);
  EXPECT_FALSE(canvas->ActiveSelf());
  Frames(2);
  EXPECT_TRUE(canvas->ActiveSelf());
  Frames(7);
  EXPECT_FALSE(canvas->ActiveSelf());
}

}  // namespace
}  // namespace lockshot::test
