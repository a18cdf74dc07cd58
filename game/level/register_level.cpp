/*
 * Enters the level's component types in the global component registry, each under a text name
 * equal to its class name.
 */
#include "game/level/register_level.h"

#include "game/level/audio_handler.h"
#include "game/level/bonus_level_initiator.h"
#include "game/level/game_manager.h"
#include "game/level/moving_spawn_land.h"
#include "game/level/pause_game.h"
#include "game/level/scene_loader.h"
#include "game/level/ui_manager.h"

namespace lockshot {

// The names are plain strings, so renaming a class leaves its entry unchanged and the compiler
// reports no mismatch.
void RegisterLevelComponents() {
  auto& r = ls::ComponentRegistry::Global();
  r.Register<GameManager>("GameManager");
  r.Register<UI_Manager>("UI_Manager");
  r.Register<AudioHandler>("AudioHandler");
  r.Register<PauseGame>("PauseGame");
  r.Register<SceneLoader>("SceneLoader");
  r.Register<BonusLevelInitiator>("BonusLevelInitiator");
  r.Register<MovingSpawnLand>("MovingSpawnLand");
}

}  // namespace lockshot
