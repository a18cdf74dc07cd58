#pragma once
// The feature tutorials of later levels: on a first visit each shows its prompt while the
// targets it is about blink, from the first frame of aiming to its end; later visits show none.
// The four differ only in their key, their prompt field, whether they set the time scale when
// created and, for the third level, a civilian made lockable on later visits. The second level's
// may name no targets: it then blinks the level controller's armed NPCs.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "game/tutorials/tutorial_steps.h"
#include "platform/core/engine.h"

namespace lockshot {

class GameManager;
class NPC;

// One frame of a first visit: the prompt comes up with the first frame of aiming and goes with
// the first frame after it; the key is stored from the first frame on (`seenStored` is the
// caller's own note that it has been).
void FeatureTutorialFirstVisitFrame(ls::Engine& engine, std::string_view key, GameManager* gm,
                                    std::span<const ls::ObjectRef> prompts,
                                    const tutorial::Npcs& npcs, bool& isBlinking, bool& seenStored);

class TutorialManager2Level : public ls::Component {
 public:
  static constexpr const char* kSeenKey = "hasPlayedTutorial2";

  int32_t hasPlayedTutorial2 = 0;
  ls::ObjectRef tutorialPopUP;
  ls::ComponentRef<GameManager> GM;
  std::vector<ls::ComponentRef<NPC>> AIs;
  bool isBlinking = false;

  static void Reflect(ls::TypeBuilder<TutorialManager2Level>& t);
  void OnCreated() override;
  void OnFrame() override;

 private:
  bool seenStored_ = false;
};

class TutorialManager3Level : public ls::Component {
 public:
  static constexpr const char* kSeenKey = "hasPlayedTutorial3";
  static constexpr int kLockableLayer = 8;

  int32_t hasPlayedTutorial3 = 0;
  std::vector<ls::ObjectRef> tutorialPopUPs;
  ls::ComponentRef<GameManager> GM;
  std::vector<ls::ComponentRef<NPC>> AIs;
  ls::ObjectRef civCollider;
  bool isBlinking = false;

  static void Reflect(ls::TypeBuilder<TutorialManager3Level>& t);
  void OnCreated() override;
  void OnFrame() override;

 private:
  bool seenStored_ = false;
};

class TutorialManagerExplosive : public ls::Component {
 public:
  static constexpr const char* kSeenKey = "hasPlayedTutorialExplosive";

  int32_t hasPlayedTutorialExplosive = 0;
  std::vector<ls::ObjectRef> tutorialPopUps;
  ls::ComponentRef<GameManager> GM;
  std::vector<ls::ComponentRef<NPC>> AIs;
  bool isBlinking = false;

  static void Reflect(ls::TypeBuilder<TutorialManagerExplosive>& t);
  void OnCreated() override;
  void OnFrame() override;

 private:
  bool seenStored_ = false;
};

class TutorialManagerRope : public ls::Component {
 public:
  static constexpr const char* kSeenKey = "hasPlayedTutorialRope";

  int32_t hasPlayedTutorialRope = 0;
  std::vector<ls::ObjectRef> tutorialPopUps;
  ls::ComponentRef<GameManager> GM;
  std::vector<ls::ComponentRef<NPC>> AIs;
  bool isBlinking = false;

  static void Reflect(ls::TypeBuilder<TutorialManagerRope>& t);
  void OnCreated() override;
  void OnFrame() override;

 private:
  bool seenStored_ = false;
};

}  // namespace lockshot
