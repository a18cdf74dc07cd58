// The end of a level: the success and failure routines with their captions, pauses, score tally,
// progress keys and pulses, the hand-over of the score to the score service and the submission
// screen, and the restarted competition level that ends right after its set-up.
#include <vector>

#include "game/score_service/submit_score_ui.h"
#include "platform/haptics/haptics_system.h"
#include "tests/game/level/level_fixture.h"

namespace lockshot::test {
namespace {

// The submission screen, placed as the shipped levels place it: hidden beside the HUD.
constexpr const char* kScreen =
    R"({"name": "SubmitScoreUI", "template": "SubmitScoreScreen", "active": false})";

class LevelEndTest : public LevelTest {
 protected:
  // Loads a level with the end look and the submission screen; the score service is the
  // start-up's one, initialised without a submit URL, so an upload fails at once.
  bool Start(const std::string& settings, const std::string& objects = "") {
    std::string all = R"("oldVintageProfile": "profile:level_vintage")";
    if (!settings.empty()) all += ", " + settings;
    if (!LoadLevel(all, std::string(kScreen) + (objects.empty() ? "" : ", " + objects)))
      return false;
    UI_Manager* ui = Find<UI_Manager>("/HUD");
    ui->submitScoreUI = engine().FindByPath("/SubmitScoreUI");
    // Whatever the HUD's look leaves shown inside the hidden success overlay, each row must be
    // seen to come.
    for (ls::ObjectRef* row :
         {&ui->levelScoreContainer, &ui->totalScoreContainer, &ui->secondsLeftContainer})
      (*row)->SetActive(false);
    web = WebManager::Instance(engine());
    web->Initialize();
    return true;
  }

  // Steps through the prompt, the (empty) aiming phase and its wait, and restores the level's
  // time scale as the return fire does before a success. The tests end the level themselves,
  // so the return fire that the empty aiming phase would start is held back.
  void PlayUntilTheShotsAreOver() {
    Frames(1);
    Player().enemiesleft = false;
    ASSERT_TRUE(StepUntil([&] { return !GM().IsRoutineRunning("CountDownToStartShootin"); }, 600));
    GM().ExitBulletTime();
  }

  double Now() { return engine().time.realtimeSinceStartup; }

  // Steps `seconds` of real time and gives, for each object, the time from now at which it was
  // first shown (-1: never). A pause at time scale 0 can be laid over [pauseAt, pauseAt+pauseFor).
  std::vector<double> ShownAt(const std::vector<ls::ObjectRef>& objects, double seconds,
                              double pauseAt = 0, double pauseFor = 0) {
    std::vector<double> at(objects.size(), -1);
    const double start = Now();
    const float scale = engine().time.timeScale;
    while (Now() - start < seconds) {
      const double t = Now() - start;
      if (pauseFor > 0)
        engine().time.timeScale = t >= pauseAt && t < pauseAt + pauseFor ? 0 : scale;
      Frames(1);
      for (size_t i = 0; i < objects.size(); ++i)
        if (at[i] < 0 && objects[i]->ActiveSelf()) at[i] = Now() - start;
    }
    return at;
  }

  std::vector<ls::HapticKind> Pulses() {
    return engine().GetSystem<ls::HapticsSystem>()->haptics.Pulses();
  }
  bool Shown(const ls::ObjectRef& o) { return o->ActiveSelf(); }
  bool Shown(const ls::ComponentRef<ls::TextElement>& t) { return t->Object().ActiveSelf(); }
  bool ScoreDisplayShown() {
    return Shown(GM().scoreText) && Shown(GM().UI->Score) && Shown(GM().UI->LevelText);
  }
  std::string Profile() {
    return Find<ls::PostProcessVolume>("/Player/CamHolder/Main Camera")->profile.name;
  }
  bool LogHas(const std::string& text) {
    for (const ls::LogLine& l : ls::Log::Lines())
      if (l.text == text) return true;
    return false;
  }

