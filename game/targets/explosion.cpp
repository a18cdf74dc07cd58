#include "game/targets/explosion.h"

#include <algorithm>

#include "game/level/game_manager.h"
#include "game/level/ui_manager.h"
#include "game/player/player_dead_zone_aim.h"
#include "game/targets/chunk_burst.h"
#include "game/targets/npc.h"
#include "platform/audio/audio.h"

namespace lockshot {

void Explosion::Reflect(ls::TypeBuilder<Explosion>& t) {
  t.Field("GM", &Explosion::GM);
  t.Field("Chunks", &Explosion::Chunks);
  t.Field("ExplosionForce", &Explosion::ExplosionForce);
  t.Field("ChunksRotation", &Explosion::ChunksRotation);
  t.Field("ExplosionFX", &Explosion::ExplosionFX);
  t.Field("BarrelBreakFX", &Explosion::BarrelBreakFX);
  t.Field("ImpactBloodFX", &Explosion::ImpactBloodFX);
}

GameManager* Explosion::LevelController() {
  if (!GM) {
    // The barrel's player, its HUD holder and that holder's level controller must be in place
    // before the barrel can go off.
    NPC* barrel = Object().FindInAncestors<NPC>();
    if (barrel && barrel->player && barrel->player->UI) GM = barrel->player->UI->GM;
    if (!GM && !warned_) {
      warned_ = true;
      ls::Log::Error("Explosion on " + GetEngine().PathOf(&Object()) +
                     ": no level controller through its barrel's player; kills stay listed");
    }
  }
  return GM.Get();
}

void Explosion::OnFirstFrame() {
  LevelController();
  if (auto* audio = Object().Find<ls::AudioSource>()) audio->Play();
  if (BarrelBreakFX) BarrelBreakFX->SetActive(true);
  if (ExplosionFX) ExplosionFX->SetActive(true);
  ChunkBurst(GetEngine(), Chunks, ExplosionForce, ChunksRotation);
}

void Explosion::OnTriggerEntered(ls::Collider& other) {
  ls::SceneObject& caught = other.Object();
  if (caught.layer != kBlastLayer) return;
  NPC* npc = caught.FindInAncestors<NPC>();
  if (!npc || npc->dead) return;
  if (ImpactBloodFX.IsSet())
    GetEngine().Copy(ImpactBloodFX, caught.Position(), Object().Rotation());
  if (npc->anim) npc->anim->SetTrigger("die");
  // Only a target hit through the collider on its own object leaves the list in play; one
  // caught by a limb stays listed.
  if (NPC* own = caught.Find<NPC>(); own && LevelController()) {
    auto& ais = GM->AIs;
    auto it = std::find_if(ais.begin(), ais.end(), [own](const auto& r) { return r == own; });
    if (it != ais.end()) ais.erase(it);
  }
  npc->dead = true;
}

}  // namespace lockshot
