#include "game/level/pause_game.h"

#include "game/level/game_manager.h"
#include "game/level/ui_manager.h"

namespace lockshot {

void PauseGame::Reflect(ls::TypeBuilder<PauseGame>& t) {
  t.Field("currentTimescale", &PauseGame::currentTimescale);
  t.Field("GM", &PauseGame::GM);
  t.Field("PauseCanvas", &PauseGame::PauseCanvas);
  t.Method("Pause", &PauseGame::Pause);
}

void PauseGame::OnFirstFrame() {
  if (UI_Manager* ui = Object().FindInAncestors<UI_Manager>()) GM = ui->GM;
  if (!GM)
    ls::Log::Error("PauseGame on " + GetEngine().PathOf(&Object()) +
                   ": no UI_Manager with a GM on this object or above it, so nothing pauses");
}

void PauseGame::Pause() {
  if (!GM) return;
  ls::Time& time = GetEngine().time;
  if (GM->paused) {
    // Lowering a tutorial's `paused` would let the level run on under its prompt, at a time
    // scale this toggle never saved; the press waits for the tutorial instead.
    if (!pausedHere_) return;
    if (PauseCanvas) PauseCanvas->SetActive(false);
    time.timeScale = currentTimescale;
    GM->paused = false;
    pausedHere_ = false;
  } else {
    currentTimescale = time.timeScale;
    time.timeScale = 0;
    if (PauseCanvas) PauseCanvas->SetActive(true);
    GM->paused = true;
    pausedHere_ = true;
  }
}

}  // namespace lockshot