  WebManager* web = nullptr;
};

TEST_F(LevelEndTest, SuccessTalliesTheLevelAndRevealsItsRowsOneByOne) {
  // Each pause is its value divided by the level's own time scale, in scaled time: at a level
  // time scale of 0.8 that is the value / 0.64 in real seconds. A pause of the game holds the
  // rows back by its length.
  struct Case {
    float timeScale;
    double pauseAt, pauseFor;
    std::vector<double> rows;  // success overlay, level score, total score, time bonus
  } cases[] = {
      {1, 0, 0, {0.6, 0.9, 1.7, 2.5}},
      {0.8f, 0, 0, {0.9375, 1.40625, 2.65625, 3.90625}},
      {1, 1.2, 2, {0.6, 0.9, 3.7, 4.5}},
  };
  for (const Case& c : cases) {
    store().SetInt("levelNumber", 4);
    ASSERT_TRUE(
        Start(R"("pointsForClearingLevel": 500, "TimeScale": )" + std::to_string(c.timeScale)));
    web->PrimaryScoreInt = 1000;
    PlayUntilTheShotsAreOver();
    GameManager& gm = GM();
    gm.totalScore += 300;  // the level's shots
    gm.aimingTimeDif = 2;
    UI_Manager& ui = *gm.UI;

    gm.EndLevelSuccess();
    EXPECT_EQ(gm.levelScore, 0) << "nothing is tallied before the caption's pause";
    std::vector<double> at = ShownAt(
        {gm.successCanvas, ui.levelScoreContainer, ui.totalScoreContainer, ui.secondsLeftContainer},
        5, c.pauseAt, c.pauseFor);
    for (size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_NEAR(at[i], c.rows[i], 0.05) << "row " << i << " at time scale " << c.timeScale;
    EXPECT_TRUE(Shown(ui.finalScorePlusFX));

    EXPECT_EQ(gm.totalScore, 1800);
    EXPECT_EQ(gm.levelScore, 800);
    EXPECT_EQ(ui.levelScoreText->text, "800");
    EXPECT_EQ(gm.finalScoreText->text, "1800");
    EXPECT_EQ(ui.secondsLeftEndScreen->text, "2 SECONDS QUICKER");
    EXPECT_EQ(web->PrimaryScoreInt, 1800);
    EXPECT_FLOAT_EQ(web->SecondaryScoreFloat, 0) << "a success leaves the time bonus alone";
    EXPECT_EQ(store().GetInt("levelNumber"), 5);
    EXPECT_FALSE(store().HasKey(web->primaryScoreKey)) << "stored only in a competition run";
  }
}

TEST_F(LevelEndTest, SuccessShowsTheCaptionOrTheBonusStageCount) {
  // Five bottles, the whole population of a bonus stage, and a caption for the count.
  std::string bottles, list;
  for (int i = 0; i < 5; ++i) {
    std::string name = "Bottle" + std::to_string(i);
    bottles += R"({"name": ")" + name +
               R"(", "components": [{"type": "NPC", "isBottle": true}, {"type": "AimedCheck"}]}, )";
    list += (i ? ", " : "") + ("\"@/" + name + "#NPC\"");
  }
  const std::string caption = R"({"name": "BonusCanvas", "components": [{"type": "Canvas"}],
      "children": [{"name": "TargetText", "components": [{"type": "UiRect"},
                                                         {"type": "TextElement"}]}]})";
  for (bool bonus : {false, true}) {
    store().SetInt("levelNumber", 2);
    ASSERT_TRUE(Start(R"("pointsForClearingLevel": 500, "AIs": [)" + list +
                          R"(], "isBonusStage": )" + (bonus ? "true" : "false"),
                      bottles + caption));
    web->PrimaryScoreInt = 1000;
    PlayUntilTheShotsAreOver();
    Player().bonusTargetHit = 3;
    GameManager& gm = GM();
    ASSERT_TRUE(Shown(gm.pauseButton));
    ASSERT_TRUE(ScoreDisplayShown());
    const std::string untouched = Text("/BonusCanvas/TargetText");

    gm.EndLevelSuccess();
    EXPECT_EQ(Shown(gm.endTextObj), !bonus) << "bonus stage " << bonus;
    EXPECT_EQ(gm.endText->text == "FASTER THAN YOUR SHADOW", !bonus);
    EXPECT_EQ(Text("/BonusCanvas/TargetText"), bonus ? "3 / 5" : untouched);
    EXPECT_EQ(Profile(), "level_vintage");
    EXPECT_TRUE(Shown(gm.blackBorder));
    EXPECT_FALSE(Shown(gm.pauseButton));
    EXPECT_FALSE(Shown(gm.scoreText));
    EXPECT_FALSE(Shown(gm.UI->Score));
    EXPECT_FALSE(Shown(gm.UI->LevelText));
    EXPECT_EQ(Pulses(), std::vector<ls::HapticKind>{ls::HapticKind::Success});

    RealSeconds(3);
    EXPECT_EQ(web->PrimaryScoreInt, 1500) << "bonus stage " << bonus;
    EXPECT_EQ(store().GetInt("levelNumber"), 3);
    Restart();
  }
}

