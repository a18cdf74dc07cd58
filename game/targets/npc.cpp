#include "game/targets/npc.h"

#include <cmath>

#include "game/player/player_dead_zone_aim.h"
#include "game/player/target_manager.h"
#include "game/targets/activate_ragdoll.h"
#include "game/targets/bottle_break.h"
#include "game/targets/explosion.h"
#include "game/targets/falling_trap.h"
#include "game/ui/x_property_tweens.h"

namespace lockshot {

void NPC::Reflect(ls::TypeBuilder<NPC>& t) {
  t.Field("isAnimatedDeath", &NPC::isAnimatedDeath);
  t.Field("isSimpleCol", &NPC::isSimpleCol);
  t.Field("lookAtTarget", &NPC::lookAtTarget);
  t.Field("isPerson", &NPC::isPerson);
  t.Field("isExplosive", &NPC::isExplosive);
  t.Field("isTrap", &NPC::isTrap);
  t.Field("isBottle", &NPC::isBottle);
  t.Field("isCivilian", &NPC::isCivilian);
  t.Field("Trap", &NPC::Trap);
  t.Field("enemyToFallOn", &NPC::enemyToFallOn);
  t.Field("anim", &NPC::anim);
  t.Field("player", &NPC::player);
  t.Field("target", &NPC::target);
  t.Field("ragDol", &NPC::ragDol);
  t.Field("HeadCol", &NPC::HeadCol);
  t.Field("BodyCol", &NPC::BodyCol);
  t.Field("ShootFX", &NPC::ShootFX);
  t.Field("flashPoint", &NPC::flashPoint);
  t.Field("ExplodeFX", &NPC::ExplodeFX);
  t.Field("explosiveMesh", &NPC::explosiveMesh);
  t.Field("explosiveTrigger", &NPC::explosiveTrigger);
  t.Field("exploded", &NPC::exploded);
  t.Field("mockText", &NPC::mockText);
  t.Field("dead", &NPC::dead);
  t.Field("shootin", &NPC::shootin);
  t.Field("hasComicCam", &NPC::hasComicCam);
  t.Field("ComicCamNumber", &NPC::ComicCamNumber);
  t.Field("fireSound", &NPC::fireSound);
}

namespace {
// A full look-at (a target above or below tilts towards it) that leaves the transform alone
// when it already looks there: a turned root would move every collider below it, and with a
// still player nothing needs to move at all.
void Face(ls::SceneObject& self, ls::Vec3 point) {
  ls::Vec3 forward = point - self.Position();
  if (glm::dot(forward, forward) < 1e-12f) return;
  ls::Quat q = ls::LookRotation(forward);
  if (std::abs(glm::dot(q, self.Rotation())) > 1 - 1e-7f) return;
  self.SetRotation(q);
}
}  // namespace

void NPC::OnCreated() {
  // A person's blast catcher (layer 11) sits inside its own lockable bones (layer 8), which
  // would make Bullet weigh that overlap on every step; blasts look for layer 11 alone, so the
  // two layers never need to meet. Set before this target's colliders enter the world.
  if (auto* physics = GetEngine().GetSystem<ls::PhysicsWorld>())
    physics->SetLayerCollision(kBlastLayer, TargetManager::kTapLockLayer, false);
}

void NPC::OnFirstFrame() {
  if (lookAtTarget && player) target = &player->Object();
  if (isSimpleCol) ragDol = Object().FindInDescendants<ActivateRagdoll>();
}

void NPC::OnFrame() {
  if (lookAtTarget && target) Face(Object(), target->Position());
  if (isPerson && shootin) Fire();
  if (isExplosive && dead && !exploded) GoOff();
  if (isTrap && dead && !exploded) Release();
  if (isBottle && dead && !exploded) {
    if (auto* bottle = Object().Find<BottleBreak>()) bottle->Crushing();
    exploded = true;
  }
  // Every frame, so a shot civilian keeps the player unsaved to the end of the level.
  if (isCivilian && dead && player) player->saved = false;
}

// The return fire asks only the living to fire; a request is honoured whatever `dead` says.
void NPC::Fire() {
  ls::Engine& engine = GetEngine();
  if (anim) anim->SetTrigger("shoot");
  if (ShootFX.IsSet() && flashPoint)
    engine.Copy(ShootFX, flashPoint->Position(), Object().Rotation());
  shootin = false;
  if (!player) return;
  if (player->aHandler)
    player->aHandler->PlayAudio(fireSound.IsSet() ? fireSound : player->shootSound);
  player->saved = false;
}

void NPC::GoOff() {
  // Looked up before the body is hidden: the pulse may sit on the body itself.
  auto* pulse = Object().FindInDescendants<XTweenScaleTransform>();
  if (explosiveMesh) explosiveMesh->SetActive(false);
  if (explosiveTrigger) explosiveTrigger->SetActive(true);
  if (BodyCol) BodyCol->SetEnabled(false);
  exploded = true;
  if (player) player->saved = true;
  // A barrel that pulsed to draw the eye stops where the pulse left it.
  if (pulse) pulse->SetEnabled(false);
}

void NPC::Release() {
  ls::Engine& engine = GetEngine();
  if (ExplodeFX.IsSet()) {
    // The effect keeps the rotation it was made with.
    if (ls::SceneObject* fx = engine.Copy(ExplodeFX)) fx->SetPosition(Object().Position());
  }
  if (explosiveMesh) explosiveMesh->SetActive(false);
  if (FallingTrap* load = Trap ? Trap->Find<FallingTrap>() : nullptr) {
    ls::RigidBody* body = load->rb ? load->rb.Get() : Trap->Find<ls::RigidBody>();
    if (body) body->SetKinematic(false);
  }
  exploded = true;
  if (player) player->saved = true;
  // The trap's pulse sits on the trap or on the group that holds it.
  if (auto* pulse = Object().FindInAncestors<XTweenScaleTransform>()) pulse->SetEnabled(false);
}

void ExplosiveAI::OnFrame() {
  if (lookAtTarget && target) Face(Object(), target->Position());
}

void ExplosiveAI::Reflect(ls::TypeBuilder<ExplosiveAI>& t) {
  t.Field("explosiveBarrel", &ExplosiveAI::explosiveBarrel);
  t.Field("AIsToShoot", &ExplosiveAI::AIsToShoot);
  t.Field("lookAtTarget", &ExplosiveAI::lookAtTarget);
  t.Field("target", &ExplosiveAI::target);
}

}  // namespace lockshot
