#pragma once
// A free look for any transform, driven by the engine's own mouse axes; a scene may carry it on
// an object of its own. It rests while the player's shot sequence plays.
#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace lockshot {

class PlayerDeadZoneAim;

enum class RotationAxes { MouseXAndY = 0, MouseX = 1, MouseY = 2 };

class MouseLook : public ls::Component {
 public:
  RotationAxes axes = RotationAxes::MouseXAndY;
  float sensitivityX = 15;
  float sensitivityY = 15;
  float minimumX = -360;
  float maximumX = 360;
  float minimumY = -60;
  float maximumY = 60;
  float rotationX = 0;
  float rotationY = 0;
  ls::Quat originalRotation{1, 0, 0, 0};
  ls::ComponentRef<ls::RigidBody> rb;
  ls::ComponentRef<PlayerDeadZoneAim> player;

  static void Reflect(ls::TypeBuilder<MouseLook>& t);
  static float ClampAngle(float angle, float min, float max);

  void OnFirstFrame() override;
  void OnFrame() override;
};

}  // namespace lockshot
