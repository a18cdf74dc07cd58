#pragma once
// The blast volume below an explosive barrel: inactive until the barrel goes off, then it plays
// the blast, throws the barrel's debris and kills every target that reaches into it on layer 11
// for as long as it stays active.
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace lockshot {

class GameManager;
class NPC;

// Layer of the colliders that blasts reach.
constexpr int kBlastLayer = 11;

class Explosion : public ls::Component, public ls::ContactListener {
 public:
  ls::ComponentRef<GameManager> GM;
  std::vector<ls::ObjectRef> Chunks;
  float ExplosionForce = 200;
  float ChunksRotation = 20;
  ls::ObjectRef ExplosionFX;
  ls::ObjectRef BarrelBreakFX;
  ls::TemplateRef ImpactBloodFX;

  static void Reflect(ls::TypeBuilder<Explosion>& t);

  void OnFirstFrame() override;
  void OnTriggerEntered(ls::Collider& other) override;

 private:
  // Contacts of the step that follows the activation come before the first frame.
  GameManager* LevelController();
  bool warned_ = false;
};

}  // namespace lockshot
