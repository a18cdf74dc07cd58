/*
 * Runs the opening as a small state machine on `popUpIndex`: steps 0 to 3 each end on their own
 * countdown, and step 1 also waits for a touch. The first frame switches off the UI, the level
 * controller and the lock manager. From step 4 on they are switched on again, together with the
 * player's animation. The index only moves forward here, one step at a time.
 */
#include "game/tutorials/bar_level.h"

#include <algorithm>

#include "game/level/game_manager.h"
#include "game/player/target_manager.h"
#include "game/tutorials/tutorial_steps.h"
#include "platform/haptics/haptics_system.h"

namespace lockshot {

void BarLevel::Reflect(ls::TypeBuilder<BarLevel>& t) {
  using T = BarLevel;
  t.Field("tutorialPopUps", &T::tutorialPopUps);
  t.Field("popUpIndex", &T::popUpIndex);
  t.Field("waitTime0", &T::waitTime0);
  t.Field("waitTime1", &T::waitTime1);
  t.Field("waitTime2", &T::waitTime2);
  t.Field("waitTime3", &T::waitTime3);
  t.Field("mainMusic", &T::mainMusic);
  t.Field("kicked", &T::kicked);
  t.Field("footAnim", &T::footAnim);
  t.Field("doorAnim", &T::doorAnim);
  t.Field("ShootinPosition", &T::ShootinPosition);
  t.Field("speed", &T::speed);
  t.Field("targetRotation", &T::targetRotation);
  t.Field("turnSpeed", &T::turnSpeed);
  t.Field("UI", &T::UI);
  t.Field("GM", &T::GM);
  t.Field("targetManager", &T::targetManager);
  t.Field("player", &T::player);
  t.Field("playerAnim", &T::playerAnim);
}

void BarLevel::OnFirstFrame() {
  ls::Engine& engine = GetEngine();
  if (GM) engine.time.timeScale = GM->TimeScale;
  if (UI) UI->SetActive(false);
  // A controller that comes after this component in the scene has not had its first frame yet,
  // so its set-up and countdown wait for step 4; one that comes before has already started.
  if (GM) GM->SetEnabled(false);
  if (GM && GM->aHandler) GM->aHandler->PlayAudio(mainMusic);
  if (targetManager) targetManager->SetEnabled(false);
}

void BarLevel::OnFrame() {
  ls::Engine& engine = GetEngine();
  // Runs before the switch, so a step that ends in this frame changes the prompt on the next one.
  tutorial::ShowOnly(tutorialPopUps, popUpIndex);
  switch (popUpIndex) {
    case 0:
      if (tutorial::CountDown(engine, waitTime0)) popUpIndex = 1;
      break;
    case 1:
      // Touches are looked at in this step only: a tap made and lifted during step 0 does not kick
      // the door.
      if (engine.input.TouchCount() > 0) {
        if (footAnim) footAnim->SetEnabled(true);
        if (doorAnim) doorAnim->SetEnabled(true);
        kicked = true;
      }
      // `kicked` stays set, so the countdown goes on after the finger is lifted.
      if (kicked && tutorial::CountDown(engine, waitTime1)) {
        if (auto* haptics = engine.GetSystem<ls::HapticsSystem>()) haptics->haptics.Heavy();
        popUpIndex = 2;
      }
      break;
    case 2:
      if (tutorial::CountDown(engine, waitTime2)) popUpIndex = 3;
      break;
    case 3:
      Walk();
      // The countdown ends the walk, not the arrival: a player still on the way when it runs out
      // stays where they are.
      if (tutorial::CountDown(engine, waitTime3)) {
        if (GM && GM->aHandler) GM->aHandler->StopAudio();
        popUpIndex = 4;
      }
      break;
    default:
      // Every frame, so that switching any of them off from elsewhere does not last.
      if (UI) UI->SetActive(true);
      if (GM) GM->SetEnabled(true);
      if (targetManager) targetManager->SetEnabled(true);
      if (playerAnim) playerAnim->SetEnabled(true);
      break;
  }
}

void BarLevel::Walk() {
  const float dt = GetEngine().time.deltaTime;
  if (footAnim) footAnim->Object().SetActive(false);
  if (!player) return;
  if (ShootinPosition) {
    const ls::Vec3 from = player->Position();
    const ls::Vec3 to = ShootinPosition->Position();
    const ls::Vec3 gap = to - from;
    const float distance = glm::length(gap);
    const float step = speed * dt;
    // At speed 5 and a frame of 0.02 s the step is 0.1: from 2 units away the player covers a
    // twentieth of the gap, from 0.05 away they land exactly on the place instead of passing it.
    player->SetPosition(distance <= step || distance == 0 ? to : from + gap * (step / distance));
  }
  // Pitch and roll come from this component's own object, not from the player; only the yaw is set
  // by `targetRotation`.
  const ls::Vec3 own = Object().Euler();
  const ls::Quat facing = ls::EulerToQuat(ls::Vec3(own.x, targetRotation, own.z));
  // Turns by a share of what is left, so it slows towards the end: 0.02 s at turn speed 5 gives a
  // tenth. The clamp keeps a long frame from turning past the goal.
  player->SetRotation(
      glm::slerp(player->Rotation(), facing, std::clamp(dt * turnSpeed, 0.0f, 1.0f)));
}

}  // namespace lockshot
