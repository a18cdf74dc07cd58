// The first level's tutorial: the intro card that holds the level back, the guided first visit
// (look around until the centre rests on a spine, then lock one enemy with time frozen) and the
// short run of later visits.
#include "game/tutorials/tutorial_manager_1_level.h"
#include "tests/game/tutorials/tutorial_fixture.h"

namespace lockshot::test {
namespace {

class FirstLevelTutorialTest : public TutorialTest {
 protected:
  // The enemy stands at `enemyX`, 10 units ahead; at 0 the screen centre rests on its spine.
  void Start(bool tap, float enemyX) {
    ASSERT_TRUE(
        LoadLevel(std::string(R"("countdownTime": 60, "isTouch": )") + (tap ? "true" : "false"),
                  Enemy("Enemy", enemyX, 10) + "," + R"({"name": "PlayerSkin"},)" +
                      Prompts({"Intro", "Look", "Lock"}, false) + "," + kTutorial));
  }
  TutorialManager1Level& Tutorial() { return *Find<TutorialManager1Level>("/Tutorial"); }
  ls::PostProcessVolume& Volume() { return *MainCamera().Object().Find<ls::PostProcessVolume>(); }

  static constexpr const char* kTutorial = R"({"name": "Tutorial", "components": [
      {"type": "TutorialManager1Level",
       "tutorialPopUps": ["@/Prompts/Intro", "@/Prompts/Look", "@/Prompts/Lock"],
       "UI": "@/HUD", "GM": "@/GameManager#GameManager",
       "targetManager": "@/HUD/TargetManager#TargetManager", "playerSkin": "@/PlayerSkin",
       "AIs": ["@/Enemy#NPC"], "mainMusic": "audio:main_music",
       "mainProfile": "profile:level_default", "oldVintageProfile": "profile:level_vintage"}]})";
};

TEST_F(FirstLevelTutorialTest, FirstVisitStoresItsKeyOnItsFirstFrameAndTheNextVisitIsShort) {
  Start(/*tap=*/false, /*enemyX=*/0);
  EXPECT_FALSE(store().HasKey(TutorialManager1Level::kSeenKey));
  Frames(1);
  EXPECT_EQ(store().GetInt(TutorialManager1Level::kSeenKey), 1);
  EXPECT_EQ(Tutorial().hasPlayedTutorial1, 0);
  // The intro card holds the level back: no set-up, nothing of the level on show.
  RealSeconds(2);
  EXPECT_TRUE(Active("/Prompts/Intro"));
  EXPECT_FALSE(GM().Enabled());
  EXPECT_FALSE(Active("/HUD"));
  EXPECT_FALSE(Active("/Enemy"));
  EXPECT_FALSE(Active("/PlayerSkin"));
  EXPECT_EQ(Volume().profile.name, "level_vintage");

  // Leaving during the intro card and coming back gives the short run: it waits for no lock,
  // though the centre rests on the enemy's spine.
  ASSERT_TRUE(game->Load("Level"));
  EXPECT_EQ(Tutorial().hasPlayedTutorial1, 1);
  RealSeconds(2.9);
  EXPECT_TRUE(Active("/Prompts/Intro"));
  EXPECT_FALSE(GM().Enabled());
  EXPECT_EQ(Text("/HUD/CountdownText"), "");
  RealSeconds(0.2);
  EXPECT_EQ(Tutorial().popUpIndex, 1);
  for (const char* prompt : {"/Prompts/Intro", "/Prompts/Look", "/Prompts/Lock"})
    EXPECT_FALSE(Active(prompt)) << prompt;
  EXPECT_TRUE(GM().Enabled());
  EXPECT_TRUE(Targets().Enabled());
  EXPECT_TRUE(Active("/HUD"));
  EXPECT_TRUE(Active("/Enemy"));
  EXPECT_TRUE(Active("/PlayerSkin"));
  EXPECT_EQ(Volume().profile.name, "level_default");
  // The controller held back by the intro sets the level up once enabled.
  EXPECT_EQ(Text("/HUD/CountdownText"), "PREPARE TO AIM!");
  EXPECT_EQ(TimeScale(), 1.0f);
}

