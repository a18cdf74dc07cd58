#include "game/level/register_level.h"

#include "game/level/audio_handler.h"
#include "game/level/game_manager.h"
#include "game/level/ui_manager.h"

namespace lockshot {

void RegisterLevelComponents() {
  auto& r = ls::ComponentRegistry::Global();
  r.Register<GameManager>("GameManager");
  r.Register<UI_Manager>("UI_Manager");
  r.Register<AudioHandler>("AudioHandler");
}

}  // namespace lockshot
