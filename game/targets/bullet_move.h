#pragma once
// The kill cam's bullet: a copy of the player's bullet-camera template that turns to its target
// and flies there at a speed that follows the slow motion, kills a person it enters, marks any
// target it passes dead, and switches its camera off a few real seconds after the first contact.
#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace lockshot {

class PlayerDeadZoneAim;

// The unit direction of a throw, or no throw at all when `v` is too short to have a direction.
ls::Vec3 ThrowDirection(ls::Vec3 v);

class BulletMove : public ls::Component, public ls::ContactListener {
 public:
  float bulletCamSpeed = 0;
  ls::ObjectRef shotMesh;
  ls::ObjectRef shotCam;
  ls::ObjectRef lastBulletTarget;
  ls::Vec3 lastBulletTargetOffset{0};
  ls::TemplateRef ImpactFX;
  ls::TemplateRef ImpactBloodFX;
  ls::ComponentRef<PlayerDeadZoneAim> player;
  bool hit = false;

  // Upwards share of the push on a person the bullet kills.
  static constexpr float kPushLift = 30;
  // Real seconds the camera stays on after the first contact, at the time scale of that moment.
  static constexpr float kCameraSeconds = 5;

  static void Reflect(ls::TypeBuilder<BulletMove>& t);

  void OnFirstFrame() override;
  void OnFrame() override;
  void OnTriggerEntered(ls::Collider& other) override;
  ls::Routine DisableCam();
};

}  // namespace lockshot
