#pragma once
// Prepares a bonus stage: as long as the level's aiming phase runs, the listed objects are
// hidden. Nothing shows them again.
#include <vector>

#include "platform/core/engine.h"

namespace lockshot {

class GameManager;

class BonusLevelInitiator : public ls::Component {
 public:
  ls::ComponentRef<GameManager> GM;
  std::vector<ls::ObjectRef> objsToDeactivate;

  static void Reflect(ls::TypeBuilder<BonusLevelInitiator>& t);

  void OnFirstFrame() override;
  void OnFrame() override;
};

}  // namespace lockshot
