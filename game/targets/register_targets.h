#pragma once

namespace lockshot {

// NPC, ExplosiveAI, AimedCheck, the hit-zone markers, the ragdoll components, the hit feedback
// (points pop-up, look-at, skin blink, haptic pulse) and the follow and death cameras.
void RegisterTargetComponents();

}  // namespace lockshot
