/*
 * Wakes pieces of debris and throws each one once, leaving the rest of their motion to physics.
 */
#include "game/targets/chunk_burst.h"

#include "platform/physics/physics.h"

namespace lockshot {

void ChunkBurst(ls::Engine& engine, const std::vector<ls::ObjectRef>& chunks, float force,
                float rotation) {
  for (const ls::ObjectRef& chunk : chunks) {
    if (!chunk) continue;
    // Comes before the forces, so that the body is active when they reach it.
    chunk->SetActive(true);
    float r1 = engine.random.Range(-5.0f, 5.0f);
    float r2 = engine.random.Range(-5.0f, 5.0f);
    ls::RigidBody* rb = chunk->Find<ls::RigidBody>();
    if (!rb) continue;
    rb->AddRelativeForce(ls::Vec3(0, 0, -force), ls::ForceMode::Force);
    // A rotation of 20 gives a torque between -100 and 100.
    rb->AddRelativeTorque(ls::Vec3(0, 0, -rotation * r1), ls::ForceMode::Force);
    rb->AddRelativeTorque(ls::Vec3(-rotation * r2, 0, 0), ls::ForceMode::Force);
  }
}

}  // namespace lockshot