TEST_F(FirstLevelTutorialTest, GuidedRunFreezesOnASpineAndGoesOnAtTheSavedScaleWithOneLock) {
  Start(/*tap=*/false, /*enemyX=*/3);
  ASSERT_TRUE(StepUntil([&] { return Tutorial().popUpIndex == 1; }, 200));
  EXPECT_NEAR(engine().time.realtimeSinceStartup, 3.0, 2.0 / 60);
  Frames(1);
  EXPECT_TRUE(Active("/Prompts/Look"));
  EXPECT_FALSE(Active("/Prompts/Intro"));
  EXPECT_TRUE(GM().Enabled());
  EXPECT_FALSE(Targets().Enabled());

  // Aiming begins in slow motion while the player still looks past the enemy.
  ASSERT_TRUE(StepUntil([&] { return TimeScale() == GM().bulletTime; }, 400));
  Frames(10);
  EXPECT_EQ(Tutorial().popUpIndex, 1);
  Face("/Enemy/Spine");
  Frames(1);
  EXPECT_EQ(Tutorial().popUpIndex, 2);
  EXPECT_EQ(TimeScale(), 0.0f);
  EXPECT_FLOAT_EQ(Tutorial().currentTime, GM().bulletTime);

  // Frozen, the player controller paused, the enemy blinks on the real clock.
  Frames(2);
  EXPECT_TRUE(Active("/Prompts/Lock"));
  EXPECT_TRUE(GM().paused);
  EXPECT_TRUE(Targets().Enabled());
  EXPECT_TRUE(Blinking("/Enemy"));
  const ls::Color before = Shirt();
  Frames(10);
  EXPECT_NE(Shirt().g, before.g);
  EXPECT_EQ(Tutorial().popUpIndex, 2);

  // Releasing the finger locks the enemy; that very frame the level goes on.
  Finger(ls::TouchPhase::Ended, Centre());
  ASSERT_EQ(Targets().targets.size(), 1u);
  EXPECT_EQ(Tutorial().popUpIndex, 3);
  EXPECT_FLOAT_EQ(TimeScale(), GM().bulletTime);
  EXPECT_FALSE(GM().paused);
  EXPECT_FALSE(Blinking("/Enemy"));
  EXPECT_FLOAT_EQ(Shirt().g, 0.12f);
  Frames(1);
  for (const char* prompt : {"/Prompts/Intro", "/Prompts/Look", "/Prompts/Lock"})
    EXPECT_FALSE(Active(prompt)) << prompt;
}

TEST_F(FirstLevelTutorialTest, PromptTextsFollowTheControlMode) {
  struct Case {
    bool tap;
    const char* look;
    const char* lock;
    bool hint;
  };
  for (const Case& c : {Case{false, TutorialManager1Level::kLookAroundText,
                             TutorialManager1Level::kReleaseLockText, false},
                        Case{true, "", TutorialManager1Level::kTapLockText, true}}) {
    SCOPED_TRACE(c.tap ? "tap mode" : "drag mode");
    Start(c.tap, /*enemyX=*/3);
    Frames(1);
    EXPECT_EQ(Text("/Prompts/Look/Text"), c.look);
    EXPECT_EQ(Text("/Prompts/Lock/Text"), c.lock);
    EXPECT_EQ(Find<ls::UiImage>("/Prompts/Lock/Hint")->Enabled(), c.hint);
    EXPECT_TRUE(Find<ls::UiImage>("/Prompts/Look/Hint")->Enabled());
  }
}

TEST_F(TutorialTest, ShippedFirstLevelHoldsItsEnemiesBackThenFreezesOnASpineUntilOneLock) {
  ShippedScene("Level 1 Tutorial");
  ASSERT_TRUE(game->Load("Level 1 Tutorial"));
  auto& tutorial = *Find<TutorialManager1Level>("/Tutorial");
  Frames(1);
  EXPECT_TRUE(Active("/Tutorial/IntroCard"));
  for (const auto& npc : tutorial.AIs) EXPECT_FALSE(npc->Object().ActiveInHierarchy());
  EXPECT_FALSE(GM().Enabled());
  EXPECT_FALSE(Active("/HUD"));

  // Aiming begins with the view past every enemy; the player turns to the first one's spine.
  ASSERT_TRUE(StepUntil([&] { return Player().canMouseLook; }, 400));
  EXPECT_EQ(tutorial.popUpIndex, 1);
  EXPECT_TRUE(Active("/Tutorial/LookPrompt"));
  for (const auto& npc : tutorial.AIs) EXPECT_TRUE(npc->Object().ActiveInHierarchy());
  Face(engine().PathOf(&tutorial.AIs[0]->Object()) + "/Hips/Spine");
  ASSERT_TRUE(StepUntil([&] { return tutorial.popUpIndex == 2; }, 5));
  Frames(2);
  EXPECT_TRUE(Active("/Tutorial/LockPrompt"));
  EXPECT_EQ(Text("/Tutorial/LockPrompt/Text"), TutorialManager1Level::kReleaseLockText);
  EXPECT_EQ(TimeScale(), 0.0f);
  Finger(ls::TouchPhase::Ended, Centre());
  EXPECT_EQ(tutorial.popUpIndex, 3);
  EXPECT_EQ(Targets().targets.size(), 1u);
  EXPECT_FLOAT_EQ(TimeScale(), GM().bulletTime);
}

}  // namespace
}  // namespace lockshot::test
