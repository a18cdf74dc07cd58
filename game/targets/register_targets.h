#pragma once

namespace lockshot {

// NPC, ExplosiveAI, AimedCheck, the hit-zone markers, the ragdoll components and the
// breakables (Explosion, FallingTrap, BottleBreak).
void RegisterTargetComponents();

}  // namespace lockshot
