// The lockshot executable: the platform's runner with the game's components registered.
#include "app/sandbox_components.h"
#include "platform/runner/runner.h"

#if __has_include("game/register_game.h")
#include "game/register_game.h"
#define LOCKSHOT_HAS_GAME 1
#endif

int main(int argc, char** argv) {
  return ls::RunGame(argc, argv, [] {
    lockshot::RegisterSandboxComponents();
#ifdef LOCKSHOT_HAS_GAME
    lockshot::RegisterGameComponents();
#endif
  });
}
