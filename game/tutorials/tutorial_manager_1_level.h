#pragma once
// The first level's guided run: an intro card with its own music and look holds the level
// controller back; on a first visit the player is then walked through looking around until the
// screen centre rests on an enemy's spine, and, with time frozen and the enemies blinking,
// locking one. Later visits show only the intro card.
#include <cstdint>
#include <vector>

#include "game/level/audio_handler.h"
#include "game/tutorials/tutorial_steps.h"
#include "platform/core/engine.h"

namespace lockshot {

class GameManager;
class NPC;
class TargetManager;

class TutorialManager1Level : public ls::Component {
 public:
  static constexpr const char* kSeenKey = "hasPlayedTutorial1";
  static constexpr const char* kTapLockText = "TAP TO LOCK ENEMY";
  static constexpr const char* kLookAroundText = "TAP AND DRAG FINGER TO LOOK AROUND";
  static constexpr const char* kReleaseLockText = "RELEASE TO LOCK ENEMY";

  int32_t hasPlayedTutorial1 = 0;
  // 0 the intro card, 1 the look-around prompt, 2 the lock prompt.
  std::vector<ls::ObjectRef> tutorialPopUps;
  int32_t popUpIndex = 0;
  float waitTime0 = 3;
  float currentTime = 0;
  ls::ObjectRef UI;
  ls::ComponentRef<GameManager> GM;
  ls::ComponentRef<TargetManager> targetManager;
  ls::ObjectRef playerSkin;
  std::vector<ls::ComponentRef<NPC>> AIs;
  AudioClipRef mainMusic;
  tutorial::ProfileRef mainProfile;
  tutorial::ProfileRef oldVintageProfile;

  static void Reflect(ls::TypeBuilder<TutorialManager1Level>& t);

  void OnCreated() override;
  void OnFirstFrame() override;
  void OnFrame() override;

 private:
  bool seenStored_ = false;
  void EndIntro();
  void GuidedStep();
  void ShortRunStep();
};

}  // namespace lockshot
