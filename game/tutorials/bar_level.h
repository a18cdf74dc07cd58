#pragma once
// The bar's scripted opening: a prompt, a tap that kicks the door open, another prompt, then the
// player's body walks to the shooting position and turns; only then do the level controller, the
// lock manager and the player's animation run.
#include <cstdint>
#include <vector>

#include "game/level/audio_handler.h"
#include "platform/animation/animation_state_machine.h"
#include "platform/core/engine.h"

namespace lockshot {

class GameManager;
class TargetManager;

class BarLevel : public ls::Component {
 public:
  // One prompt per step, 0 to 3.
  std::vector<ls::ObjectRef> tutorialPopUps;
  int32_t popUpIndex = 0;
  float waitTime0 = 3;
  float waitTime1 = 3;  // the kick, from the tap on
  float waitTime2 = 3;
  float waitTime3 = 3;  // the walk
  AudioClipRef mainMusic;
  bool kicked = false;
  ls::ComponentRef<ls::AnimationStateMachine> footAnim;
  ls::ComponentRef<ls::AnimationStateMachine> doorAnim;
  ls::ObjectRef ShootinPosition;
  float speed = 5;           // units per second of game time
  float targetRotation = 0;  // yaw in degrees
  float turnSpeed = 5;
  ls::ObjectRef UI;
  ls::ComponentRef<GameManager> GM;
  ls::ComponentRef<TargetManager> targetManager;
  ls::ObjectRef player;
  ls::ComponentRef<ls::AnimationStateMachine> playerAnim;

  static void Reflect(ls::TypeBuilder<BarLevel>& t);

  void OnFirstFrame() override;
  void OnFrame() override;

 private:
  void Walk();
};

}  // namespace lockshot
