#include "game/targets/register_targets.h"

#include "game/targets/activate_ragdoll.h"
#include "game/targets/bottle_break.h"
#include "game/targets/explosion.h"
#include "game/targets/falling_trap.h"
#include "game/targets/npc.h"

namespace lockshot {

void RegisterTargetComponents() {
  auto& r = ls::ComponentRegistry::Global();
  r.Register<NPC>("NPC");
  r.Register<ExplosiveAI>("ExplosiveAI");
  r.Register<AimedCheck>("AimedCheck");
  r.Register<HeadShot>("HeadShot");
  r.Register<BodyShot>("BodyShot");
  r.Register<LimbShot>("LimbShot");
  r.Register<PistolShot>("PistolShot");
  r.Register<PropShot>("PropShot");
  r.Register<ActivateRagdoll>("ActivateRagdoll");
  r.Register<EnemyDeathTumble>("EnemyDeathTumble");
  r.Register<HipGroundCheck>("HipGroundCheck");
  r.Register<RagdollToggle>("RagdollToggle");
  r.Register<Explosion>("Explosion");
  r.Register<FallingTrap>("FallingTrap");
  r.Register<BottleBreak>("BottleBreak");
}

}  // namespace lockshot
