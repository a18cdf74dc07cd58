/*
 * Moves bodies between animation and physics by switching the kinematic flag of their rigid bodies
 * and the animation state machine together. ActivateRagdoll lists its bones on creation, so the
 * list is ready when the first frame or a killer flips them. EnemyDeathTumble reads that same list
 * every frame once its NPC is dead, but pushes only after HipGroundCheck has set its grounded
 * flag. RagdollToggle keeps a separate list and does not use the other three.
 */
#include "game/targets/activate_ragdoll.h"

#include "game/targets/npc.h"

namespace lockshot {

void ActivateRagdoll::Reflect(ls::TypeBuilder<ActivateRagdoll>& t) {
  t.Field("anim", &ActivateRagdoll::anim);
  t.Field("rigidbodies", &ActivateRagdoll::rigidbodies);
  t.Field("colliders", &ActivateRagdoll::colliders);
  t.Field("ragdollThrowforce", &ActivateRagdoll::ragdollThrowforce);
  t.Field("ragdollThrowforceMin", &ActivateRagdoll::ragdollThrowforceMin);
  t.Field("ragdollThrowforceMax", &ActivateRagdoll::ragdollThrowforceMax);
  t.Method("EnableRagdoll", &ActivateRagdoll::EnableRagdoll);
  t.Method("DisableRagdoll", &ActivateRagdoll::DisableRagdoll);
}

void ActivateRagdoll::OnCreated() {
  // Fixed here for good: a bone that is inactive now never becomes part of the ragdoll.
  rigidbodies.clear();
  colliders.clear();
  for (ls::RigidBody* rb : Object().FindAllInDescendants<ls::RigidBody>())
    rigidbodies.push_back(rb);
  for (ls::Collider* c : Object().FindAllInDescendants<ls::Collider>()) colliders.push_back(c);
}

void ActivateRagdoll::OnFirstFrame() {
  // Drawn once and kept, so the strength is already settled when BulletMove scales its unit throw
  // direction by it.
  ragdollThrowforce = GetEngine().random.Range(ragdollThrowforceMin, ragdollThrowforceMax);
  DisableRagdoll();
}

// The state machine has to be off while the bones are dynamic, or animation and physics would both
// drive the same bones.
void ActivateRagdoll::EnableRagdoll() {
  if (anim) anim->SetEnabled(false);
  SetRigidBodiesKinematic(false);
}

void ActivateRagdoll::DisableRagdoll() {
  if (anim) anim->SetEnabled(true);
  SetRigidBodiesKinematic(true);
}

void ActivateRagdoll::SetRigidBodiesKinematic(bool kinematic) {
  // An empty reference is skipped, so one lost bone does not keep the rest from switching.
  for (auto& rb : rigidbodies)
    if (rb) rb->SetKinematic(kinematic);
}

void ActivateRagdoll::SetCollidersEnabled(bool enabled) {
  for (auto& c : colliders)
    if (c) c->SetEnabled(enabled);
}

// ---- death tumble ----------------------------------------------------------------------------

void EnemyDeathTumble::Reflect(ls::TypeBuilder<EnemyDeathTumble>& t) {
  t.Field("enemyScript", &EnemyDeathTumble::enemyScript);
  t.Field("ragdollScript", &EnemyDeathTumble::ragdollScript);
  t.Field("grounded", &EnemyDeathTumble::grounded);
}

void EnemyDeathTumble::OnFirstFrame() {
  enemyScript = Object().Find<NPC>();
  ragdollScript = Object().FindInDescendants<ActivateRagdoll>();
}

void EnemyDeathTumble::OnFrame() {
  if (!enemyScript || !enemyScript->dead) return;
  // A dead body must stop riding whatever carried it (a moving platform).
  if (Object().Parent()) Object().SetParent(nullptr, true);
  // The push below reads index 1, so a ragdoll with fewer than two bones gets none.
  if (!grounded || !ragdollScript || ragdollScript->rigidbodies.size() < 2) return;
  // Bones stand in the order the search in OnCreated returned them, so a rigid body added ahead of
  // this one in the hierarchy moves the push to another bone. The push is repeated every frame
  // while the conditions above hold.
  if (ls::RigidBody* hip = ragdollScript->rigidbodies[1].Get())
    hip->AddForce(ls::Vec3(-9, 0, 0), ls::ForceMode::Acceleration);
}

void HipGroundCheck::Reflect(ls::TypeBuilder<HipGroundCheck>& t) {
  t.Field("enemyTumbleScript", &HipGroundCheck::enemyTumbleScript);
}

void HipGroundCheck::OnFirstFrame() {
  enemyTumbleScript = Object().FindInAncestors<EnemyDeathTumble>();
}

void HipGroundCheck::OnCollisionEntered(ls::Collider& other) {
  // Nothing here clears the flag, so a single touch is enough even if the hip bounces off again.
  // It may also be set while the enemy still lives, because EnemyDeathTumble tests for death
  // first.
  if (other.Object().tag == "Finish" && enemyTumbleScript) enemyTumbleScript->grounded = true;
}

// ---- R-key switch ----------------------------------------------------------------------------

void RagdollToggle::Reflect(ls::TypeBuilder<RagdollToggle>& t) {
  t.Field("rs", &RagdollToggle::rs);
  t.Field("ragDollActivated", &RagdollToggle::ragDollActivated);
}

namespace {
// Lists a parent before its children. An inactive object ends its branch, so nothing below it is
// listed either.
void Collect(ls::SceneObject& o, std::vector<ls::ObjectRef>& out) {
  if (!o.ActiveInHierarchy()) return;
  out.push_back(&o);
  for (ls::SceneObject* child : o.Children()) Collect(*child, out);
}
}  // namespace

void RagdollToggle::OnFirstFrame() {
  rs.clear();
  Collect(Object(), rs);
  // Brings the bodies in line with ragDollActivated at its default of false, so that the first
  // press of R switches the ragdoll on.
  SwitchOff();
}

void RagdollToggle::OnFrame() {
  if (!GetEngine().input.KeyDown(ls::Key::R)) return;
  if (!ragDollActivated)
    SwitchOn();
  else
    SwitchOff();
  ragDollActivated = !ragDollActivated;
}

void RagdollToggle::SwitchOff() {
  for (auto& o : rs) {
    ls::RigidBody* rb = o ? o->Find<ls::RigidBody>() : nullptr;
    if (!rb) continue;
    rb->SetKinematic(true);
    rb->SetDetectCollisions(false);
  }
  if (auto* anim = Object().Find<ls::AnimationStateMachine>()) anim->SetEnabled(true);
}

void RagdollToggle::SwitchOn() {
  ls::Engine& engine = GetEngine();
  for (auto& o : rs) {
    ls::RigidBody* rb = o ? o->Find<ls::RigidBody>() : nullptr;
    if (!rb) continue;
    rb->SetKinematic(false);
    rb->SetDetectCollisions(true);
    rb->drag = 1;
    // Every body draws its own strength and direction. Up plus a point of the unit sphere never
    // points below the horizontal: a draw of 2000 with the point (0, -0.5, 0) gives a push of (0,
    // 1000, 0).
    float n = static_cast<float>(engine.random.Range(2000, 6000));
    ls::Vec3 push = (ls::Vec3(0, 1, 0) + engine.random.InsideUnitSphere()) * n;
    // Applied at this object's position instead of the body's own centre, so bodies away from that
    // point can pick up spin as well.
    rb->AddForceAtPosition(push, Object().Position(), ls::ForceMode::Force);
  }
  if (auto* anim = Object().Find<ls::AnimationStateMachine>()) anim->SetEnabled(false);
}

}  // namespace lockshot