TEST_F(LevelEndTest, SuccessAdvancesTheProgressForTheNextSetUp) {
  struct Case {
    bool lastStage, overrideDif;
    int storedDif, sceneDif;
    int wantStored, wantNextSetUp;
    float timeBonus;
    const char* bonusText;
  } cases[] = {
      {false, false, 2, 0, 2, 2, 1, "NO TIME BONUS"},
      {true, false, 4, 0, 5, 4, 2, "2 SECONDS QUICKER"},
      {true, false, 7, 0, 5, 4, 7, "7 SECONDS QUICKER"},
      {true, true, 3, 1, 2, 1, 0, "NO TIME BONUS"},
  };
  for (const Case& c : cases) {
    store().SetInt("levelNumber", 4);
    store().SetInt("difficultyFactor", c.storedDif);
    const std::string settings = std::string(R"("isLastStage": )") +
                                 (c.lastStage ? "true" : "false") + R"(, "overrideDif": )" +
                                 (c.overrideDif ? "true" : "false") + R"(, "difficultyFactor": )" +
                                 std::to_string(c.sceneDif);
    ASSERT_TRUE(Start(settings));
    PlayUntilTheShotsAreOver();
    GM().aimingTimeDif = c.timeBonus;
    GM().EndLevelSuccess();
    RealSeconds(3);
    EXPECT_EQ(GM().UI->secondsLeftEndScreen->text, c.bonusText) << "bonus " << c.timeBonus;
    EXPECT_EQ(store().GetInt("levelNumber"), 5);
    EXPECT_EQ(store().GetInt("difficultyFactor"), c.wantStored) << "stored " << c.storedDif;

    ASSERT_TRUE(Start(settings));
    Frames(1);
    EXPECT_EQ(GM().difficultyFactor, c.wantNextSetUp) << "stored " << c.storedDif;
    EXPECT_EQ(Text("/HUD/LevelText"), "LEVEL 5");
  }
}

TEST_F(LevelEndTest, FailureOutsideACompetitionThrowsTheRunsScoreAway) {
  store().SetInt("levelNumber", 4);
  ASSERT_TRUE(Start(""));
  web->PrimaryScoreInt = 1000;
  web->SecondaryScoreFloat = 6;
  PlayUntilTheShotsAreOver();
  GameManager& gm = GM();
  gm.totalScore += 300;
  gm.aimingTimeDif = 3;

  gm.EndLevelFail(false);
  EXPECT_TRUE(Shown(gm.endTextObj));
  EXPECT_EQ(gm.endText->text, "EAT DUST");
  EXPECT_EQ(Profile(), "level_vintage");
  EXPECT_TRUE(Shown(gm.blackBorder));
  EXPECT_FALSE(Shown(gm.pauseButton));
  EXPECT_FALSE(Shown(gm.scoreText));
  EXPECT_FALSE(Shown(gm.UI->Score));
  EXPECT_FALSE(Shown(gm.UI->LevelText));
  EXPECT_EQ(Pulses(), std::vector<ls::HapticKind>{ls::HapticKind::Failure});

  std::vector<double> at = ShownAt({gm.failCanvas, gm.postScoreScreen}, 2);
  EXPECT_NEAR(at[0], 0.6, 0.05);
  EXPECT_EQ(at[1], -1) << "no submission outside a competition";
  EXPECT_EQ(web->PrimaryScoreInt, 0);
  EXPECT_FLOAT_EQ(web->SecondaryScoreFloat, 0);
  EXPECT_EQ(gm.totalScore, 0);
  EXPECT_FLOAT_EQ(gm.aimingTimeDif, 0);
  EXPECT_EQ(store().GetInt("levelNumber"), 4);
  EXPECT_FALSE(store().HasKey(web->primaryScoreKey));

  // The retry plays the same level number from a score of 0.
  ASSERT_TRUE(Start(""));
  Frames(1);
  EXPECT_EQ(GM().totalScore, 0);
  EXPECT_EQ(GM().scoreText->text, "0");
  EXPECT_EQ(Text("/HUD/LevelText"), "LEVEL 4");
}

