#pragma once
// The pause toggle behind the HUD's pause button: time stops, the pause overlay shows and the
// level controller's `paused` goes up; a second press undoes all three.
#include "platform/core/engine.h"

namespace lockshot {

class GameManager;

class PauseGame : public ls::Component {
 public:
  float currentTimescale = 0;
  ls::ComponentRef<GameManager> GM;
  ls::ObjectRef PauseCanvas;

  static void Reflect(ls::TypeBuilder<PauseGame>& t);

  void OnFirstFrame() override;

  void Pause();

 private:
  // Set by this toggle's own pause: a `paused` raised by a tutorial is the tutorial's to lower.
  bool pausedHere_ = false;
};

}  // namespace lockshot
