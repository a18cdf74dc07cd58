/*
 * Forwards one call to the registration function of each game area in a fixed order; a new area
 * needs its own call added here.
 */
#include "game/register_game.h"

#include "game/level/register_level.h"
#include "game/player/register_player.h"
#include "game/score_service/register_score_service.h"
#include "game/targets/register_targets.h"
#include "game/tutorials/register_tutorials.h"
#include "game/ui/register_ui.h"

namespace lockshot {

void RegisterGameComponents() {
  RegisterScoreServiceComponents();
  RegisterLevelComponents();
  RegisterPlayerComponents();
  RegisterTargetComponents();
  RegisterTutorialComponents();
  RegisterGameUiComponents();
}

}  // namespace lockshot
