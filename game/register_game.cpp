#include "game/register_game.h"

// Each subsystem folder offers one registration function; folders still being written are
// simply not there yet.
#if __has_include("game/score_service/register_score_service.h")
#include "game/score_service/register_score_service.h"
#define HAS_SCORE_SERVICE 1
#endif
#if __has_include("game/level/register_level.h")
#include "game/level/register_level.h"
#define HAS_LEVEL 1
#endif
#if __has_include("game/player/register_player.h")
#include "game/player/register_player.h"
#define HAS_PLAYER 1
#endif
#if __has_include("game/targets/register_targets.h")
#include "game/targets/register_targets.h"
#define HAS_TARGETS 1
#endif
#if __has_include("game/tutorials/register_tutorials.h")
#include "game/tutorials/register_tutorials.h"
#define HAS_TUTORIALS 1
#endif
#if __has_include("game/ui/register_ui.h")
#include "game/ui/register_ui.h"
#define HAS_GAME_UI 1
#endif

namespace lockshot {

void RegisterGameComponents() {
#ifdef HAS_SCORE_SERVICE
  RegisterScoreServiceComponents();
#endif
#ifdef HAS_LEVEL
  RegisterLevelComponents();
#endif
#ifdef HAS_PLAYER
  RegisterPlayerComponents();
#endif
#ifdef HAS_TARGETS
  RegisterTargetComponents();
#endif
#ifdef HAS_TUTORIALS
  RegisterTutorialComponents();
#endif
#ifdef HAS_GAME_UI
  RegisterGameUiComponents();
#endif
}

}  // namespace lockshot
