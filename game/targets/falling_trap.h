#pragma once
// The load that a rope trap holds up. Released by the trap's NPC, it falls, fells the target of
// the first "targets" collider it reaches and shatters there; a load that reaches none falls on
// whole.
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace lockshot {

class GameManager;

class FallingTrap : public ls::Component, public ls::ContactListener {
 public:
  ls::ComponentRef<ls::RigidBody> rb;
  ls::ComponentRef<GameManager> GM;
  std::vector<ls::ObjectRef> Chunks;
  float ExplosionForce = 200;
  float ChunksRotation = 20;
  ls::TemplateRef ImpactFX;
  ls::TemplateRef ImpactBloodFX;
  bool hasHit = false;

  static void Reflect(ls::TypeBuilder<FallingTrap>& t);

  void OnFirstFrame() override;
  // A load whose collider is a trigger hears of targets here; a solid one, from the collision.
  void OnTriggerEntered(ls::Collider& other) override { Land(other); }
  void OnCollisionEntered(ls::Collider& other) override { Land(other); }

 private:
  void Land(ls::Collider& other);
};

}  // namespace lockshot
