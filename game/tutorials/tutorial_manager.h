#pragma once
// The two-pass locking lesson: freeze on the first enemy the screen centre rests on and wait for
// one lock, let the level run a little, then freeze again and wait until three are locked. It runs
// on every visit of its level; nothing is stored. It ends with the aiming phase or with the level,
// whichever comes first, however far it got: a prompt about locking has nothing to say once locks
// are no longer taken, and a freeze then would stall the shots or the level's end.
#include <cstdint>
#include <vector>

#include "game/tutorials/tutorial_steps.h"
#include "platform/core/engine.h"

namespace lockshot {

class GameManager;
class NPC;
class TargetManager;

class TutorialManager : public ls::Component {
 public:
  // The lock manager's marker copies bear this name.
  static constexpr const char* kMarkerName = "cross(Clone)";
  static constexpr int32_t kDone = 4;

  // One prompt per step, 0 to 3; 4 and past is the end of the lesson, where none shows.
  std::vector<ls::ObjectRef> tutorialPopUps;
  int32_t popUpIndex = 0;
  float waitTime1 = 3;
  float currentTime = 0;
  ls::ComponentRef<GameManager> GM;
  ls::ComponentRef<TargetManager> targetManager;
  std::vector<ls::ComponentRef<NPC>> AIs;

  static void Reflect(ls::TypeBuilder<TutorialManager>& t);

  void OnCreated() override;
  void OnFrame() override;

 private:
  // True once the level controller has left the aiming phase or started either end of the level.
  bool LevelMovedOn() const;
  // Ends the lesson at whatever step it is in and gives back what the step had taken.
  void Stop();
  void Freeze();
  // Enables the lock manager and pauses the player until `locks` targets are held, then lets
  // the level run on at the saved time scale; true in the frame that happens.
  bool HoldUntilLocked(size_t locks);
  void ShowMarker(bool visible);
};

}  // namespace lockshot
