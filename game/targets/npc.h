#pragma once
// A target of a level: an enemy person, a civilian, an explosive barrel, the release of a falling
// trap or a bottle. Mostly a record that the level controller, the lock manager, the shots and
// the return fire read and write; the kind flags are independent switches set by the template.
#include <cstdint>

#include "platform/animation/animation_state_machine.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace lockshot {

class PlayerDeadZoneAim;
class ActivateRagdoll;

class NPC : public ls::Component {
 public:
  bool isAnimatedDeath = false;
  bool isSimpleCol = false;
  bool lookAtTarget = true;
  bool isPerson = false;
  bool isExplosive = false;
  bool isTrap = false;
  bool isBottle = false;
  bool isCivilian = false;
  ls::ObjectRef Trap;
  ls::ComponentRef<NPC> enemyToFallOn;
  ls::ComponentRef<ls::AnimationStateMachine> anim;
  ls::ComponentRef<PlayerDeadZoneAim> player;
  ls::ObjectRef target;
  ls::ComponentRef<ActivateRagdoll> ragDol;
  ls::ComponentRef<ls::CapsuleCollider> HeadCol;
  ls::ComponentRef<ls::CapsuleCollider> BodyCol;
  ls::TemplateRef ShootFX;
  ls::ObjectRef flashPoint;
  ls::TemplateRef ExplodeFX;
  ls::ObjectRef explosiveMesh;
  ls::ObjectRef explosiveTrigger;
  bool exploded = false;
  ls::ObjectRef mockText;
  bool dead = false;
  bool shootin = false;
  bool hasComicCam = false;
  int32_t ComicCamNumber = 0;
  // The gun this enemy is heard firing; none sounds the player's `shootSound`.
  ls::AssetRef<ls::AudioKind> fireSound;

  static void Reflect(ls::TypeBuilder<NPC>& t);

  void OnCreated() override;
  void OnFirstFrame() override;
  // Each step tests its own flags: an NPC can face the player, fire and go off in one frame.
  void OnFrame() override;
  // After the camera's tweens have moved it this frame, so the taunt is placed for the view drawn.
  void OnAfterFrame() override;

  // The least gap between a shown taunt and the edges of the main camera's view, as a part of
  // the view's shorter side.
  static constexpr float kTauntMargin = 0.02f;
  // The least gap between two shown taunts on screen, as a part of the view's shorter side.
  static constexpr float kTauntGap = 0.01f;

 private:
  void Fire();
  void GoOff();
  void Release();
  // Moves a shown taunt from its place above the head as little as it takes, across the view, to
  // lie whole inside the view: a narrow portrait view would otherwise cut an enemy's taunt at
  // the edge. Then up or down the view, clear of the taunts placed before it this frame.
  void KeepTauntInView();

  // Turns towards the target unless neither has moved since the last turn was worked out: it
  // would come out the same, and a crowd of idle enemies facing a still player need not read
  // their poses every frame.
  void FaceTarget(ls::SceneObject& target);

  const ls::SceneObject* facedTarget_ = nullptr;
  uint64_t facedSelfVersion_ = 0;
  uint64_t facedTargetVersion_ = 0;
  ls::Vec3 tauntHome_{0};  // the taunt's local position as the template gives it
  bool tauntHomeKept_ = false;
  // Where the taunt was last placed on screen, and in which frame; a taunt placed in view later
  // in the same frame keeps clear of it.
  int64_t tauntPlacedFrame_ = -1;
  ls::Vec2 tauntLow_{0}, tauntHigh_{0};
};

// Groups an explosive barrel with the enemies it should take with it. Only the barrel has to be
// locked; its guards fire back like any other enemy.
class ExplosiveAI : public ls::Component {
 public:
  ls::ComponentRef<NPC> explosiveBarrel;
  std::vector<ls::ComponentRef<NPC>> AIsToShoot;
  bool lookAtTarget = true;
  ls::ObjectRef target;

  static void Reflect(ls::TypeBuilder<ExplosiveAI>& t);
  void OnFrame() override;
};

// Set once any collider of the NPC has been locked; shared by all of its hit zones, so one NPC
// is locked at most once.
class AimedCheck : public ls::Component {
 public:
  bool aimed = false;

  static void Reflect(ls::TypeBuilder<AimedCheck>& t) { t.Field("aimed", &AimedCheck::aimed); }
};

// Hit-zone markers: which part of a target a lockable collider stands for. The shots look for
// them on the locked collider's own object only.
class HeadShot : public ls::Component {
 public:
  static void Reflect(ls::TypeBuilder<HeadShot>&) {}
};
class BodyShot : public ls::Component {
 public:
  static void Reflect(ls::TypeBuilder<BodyShot>&) {}
};
class LimbShot : public ls::Component {
 public:
  static void Reflect(ls::TypeBuilder<LimbShot>&) {}
};
class PistolShot : public ls::Component {
 public:
  static void Reflect(ls::TypeBuilder<PistolShot>&) {}
};
class PropShot : public ls::Component {
 public:
  static void Reflect(ls::TypeBuilder<PropShot>&) {}
};

}  // namespace lockshot
