/*
 * Puts the three player component types into the global component registry, each under a string
 * equal to its class name.
 */
#include "game/player/register_player.h"

#include "game/player/mouse_look.h"
#include "game/player/player_dead_zone_aim.h"
#include "game/player/target_manager.h"

namespace lockshot {

void RegisterPlayerComponents() {
  auto& r = ls::ComponentRegistry::Global();
  r.Register<PlayerDeadZoneAim>("PlayerDeadZoneAim");
  r.Register<MouseLook>("MouseLook");
  r.Register<TargetManager>("TargetManager");
}

}  // namespace lockshot
