// The feature tutorials of later levels: the prompt and the blinking during the aiming phase of a
// first visit, and what later visits do.
#include "game/tutorials/feature_tutorial.h"
#include "tests/game/tutorials/tutorial_fixture.h"

namespace lockshot::test {
namespace {

struct Kind {
  const char* type;
  const char* key;
  const char* promptField;
  bool onePrompt;      // a single object rather than an array
  bool setsTimeScale;  // to the controller's when created
  bool hidesLater;     // later visits hide the prompt
};

const Kind kKinds[] = {
    {"TutorialManager2Level", "hasPlayedTutorial2", "tutorialPopUP", true, false, false},
    {"TutorialManager3Level", "hasPlayedTutorial3", "tutorialPopUPs", false, true, true},
    {"TutorialManagerExplosive", "hasPlayedTutorialExplosive", "tutorialPopUps", false, true, true},
    {"TutorialManagerRope", "hasPlayedTutorialRope", "tutorialPopUps", false, true, true},
};

class FeatureTutorialTest : public TutorialTest {
 protected:
  // A level whose aiming lasts one second, with an enemy, a civilian whose spine lies on
  // `civilianLayer`, one prompt and the tutorial of `kind` over `ais`; `extra` adds fields.
  void Start(const Kind& kind, const std::string& gmSettings, bool promptActive,
             const std::string& ais = R"(["@/Enemy#NPC"])", const std::string& extra = "",
             int civilianLayer = 8) {
    const std::string prompt = kind.onePrompt ? R"("@/Prompts/Tip")" : R"(["@/Prompts/Tip"])";
    ASSERT_TRUE(LoadLevel(R"("countdownTime": 1, )" + gmSettings,
                          Enemy("Enemy", 3, 10) + "," + Enemy("Civilian", -3, 10, civilianLayer) +
                              "," + Prompts({"Tip"}, promptActive) + R"(, {"name": "Tutorial",
        "components": [{"type": ")" +
                              kind.type + R"(", "GM": "@/GameManager#GameManager",
        "AIs": )" + ais + R"(, ")" +
                              kind.promptField + R"(": )" + prompt + extra + "}]}"));
  }
  bool TutorialBlinks() {
    ls::Component* c = engine().FindByPath("/Tutorial")->Components()[0].get();
    return engine().DumpComponent(*c)["fields"]["isBlinking"].get<bool>();
  }
};

TEST_F(FeatureTutorialTest, FirstVisitRunsWholeThoughItsKeyIsStoredOnItsFirstFrame) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.type);
    Restart();
    Start(kind, R"("targeting": false, "TimeScale": 0.5)", /*promptActive=*/false);
    EXPECT_EQ(TimeScale(), kind.setsTimeScale ? 0.5f : 1.0f);
    Frames(1);
    EXPECT_EQ(store().GetInt(kind.key), 1);
    EXPECT_FALSE(Active("/Prompts/Tip"));

    ASSERT_TRUE(StepUntil([&] { return GM().targeting; }, 400));
    Frames(1);
    EXPECT_TRUE(Active("/Prompts/Tip"));
    EXPECT_TRUE(Blinking("/Enemy"));
    EXPECT_FALSE(Blinking("/Civilian"));
    EXPECT_TRUE(TutorialBlinks());

    ASSERT_TRUE(StepUntil([&] { return GM().aimingDone; }, 400));
    Frames(1);
    EXPECT_FALSE(Active("/Prompts/Tip"));
    EXPECT_FALSE(Blinking("/Enemy"));
    EXPECT_FALSE(TutorialBlinks());
    Frames(30);
    EXPECT_FALSE(Active("/Prompts/Tip"));

    // The next visit, after a failed attempt say, shows nothing in its aiming phase.
    ASSERT_TRUE(game->Load("Level"));
    ASSERT_TRUE(StepUntil([&] { return GM().targeting; }, 400));
    Frames(1);
    EXPECT_FALSE(Active("/Prompts/Tip"));
    EXPECT_FALSE(Blinking("/Enemy"));
  }
}

TEST_F(FeatureTutorialTest, PromptIsUpOnTheFirstFrameWhenTheLevelStartsTargeting) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.type);
    Restart();
    Start(kind, R"("targeting": true)", /*promptActive=*/false);
    Frames(1);
    EXPECT_TRUE(Active("/Prompts/Tip"));
    EXPECT_TRUE(Blinking("/Enemy"));
  }
}

TEST_F(FeatureTutorialTest, LaterVisitsHideThePromptButTheSecondLevelLeavesItAsTheSceneHasIt) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.type);
    Restart();
    store().SetInt(kind.key, 1);
    Start(kind, R"("targeting": true)", /*promptActive=*/true);
    Frames(1);
    EXPECT_EQ(Active("/Prompts/Tip"), !kind.hidesLater);
    EXPECT_FALSE(Blinking("/Enemy"));
  }
}

TEST_F(FeatureTutorialTest, TheSecondLevelWithNoTargetsNamedBlinksTheArmedOnesOfItsLevel) {
  // As when the controller's set-up has spawned them: the enemy armed, the civilian not.
  Start(kKinds[0], R"("targeting": false, "AIsToShoot": ["@/Enemy#NPC"])", /*promptActive=*/false,
        "[]");
  ASSERT_TRUE(StepUntil([&] { return GM().targeting; }, 400));
  Frames(1);
  EXPECT_TRUE(Active("/Prompts/Tip"));
  EXPECT_TRUE(Blinking("/Enemy"));
  EXPECT_FALSE(Blinking("/Civilian"));
  ASSERT_TRUE(StepUntil([&] { return GM().aimingDone; }, 400));
  Frames(1);
  EXPECT_FALSE(Blinking("/Enemy"));
}

TEST_F(FeatureTutorialTest, ThirdLevelPutsTheCivilianOnTheLockableLayerOnlyOnLaterVisitsWithAIs) {
  struct Case {
    int seen;
    const char* ais;
    int layer;
  };
  for (const Case& c :
       {Case{0, R"(["@/Enemy#NPC"])", 0}, Case{1, R"(["@/Enemy#NPC"])", 8}, Case{1, "[]", 0}}) {
    SCOPED_TRACE(std::to_string(c.seen) + " " + c.ais);
    Restart();
    store().SetInt("hasPlayedTutorial3", c.seen);
    Start(kKinds[1], R"("targeting": false)", /*promptActive=*/false, c.ais,
          R"(, "civCollider": "@/Civilian/Spine")", /*civilianLayer=*/0);
    Frames(1);
    EXPECT_EQ(engine().FindByPath("/Civilian/Spine")->layer, c.layer);
  }
}

}  // namespace
}  // namespace lockshot::test