TEST_F(LevelEndTest, FailureInACompetitionStoresTheScoreAndSubmitsTheTotal) {
  ASSERT_TRUE(Start(""));
  web->PrimaryScoreInt = 1000;
  web->SecondaryScoreFloat = 6;  // the bonuses of the levels before
  web->challenge = true;
  PlayUntilTheShotsAreOver();
  GameManager& gm = GM();
  gm.totalScore += 300;
  gm.aimingTimeDif = 3;

  gm.EndLevelFail(false);
  std::vector<double> at = ShownAt({gm.postScoreScreen, gm.failCanvas}, 1);
  EXPECT_NEAR(at[0], 0.6, 0.05);
  EXPECT_NEAR(at[1], 0.6, 0.05);
  EXPECT_EQ(store().GetInt(web->primaryScoreKey), 1300);
  EXPECT_FLOAT_EQ(store().GetFloat(web->secondaryScoreKey), 3) << "this level's bonus replaces";
  EXPECT_TRUE(web->HasSavedScore());
  SubmitScoreUI* screen = gm.postScoreScreen->Find<SubmitScoreUI>();
  EXPECT_EQ(screen->finalScoreMessage->text, "Total Score: 1300");
  EXPECT_TRUE(
      LogHas(R"(JSON: {"game_id":"0","username":"","score":"1300","secondaryScore":"3.00"})"));
  EXPECT_FALSE(web->challenge) << "the upload has started";
  EXPECT_EQ(gm.totalScore, 0);
  EXPECT_FLOAT_EQ(gm.aimingTimeDif, 0);
}

TEST_F(LevelEndTest, RestartedCompetitionLevelSubmitsTheStoredScoreRightAfterItsSetUp) {
  // What a run that failed to upload left behind, brought back by the start-up.
  store().SetInt("e31yd", 1);
  store().SetInt("grwh33", 2500);
  store().SetFloat("3543d232ee23", 4.25f);
  store().SetInt("nfsbrnsi", 1);
  ASSERT_TRUE(Start(""));
  ASSERT_EQ(web->PrimaryScoreInt, 2500);
  web->challenge = true;
  web->justLoaded = true;
  const auto stored = store().ToJson();

  Frames(1);
  GameManager& gm = GM();
  EXPECT_FALSE(web->justLoaded);
  EXPECT_FALSE(gm.IsRoutineRunning("CountDownToStartShootin"));
  EXPECT_TRUE(gm.IsRoutineRunning("EndFail"));
  EXPECT_FALSE(Shown(gm.endTextObj));
  EXPECT_FALSE(Shown(gm.blackBorder));
  EXPECT_TRUE(Shown(gm.pauseButton));
  EXPECT_TRUE(ScoreDisplayShown());
  EXPECT_EQ(Profile(), "level_default");
  EXPECT_TRUE(Pulses().empty());

  std::vector<double> at = ShownAt({gm.postScoreScreen, gm.failCanvas}, 4);
  EXPECT_NEAR(at[0], 0.6, 0.05);
  EXPECT_NEAR(at[1], 0.6, 0.05);
  EXPECT_EQ(gm.postScoreScreen->Find<SubmitScoreUI>()->finalScoreMessage->text,
            "Total Score: 2500");
  EXPECT_TRUE(
      LogHas(R"(JSON: {"game_id":"0","username":"","score":"2500","secondaryScore":"4.25"})"));
  EXPECT_EQ(store().ToJson(), stored);
  // Nothing of the countdown ever happened.
  EXPECT_NE(gm.countdownDisplay->text, "PREPARE TO AIM!");
  EXPECT_FALSE(gm.aimingDone);
  EXPECT_FLOAT_EQ(engine().time.timeScale, gm.TimeScale);
  EXPECT_TRUE(Pulses().empty());
}

TEST_F(LevelEndTest, JustLoadedWithoutAStoredCompetitionScoreStartsTheLevel) {
  struct Case {
    bool challenge, savedScore;
  } cases[] = {{true, false}, {false, true}};
  for (const Case& c : cases) {
    store().SetInt("e31yd", c.savedScore ? 1 : 0);
    ASSERT_TRUE(Start(""));
    web->challenge = c.challenge;
    web->justLoaded = true;
    Frames(1);
    EXPECT_FALSE(web->justLoaded);
    EXPECT_TRUE(GM().IsRoutineRunning("CountDownToStartShootin")) << "challenge " << c.challenge;
    EXPECT_EQ(GM().countdownDisplay->text, "PREPARE TO AIM!");
    RealSeconds(1);
    EXPECT_FALSE(Shown(GM().failCanvas));
    EXPECT_FALSE(Shown(GM().postScoreScreen));
    Restart();
  }
}

}  // namespace
}  // namespace lockshot::test
