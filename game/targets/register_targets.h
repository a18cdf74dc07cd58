#pragma once

namespace lockshot {

// NPC, ExplosiveAI, AimedCheck, the hit-zone markers, the ragdoll components, the breakables
// (Explosion, FallingTrap, BottleBreak), the hit feedback (points pop-up, look-at, skin blink,
// haptic pulse), the kill cam's bullet and the follow and death cameras.
void RegisterTargetComponents();

}  // namespace lockshot
