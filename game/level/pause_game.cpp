#include "game/level/pause_game.h"

#include "game/level/game_manager.h"
#include "game/level/ui_manager.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace lockshot {

void PauseGame::Reflect(ls::TypeBuilder<PauseGame>& t) {
  t.Field("currentTimescale", &PauseGame::currentTimescale);
  t.Field("GM", &PauseGame::GM);
  t.Field("PauseCanvas", &PauseGame::PauseCanvas);
  t.Method("Pause", &PauseGame::Pause);
}

void PauseGame::OnEnabled() {
  focusLost_ = false;
  // The window speaks in its input phase; the press waits for this component's own step.
  if (auto* window = GetEngine().GetSystem<ls::WindowSystem>())
    focusListener_ = window->AddFocusListener([this](bool focused) {
      if (!focused) focusLost_ = true;
    });
}

void PauseGame::OnDisabled() {
  if (focusListener_ == 0) return;
  if (auto* window = GetEngine().GetSystem<ls::WindowSystem>())
    window->RemoveFocusListener(focusListener_);
  focusListener_ = 0;
}

void PauseGame::OnFirstFrame() {
  ui_ = Object().FindInAncestors<UI_Manager>();
  if (ui_) GM = ui_->GM;
  if (!GM)
    ls::Log::Error("PauseGame on " + GetEngine().PathOf(&Object()) +
                   ": no UI_Manager with a GM on this object or above it, so nothing pauses");
}

void PauseGame::OnFrame() {
  const ls::Input& input = GetEngine().input;
  bool press = focusLost_ || input.KeyDown(ls::Key::Escape) || input.KeyDown(ls::Key::Back);
  // A loss of focus while the level cannot pause is spent, not kept for later.
  focusLost_ = false;
  if (press && CanPauseNow()) PressPauseButton();
}

bool PauseGame::CanPauseNow() const {
  if (!GM || GM->paused) return false;
  return ui_ && ui_->pauseButton && ui_->pauseButton->ActiveInHierarchy();
}

void PauseGame::PressPauseButton() {
  if (auto* button = ui_->pauseButton->Find<ls::Button>())
    button->Click();
  else
    Pause();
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
