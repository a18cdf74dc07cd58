#include "game/tutorials/tutorial_manager.h"

#include "game/level/game_manager.h"
#include "game/player/target_manager.h"
#include "game/targets/color_lerp.h"
#include "game/targets/npc.h"
#include "platform/ui/ui.h"

namespace lockshot {

void TutorialManager::Reflect(ls::TypeBuilder<TutorialManager>& t) {
  using T = TutorialManager;
  t.Field("tutorialPopUps", &T::tutorialPopUps);
  t.Field("popUpIndex", &T::popUpIndex);
  t.Field("waitTime1", &T::waitTime1);
  t.Field("currentTime", &T::currentTime);
  t.Field("GM", &T::GM);
  t.Field("targetManager", &T::targetManager);
  t.Field("AIs", &T::AIs);
}

void TutorialManager::OnCreated() {
  if (GM) GetEngine().time.timeScale = GM->TimeScale;
  if (targetManager) targetManager->SetEnabled(false);
}

void TutorialManager::OnFrame() {
  using tutorial::LerpAt;
  ls::Engine& engine = GetEngine();
  if (popUpIndex < kDone && LevelMovedOn()) Stop();
  tutorial::ShowOnly(tutorialPopUps, popUpIndex);
  switch (popUpIndex) {
    case 0:
      // First pass: only the enemy looked at blinks.
      if (ls::SceneObject* spine = tutorial::CentreSpine(engine)) {
        if (ColorLerp* lerp = tutorial::LerpOf(*spine, LerpAt::OwnOrAncestor)) lerp->blink = true;
        Freeze();
        popUpIndex = 1;
      }
      break;
    case 1:
      if (HoldUntilLocked(1)) popUpIndex = 2;
      break;
    case 2:
      // Twice scaled: under the aiming phase's slow motion this lasts far longer than it reads.
      if (!tutorial::CountDown(engine, waitTime1)) break;
      if (targetManager) targetManager->SetEnabled(false);
      ShowMarker(false);
      if (tutorial::CentreSpine(engine)) {
        tutorial::Blink(AIs, LerpAt::OwnOrAncestor);
        Freeze();
        popUpIndex = 3;
      }
      break;
    case 3:
      ShowMarker(true);
      // The lock of the first pass still counts while it is held.
      if (HoldUntilLocked(3)) popUpIndex = 4;
      break;
    default:
      break;
  }
}

bool TutorialManager::LevelMovedOn() const {
  if (!GM) return false;
  // A competition run restarted by a launch link ends on its first frame, with no aiming phase.
  return GM->aimingDone || GM->IsRoutineRunning("EndSuccess") || GM->IsRoutineRunning("EndFail");
}

void TutorialManager::Stop() {
  // Only the two frozen steps blink, pause the controller and hold the time scale.
  if (popUpIndex == 1 || popUpIndex == 3) {
    tutorial::StopBlink(AIs, tutorial::LerpAt::OwnOrAncestor);
    if (GM) GM->paused = false;
    GetEngine().time.timeScale = currentTime;
  }
  // Between the passes the lesson holds the lock manager and the first marker back; the held
  // lock's marker has to follow its target through the shots like any other.
  if (popUpIndex >= 1) {
    if (targetManager) targetManager->SetEnabled(true);
    ShowMarker(true);
  }
  popUpIndex = kDone;
}

void TutorialManager::Freeze() {
  ls::Engine& engine = GetEngine();
  currentTime = engine.time.timeScale;
  engine.time.timeScale = 0;
}

bool TutorialManager::HoldUntilLocked(size_t locks) {
  if (targetManager) targetManager->SetEnabled(true);
  if (GM) GM->paused = true;
  if (!targetManager || targetManager->targets.size() != locks) return false;
  tutorial::StopBlink(AIs, tutorial::LerpAt::OwnOrAncestor);
  if (GM) GM->paused = false;
  GetEngine().time.timeScale = currentTime;
  return true;
}

void TutorialManager::ShowMarker(bool visible) {
  // A scene without a held lock has no marker; the step goes on without it.
  ls::SceneObject* marker = GetEngine().FindActiveObject(kMarkerName);
  if (auto* image = marker ? marker->Find<ls::UiImage>() : nullptr) image->SetEnabled(visible);
}

}  // namespace lockshot
