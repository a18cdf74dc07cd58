// The lockshot executable: the platform's runner with the game's components registered.
#include "app/sandbox_components.h"
#include "platform/runner/runner.h"

#ifdef LOCKSHOT_HAS_GAME
#include "game/register_game.h"
#endif

int main(int argc, char** argv) {
  return ls::RunGame(argc, argv, [] {
    lockshot::RegisterSandboxComponents();
#ifdef LOCKSHOT_HAS_GAME
    lockshot::RegisterGameComponents();
#endif
  });
}
