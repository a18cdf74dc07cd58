/*
 * Hides the listed objects on every frame while the linked level controller is targeting, skipping
 * empty entries; without a controller it logs one error on its first frame and hides nothing.
 */
#include "game/level/bonus_level_initiator.h"

#include "game/level/game_manager.h"

namespace lockshot {

void BonusLevelInitiator::Reflect(ls::TypeBuilder<BonusLevelInitiator>& t) {
  t.Field("GM", &BonusLevelInitiator::GM);
  t.Field("objsToDeactivate", &BonusLevelInitiator::objsToDeactivate);
}

void BonusLevelInitiator::OnFirstFrame() {
  if (!GM)
    ls::Log::Error("BonusLevelInitiator on " + GetEngine().PathOf(&Object()) +
                   ": no GM set, so nothing is hidden");
}

void BonusLevelInitiator::OnFrame() {
  if (!GM || !GM->targeting) return;
  for (auto& object : objsToDeactivate)
    if (object) object->SetActive(false);
}

}  // namespace lockshot
