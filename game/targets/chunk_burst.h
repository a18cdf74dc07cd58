#pragma once
// The debris throw shared by the barrel's blast, the landed trap load and the broken bottle.
#include <vector>

#include "platform/core/engine.h"

namespace lockshot {

// Activates every chunk in order and throws it once: a push towards its own back of `force`
// and a spin about its own z and x axes of `rotation` times a draw from [-5, 5] each. A chunk
// without a rigid body is only shown; its draws are still taken so the dice stay in step.
void ChunkBurst(ls::Engine& engine, const std::vector<ls::ObjectRef>& chunks, float force,
                float rotation);

}  // namespace lockshot
