#include "game/targets/npc.h"

#include "game/player/player_dead_zone_aim.h"
#include "game/targets/activate_ragdoll.h"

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
}

void ExplosiveAI::Reflect(ls::TypeBuilder<ExplosiveAI>& t) {
  t.Field("explosiveBarrel", &ExplosiveAI::explosiveBarrel);
  t.Field("AIsToShoot", &ExplosiveAI::AIsToShoot);
  t.Field("lookAtTarget", &ExplosiveAI::lookAtTarget);
  t.Field("target", &ExplosiveAI::target);
}

}  // namespace lockshot
