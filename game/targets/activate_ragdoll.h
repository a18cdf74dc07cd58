#pragma once
// The ragdoll of a person target: kinematic bones under the animation while it lives, handed to
// physics when a killer switches it on. Also the death tumble of dead enemies on "Finish" ground
// and a stand-alone R-key ragdoll switch.
#include <cstdint>
#include <vector>

#include "platform/animation/animation_state_machine.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace lockshot {

class NPC;

class ActivateRagdoll : public ls::Component {
 public:
  ls::ComponentRef<ls::AnimationStateMachine> anim;
  std::vector<ls::ComponentRef<ls::RigidBody>> rigidbodies;
  std::vector<ls::ComponentRef<ls::Collider>> colliders;
  int32_t ragdollThrowforce = 0;
  int32_t ragdollThrowforceMin = 50;
  int32_t ragdollThrowforceMax = 100;

  static void Reflect(ls::TypeBuilder<ActivateRagdoll>& t);

  void EnableRagdoll();
  void DisableRagdoll();
  void SetRigidBodiesKinematic(bool kinematic);
  void SetCollidersEnabled(bool enabled);

  void OnCreated() override;
  void OnFirstFrame() override;
};

class EnemyDeathTumble : public ls::Component {
 public:
  ls::ComponentRef<NPC> enemyScript;
  ls::ComponentRef<ActivateRagdoll> ragdollScript;
  bool grounded = false;

  static void Reflect(ls::TypeBuilder<EnemyDeathTumble>& t);
  void OnFirstFrame() override;
  void OnFrame() override;
};

class HipGroundCheck : public ls::Component, public ls::ContactListener {
 public:
  ls::ComponentRef<EnemyDeathTumble> enemyTumbleScript;

  static void Reflect(ls::TypeBuilder<HipGroundCheck>& t);
  void OnFirstFrame() override;
  void OnCollisionEntered(ls::Collider& other) override;
};

// Our platform has no navigation-mesh agent or locomotion component, so the switch hands the
// body between physics and its animation state machine only.
class RagdollToggle : public ls::Component {
 public:
  std::vector<ls::ObjectRef> rs;
  bool ragDollActivated = false;

  static void Reflect(ls::TypeBuilder<RagdollToggle>& t);
  void OnFirstFrame() override;
  void OnFrame() override;

 private:
  void SwitchOff();
  void SwitchOn();
};

}  // namespace lockshot
