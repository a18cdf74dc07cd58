/*
 * Varies the bottle's pitch at the first frame and, on Crushing, replaces the whole bottle with
 * shards thrown by ChunkBurst.
 */
#include "game/targets/bottle_break.h"

#include "game/targets/chunk_burst.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"

namespace lockshot {

void BottleBreak::Reflect(ls::TypeBuilder<BottleBreak>& t) {
  t.Field("Chunks", &BottleBreak::Chunks);
  t.Field("ExplosionForce", &BottleBreak::ExplosionForce);
  t.Field("ChunksRotation", &BottleBreak::ChunksRotation);
  t.Field("bottleMesh", &BottleBreak::bottleMesh);
  t.Method("Crushing", &BottleBreak::Crushing);
}

void BottleBreak::OnFirstFrame() {
  if (auto* audio = Object().Find<ls::AudioSource>())
    audio->pitch = GetEngine().random.Range(0.7f, 1.1f);
}

void BottleBreak::Crushing() {
  ls::SceneObject& self = Object();
  if (auto* audio = self.Find<ls::AudioSource>()) audio->Play();
  // Only the mesh and the collider go off, not the object, so the sound started above can play on.
  if (bottleMesh) bottleMesh->SetEnabled(false);
  if (auto* collider = self.Find<ls::Collider>()) collider->SetEnabled(false);
  // With its collider off, a body still under physics would fall through the floor.
  if (auto* body = self.Find<ls::RigidBody>()) body->SetKinematic(true);
  ChunkBurst(GetEngine(), Chunks, ExplosionForce, ChunksRotation);
}

}  // namespace lockshot
