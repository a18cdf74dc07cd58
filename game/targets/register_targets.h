#pragma once

namespace lockshot {

// NPC, ExplosiveAI, AimedCheck, the hit-zone markers and the ragdoll components.
void RegisterTargetComponents();

}  // namespace lockshot
