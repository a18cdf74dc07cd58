#pragma once
// Holder of a level's HUD: references to its texts and overlays, the level controller, the lock
// manager and the scene names of the scene buttons. HUD components find it on their own object
// or an ancestor.
#include <string>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace lockshot {

class GameManager;
class TargetManager;

class UI_Manager : public ls::Component {
 public:
  ls::ComponentRef<GameManager> GM;
  ls::ComponentRef<TargetManager> targMan;
  ls::ObjectRef aimingDoneCanvas;
  ls::ComponentRef<ls::TextElement> secondsLeftText;
  ls::ComponentRef<ls::TextElement> secondsLeftEndScreen;
  ls::ComponentRef<ls::TextElement> LevelText;
  ls::ComponentRef<ls::TextElement> Score;
  ls::ComponentRef<ls::TextElement> ScoreText;
  ls::ComponentRef<ls::TextElement> finalScoreText;
  ls::ObjectRef finalScorePlusFX;
  ls::ComponentRef<ls::TextElement> levelScoreText;
  ls::ObjectRef levelScoreContainer;
  ls::ObjectRef totalScoreContainer;
  ls::ObjectRef secondsLeftContainer;
  ls::ComponentRef<ls::TextElement> countdownDisplay;
  ls::ComponentRef<ls::UiRect> countDownBar;
  ls::ObjectRef HeadShotCanvas;
  ls::ObjectRef heartBeat;
  ls::ObjectRef targetDot;
  ls::ObjectRef endTextObj;
  ls::ComponentRef<ls::TextElement> endText;
  ls::ObjectRef pauseButton;
  ls::ObjectRef successCanvas;
  ls::ObjectRef failCanvas;
  ls::ObjectRef submitScoreUI;
  ls::ObjectRef blackBorder;
  ls::ObjectRef BonusStage;
  std::string MainMenuSceneToLoad;
  std::string CurrentSceneToLoad;
  std::string NextSceneToLoad;

  static void Reflect(ls::TypeBuilder<UI_Manager>& t);
};

}  // namespace lockshot
