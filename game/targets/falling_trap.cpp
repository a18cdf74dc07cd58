/*
 * Turns a falling load's first contact with a "targets" collider into a kill and a burst of
 * debris. Land does all of it in one pass and then sets hasHit, which makes later calls return at
 * once.
 */
#include "game/targets/falling_trap.h"

#include <algorithm>

#include "game/level/game_manager.h"
#include "game/targets/chunk_burst.h"
#include "game/targets/npc.h"
#include "platform/audio/audio.h"
#include "platform/render/render.h"

namespace lockshot {

void FallingTrap::Reflect(ls::TypeBuilder<FallingTrap>& t) {
  t.Field("rb", &FallingTrap::rb);
  t.Field("GM", &FallingTrap::GM);
  t.Field("Chunks", &FallingTrap::Chunks);
  t.Field("ExplosionForce", &FallingTrap::ExplosionForce);
  t.Field("ChunksRotation", &FallingTrap::ChunksRotation);
  t.Field("ImpactFX", &FallingTrap::ImpactFX);
  t.Field("ImpactBloodFX", &FallingTrap::ImpactBloodFX);
  t.Field("hasHit", &FallingTrap::hasHit);
}

void FallingTrap::OnFirstFrame() {
  GM = GetEngine().FindFirstActive<GameManager>();
  rb = Object().Find<ls::RigidBody>();
}

void FallingTrap::Land(ls::Collider& other) {
  // Contact with anything else leaves hasHit false, so a load that brushes the scenery can still
  // kill afterwards.
  if (hasHit || other.Object().tag != "targets") return;
  ls::Engine& engine = GetEngine();
  // A "targets" collider with no NPC above it still breaks the load; only the kill is skipped.
  if (NPC* npc = other.Object().FindInAncestors<NPC>()) {
    if (npc->anim) npc->anim->SetTrigger("die");
    // Leaves the list in play only; the shots mark the trap's victim dead themselves.
    if (GM) {
      auto& ais = GM->AIs;
      auto it = std::find_if(ais.begin(), ais.end(), [npc](const auto& r) { return r == npc; });
      // The victim may have left the list already, and erasing the end iterator is undefined
      // behaviour.
      if (it != ais.end()) ais.erase(it);
    }
  }
  ls::SceneObject& self = Object();
  if (ImpactFX.IsSet()) engine.Copy(ImpactFX, self.Position(), self.Rotation());
  if (ImpactBloodFX.IsSet()) engine.Copy(ImpactBloodFX, self.Position(), self.Rotation());
  if (auto* audio = self.Find<ls::AudioSource>()) audio->Play();
  // The load's look may sit on a child of the body rather than on the body itself.
  if (auto* look = self.FindInDescendants<ls::MeshRenderer>()) look->SetEnabled(false);
  if (auto* collider = self.Find<ls::Collider>()) collider->SetEnabled(false);
  // The lookup covers a landing that comes before OnFirstFrame has filled rb. Kinematic, because
  // the body has just lost its collider and would otherwise keep falling.
  if (ls::RigidBody* body = rb ? rb.Get() : self.Find<ls::RigidBody>()) body->SetKinematic(true);
  ChunkBurst(engine, Chunks, ExplosionForce, ChunksRotation);
  hasHit = true;
}

}  // namespace lockshot
