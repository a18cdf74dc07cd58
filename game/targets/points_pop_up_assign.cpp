/*
 * Writes the text of a hit pop-up once, on its first frame. The value is reached through a chain
 * of links: the look-at component gives the player, the player's aim controller gives the level
 * controller, and that holds the points for each kind of hit. A broken link is logged with the
 * object's path and ends the work there, so the text keeps what it had.
 */
#include "game/targets/points_pop_up_assign.h"

#include <string>

#include "game/level/game_manager.h"
#include "game/player/player_dead_zone_aim.h"
#include "game/targets/look_at_target.h"

namespace lockshot {

void PointsPopUpAssign::Reflect(ls::TypeBuilder<PointsPopUpAssign>& t) {
  t.Field("isHead", &PointsPopUpAssign::isHead);
  t.Field("isBody", &PointsPopUpAssign::isBody);
  t.Field("isLimb", &PointsPopUpAssign::isLimb);
  t.Field("isPistol", &PointsPopUpAssign::isPistol);
  t.Field("isTrap", &PointsPopUpAssign::isTrap);
  t.Field("isProp", &PointsPopUpAssign::isProp);
  t.Field("targetScript", &PointsPopUpAssign::targetScript);
  t.Field("GM", &PointsPopUpAssign::GM);
  t.Field("points", &PointsPopUpAssign::points);
  t.Field("pointsPopUpText", &PointsPopUpAssign::pointsPopUpText);
}

void PointsPopUpAssign::OnFirstFrame() {
  ls::Engine& engine = GetEngine();
  const std::string where = "PointsPopUpAssign on " + engine.PathOf(&Object());
  LookAtTarget* look = targetScript.Get();
  if (!look) {
    ls::Log::Error(where + ": no targetScript to reach the player through");
    return;
  }
  // The look-at's own first frame may come after ours in this pass.
  look->ResolveTarget();
  // Empty when no active player was found; the lookup on it is then skipped and the check below
  // reports the missing controller.
  ls::SceneObject* player = look->target.Get();
  PlayerDeadZoneAim* aim = player ? player->Find<PlayerDeadZoneAim>() : nullptr;
  if (!aim) {
    ls::Log::Error(where + ": the look-at target carries no PlayerDeadZoneAim");
    return;
  }
  GM = aim->GM;
  GameManager* gm = GM.Get();
  if (!gm) {
    ls::Log::Error(where + ": the player controller holds no GameManager");
    return;
  }

  // A later flag overwrites an earlier one, so a template with two flags shows the later kind.
  if (isHead) points = gm->pointsHeadShot;
  if (isBody) points = gm->pointsBodyShot;
  if (isLimb) points = gm->pointsLimbShot;
  if (isPistol) points = gm->pointsPistolShot;
  if (isTrap) points = gm->pointsTrapShot;
  if (isProp) points = gm->pointsPropShot;

  // With no kind flag set, `points` still holds its earlier value, so an untouched default reads
  // "+0".
  if (ls::TextElement* text = pointsPopUpText.Get())
    text->text = "+" + std::to_string(points);
  else
    ls::Log::Error(where + ": no pointsPopUpText to show +" + std::to_string(points) + " in");
}

}  // namespace lockshot
