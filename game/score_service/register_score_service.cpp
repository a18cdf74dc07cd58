/*
 * Adds four component types to the shared registry under their class names; SceneSingleton looks
 * types up in this same registry to name the objects it creates.
 */
#include "game/score_service/register_score_service.h"

#include "game/level/level_loader.h"
#include "game/level/loader.h"
#include "game/score_service/submit_score_ui.h"
#include "game/score_service/web_manager.h"

namespace lockshot {

void RegisterScoreServiceComponents() {
  auto& registry = ls::ComponentRegistry::Global();
  registry.Register<WebManager>("WebManager");
  registry.Register<SubmitScoreUI>("SubmitScoreUI");
  registry.Register<LevelLoader>("LevelLoader");
  registry.Register<Loader>("Loader");
}

}  // namespace lockshot
