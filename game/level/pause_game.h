#pragma once
// The pause toggle behind the HUD's pause button: time stops, the pause overlay shows and the
// level controller's `paused` goes up; a second press undoes all three. A phone game must also
// stop when the player leaves it, so a loss of the window's focus (the app going to the
// background), Escape and the back key press the pause button as a tap would, but only to
// pause: none of them resumes a paused game.
#include "platform/core/engine.h"

namespace lockshot {

class GameManager;
class UI_Manager;

class PauseGame : public ls::Component {
 public:
  float currentTimescale = 0;
  ls::ComponentRef<GameManager> GM;
  ls::ObjectRef PauseCanvas;

  static void Reflect(ls::TypeBuilder<PauseGame>& t);

  void OnEnabled() override;
  void OnFirstFrame() override;
  void OnFrame() override;
  void OnDisabled() override;

  void Pause();

 private:
  // Whether a press that may only pause would pause now: the level runs and shows its pause
  // button (a level that has ended hides it).
  bool CanPauseNow() const;
  // Presses the HUD's pause button, so that whatever a tap on it does happens; with no button
  // there, the toggle itself.
  void PressPauseButton();

  ls::ComponentRef<UI_Manager> ui_;
  // Set by this toggle's own pause: a `paused` raised by a tutorial is the tutorial's to lower.
  bool pausedHere_ = false;
  bool focusLost_ = false;
  int focusListener_ = 0;
};

}  // namespace lockshot
