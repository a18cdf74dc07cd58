/*
 * Flies a bullet at its target and turns its contacts with "targets" colliders into deaths.
 * OnFrame moves it until hit is set, and OnTriggerEntered sets hit only for a person, so the
 * flight goes on past other targets. Each contact that finds an NPC also copies the effects, hides
 * the mesh and starts the wait that ends the camera.
 */
#include "game/targets/bullet_move.h"

#include <cmath>

#include "game/player/player_dead_zone_aim.h"
#include "game/targets/activate_ragdoll.h"
#include "game/targets/npc.h"
#include "platform/core/camera.h"
#include "platform/haptics/haptics_system.h"

namespace lockshot {

ls::Vec3 ThrowDirection(ls::Vec3 v) {
  float length = glm::length(v);
  return length > 1e-5f ? v / length : ls::Vec3(0);
}

void BulletMove::Reflect(ls::TypeBuilder<BulletMove>& t) {
  t.Field("bulletCamSpeed", &BulletMove::bulletCamSpeed);
  t.Field("shotMesh", &BulletMove::shotMesh);
  t.Field("shotCam", &BulletMove::shotCam);
  t.Field("lastBulletTarget", &BulletMove::lastBulletTarget);
  t.Field("lastBulletTargetOffset", &BulletMove::lastBulletTargetOffset);
  t.Field("ImpactFX", &BulletMove::ImpactFX);
  t.Field("ImpactBloodFX", &BulletMove::ImpactBloodFX);
  t.Field("player", &BulletMove::player);
  t.Field("hit", &BulletMove::hit);
}

void BulletMove::OnFirstFrame() {
  player = GetEngine().FindFirstActive<PlayerDeadZoneAim>();
}

void BulletMove::OnFrame() {
  if (hit || !lastBulletTarget) return;
  ls::Engine& engine = GetEngine();
  ls::SceneObject& bullet = Object();
  // Worked out anew each frame, so the bullet keeps after a target that moves.
  const ls::Vec3 aim = lastBulletTarget->Position() + lastBulletTargetOffset;
  bullet.LookAt(aim);
  // The frame time is already scaled: times the scale once more, the bullet crawls in the
  // sequence's slow motion and shows the kill.
  const float step = bulletCamSpeed * engine.time.timeScale * engine.time.deltaTime;
  const ls::Vec3 from = bullet.Position();
  const ls::Vec3 toAim = aim - from;
  const float remaining = glm::length(toAim);
  // Stops on the aim instead of overshooting: with a step of 0.5, a bullet 0.3 away lands on it
  // and one 2 away moves 0.5. The test for zero also keeps the division below from dividing by
  // zero when the step is negative.
  if (remaining == 0 || (step >= 0 && remaining <= step))
    bullet.SetPosition(aim);
  else
    bullet.SetPosition(from + toAim / remaining * step);
}

void BulletMove::OnTriggerEntered(ls::Collider& other) {
  ls::SceneObject& struck = other.Object();
  if (struck.tag != "targets") return;
  NPC* npc = struck.FindInAncestors<NPC>();
  if (!npc) return;  // a "targets" collider of no target: nothing to kill
  ls::Engine& engine = GetEngine();

  if (npc->isPerson) {
    // The push runs from the main camera to the struck collider, plus the lift. From a camera at
    // the origin to a collider at (0, 0, 40) it is (0, 30, 40), which ThrowDirection turns into
    // (0, 0.6, 0.8). The nearer the victim, the steeper the throw.
    ls::Vec3 push = struck.Position() + ls::Vec3(0, kPushLift, 0);
    if (ls::Camera* camera = ls::Camera::Main(engine)) push -= camera->Object().Position();
    if (auto* capsule = Object().Find<ls::CapsuleCollider>()) capsule->SetEnabled(false);
    hit = true;
    if (npc->isAnimatedDeath) {
      if (npc->anim) npc->anim->SetTrigger("die");
    } else if (ActivateRagdoll* ragdoll = struck.FindInAncestors<ActivateRagdoll>()) {
      // The bones must leave the kinematic state before the impulse, since a kinematic body does
      // not respond to forces.
      ragdoll->EnableRagdoll();
      if (auto* body = struck.Find<ls::RigidBody>())
        body->AddForce(ThrowDirection(push) * static_cast<float>(ragdoll->ragdollThrowforce),
                       ls::ForceMode::Impulse);
    }
  }

  if (auto* haptics = engine.GetSystem<ls::HapticsSystem>()) haptics->haptics.Heavy();
  npc->dead = true;
  for (const ls::TemplateRef* effect : {&ImpactFX, &ImpactBloodFX})
    if (effect->IsSet()) engine.Copy(*effect, Object().Position(), Object().Rotation());
  if (shotMesh) shotMesh->SetActive(false);
  // A bullet that passes one target and then enters another starts a second wait; whichever ends
  // first switches the camera off.
  StartRoutine(DisableCam(), "DisableCam");
}

// At a time scale of 0.2 the wait is 1 scaled second, which takes 5 real ones.
ls::Routine BulletMove::DisableCam() {
  // Worked out when the wait begins, so that it lasts about five real seconds at that scale.
  co_await ls::WaitSeconds(GetEngine().time.timeScale * kCameraSeconds);
  if (shotCam) shotCam->SetActive(false);
}

}  // namespace lockshot
