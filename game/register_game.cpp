#include "game/register_game.h"

#include "game/score_service/register_score_service.h"
#include "game/ui/register_ui.h"

namespace lockshot {

void RegisterGameComponents() {
  RegisterScoreServiceComponents();
  RegisterGameUiComponents();
}

}  // namespace lockshot
