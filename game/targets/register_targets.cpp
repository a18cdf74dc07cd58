/*
 * Enters the component classes of targets, hit feedback and the kill cam into the one global
 * registry, each under a text name. The work is a single run of calls that keeps no state of its
 * own.
 */
#include "game/targets/register_targets.h"

#include "game/targets/activate_ragdoll.h"
#include "game/targets/bottle_break.h"
#include "game/targets/bullet_move.h"
#include "game/targets/camera_follow.h"
#include "game/targets/color_lerp.h"
#include "game/targets/death_cam_enabled.h"
#include "game/targets/explosion.h"
#include "game/targets/falling_trap.h"
#include "game/targets/look_at_target.h"
#include "game/targets/npc.h"
#include "game/targets/points_pop_up_assign.h"
#include "game/targets/simple_taptic.h"

namespace lockshot {

void RegisterTargetComponents() {
  auto& r = ls::ComponentRegistry::Global();
  // The name is a plain string beside the class: renaming the class in C++ does not change it.
  // Here each string equals its class name.
  r.Register<NPC>("NPC");
  r.Register<ExplosiveAI>("ExplosiveAI");
  r.Register<AimedCheck>("AimedCheck");
  r.Register<HeadShot>("HeadShot");
  r.Register<BodyShot>("BodyShot");
  r.Register<LimbShot>("LimbShot");
  r.Register<PistolShot>("PistolShot");
  r.Register<PropShot>("PropShot");
  r.Register<ActivateRagdoll>("ActivateRagdoll");
  // This class and the two after it have no header named after them; their declarations come in
  // through the includes above.
  r.Register<EnemyDeathTumble>("EnemyDeathTumble");
  r.Register<HipGroundCheck>("HipGroundCheck");
  r.Register<RagdollToggle>("RagdollToggle");
  r.Register<PointsPopUpAssign>("PointsPopUpAssign");
  r.Register<LookAtTarget>("LookAtTarget");
  r.Register<ColorLerp>("ColorLerp");
  r.Register<SimpleTaptic>("SimpleTaptic");
  r.Register<CameraFollow>("CameraFollow");
  r.Register<DeathCamEnabled>("DeathCamEnabled");
  r.Register<BulletMove>("BulletMove");
  r.Register<Explosion>("Explosion");
  r.Register<FallingTrap>("FallingTrap");
  r.Register<BottleBreak>("BottleBreak");
}

}  // namespace lockshot
