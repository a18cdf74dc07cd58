// The lockshot executable: the platform's runner with the game's components registered, and the
// game's own player for --autoplay.
#include <memory>

#include "app/sandbox_components.h"
#include "platform/runner/runner.h"

#ifdef LOCKSHOT_HAS_GAME
#include "game/level/auto_player.h"
#include "game/register_game.h"
#endif

// Passes control to the platform's runner with two callbacks, one that registers components and
// one that builds the self-playing player. Without the game compiled in, the second stays
// default-constructed and just the sandbox components are registered.
int main(int argc, char** argv) {
  ls::AutoplayStarter autoplay;
#ifdef LOCKSHOT_HAS_GAME
  autoplay = [](ls::Engine& engine, const ls::RunOptions& options,
                const ls::AutoplayHooks& hooks) -> std::function<void()> {
    // The returned closure shares ownership, so the player lives as long as that callback;
    // std::function needs a copyable capture, which rules out unique_ptr.
    auto player = std::make_shared<lockshot::AutoPlayer>(
        engine,
        lockshot::AutoPlayer::Settings{options.autoplayShots, options.autoplayDumps,
                                       options.autoplayLevels, options.autoplayLocks,
                                       options.seed.value_or(0)},
        lockshot::AutoPlayer::Hooks{hooks.screenshot, hooks.quit, hooks.dump});
    return [player] { player->BeforeFrame(); };
  };
#endif
  return ls::RunGame(
      argc, argv,
      [] {
        lockshot::RegisterSandboxComponents();
#ifdef LOCKSHOT_HAS_GAME
        lockshot::RegisterGameComponents();
#endif
      },
      autoplay);
}
