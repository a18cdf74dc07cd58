/*
 * Binds each HUD reference and scene name to a text name for the engine's reflection; the class
 * has no per-frame work of its own. Other components find the holder and read from it, several of
 * them copying what they need on their first frame.
 */
#include "game/level/ui_manager.h"

#include "game/level/game_manager.h"
#include "game/player/target_manager.h"

namespace lockshot {

void UI_Manager::Reflect(ls::TypeBuilder<UI_Manager>& t) {
  // PauseGame and PlayerDeadZoneAim copy this reference on their first frame, so replacing it
  // later does not reach them.
  t.Field("GM", &UI_Manager::GM);
  t.Field("targMan", &UI_Manager::targMan);
  t.Field("aimingDoneCanvas", &UI_Manager::aimingDoneCanvas);
  t.Field("secondsLeftText", &UI_Manager::secondsLeftText);
  t.Field("secondsLeftEndScreen", &UI_Manager::secondsLeftEndScreen);
  t.Field("LevelText", &UI_Manager::LevelText);
  t.Field("Score", &UI_Manager::Score);
  t.Field("ScoreText", &UI_Manager::ScoreText);
  t.Field("finalScoreText", &UI_Manager::finalScoreText);
  t.Field("finalScorePlusFX", &UI_Manager::finalScorePlusFX);
  t.Field("levelScoreText", &UI_Manager::levelScoreText);
  t.Field("levelScoreContainer", &UI_Manager::levelScoreContainer);
  t.Field("totalScoreContainer", &UI_Manager::totalScoreContainer);
  t.Field("secondsLeftContainer", &UI_Manager::secondsLeftContainer);
  t.Field("countdownDisplay", &UI_Manager::countdownDisplay);
  t.Field("countDownBar", &UI_Manager::countDownBar);
  t.Field("HeadShotCanvas", &UI_Manager::HeadShotCanvas);
  t.Field("heartBeat", &UI_Manager::heartBeat);
  t.Field("targetDot", &UI_Manager::targetDot);
  t.Field("endTextObj", &UI_Manager::endTextObj);
  t.Field("endText", &UI_Manager::endText);
  // While this is null or inactive in the hierarchy, neither Escape, the back key nor a loss of
  // focus pauses the level.
  t.Field("pauseButton", &UI_Manager::pauseButton);
  t.Field("successCanvas", &UI_Manager::successCanvas);
  t.Field("failCanvas", &UI_Manager::failCanvas);
  t.Field("submitScoreUI", &UI_Manager::submitScoreUI);
  t.Field("blackBorder", &UI_Manager::blackBorder);
  t.Field("BonusStage", &UI_Manager::BonusStage);
  // A scene button copies its name from these three once, so changing one after that leaves the
  // button on the old scene.
  t.Field("MainMenuSceneToLoad", &UI_Manager::MainMenuSceneToLoad);
  t.Field("CurrentSceneToLoad", &UI_Manager::CurrentSceneToLoad);
  t.Field("NextSceneToLoad", &UI_Manager::NextSceneToLoad);
}

}  // namespace lockshot
