/*
 * Adds mouse movement to two stored angles, limits them, and rebuilds the local rotation from the
 * one saved on the first frame. Because the result never builds on the current rotation, a local
 * rotation set elsewhere is overwritten on the next active frame.
 */
#include "game/player/mouse_look.h"

#include <algorithm>

#include "game/player/player_dead_zone_aim.h"

namespace lockshot {

void MouseLook::Reflect(ls::TypeBuilder<MouseLook>& t) {
  t.Enum("axes", &MouseLook::axes, {"MouseXAndY", "MouseX", "MouseY"});
  t.Field("sensitivityX", &MouseLook::sensitivityX);
  t.Field("sensitivityY", &MouseLook::sensitivityY);
  t.Field("minimumX", &MouseLook::minimumX);
  t.Field("maximumX", &MouseLook::maximumX);
  t.Field("minimumY", &MouseLook::minimumY);
  t.Field("maximumY", &MouseLook::maximumY);
  t.Field("rotationX", &MouseLook::rotationX);
  t.Field("rotationY", &MouseLook::rotationY);
  t.Field("originalRotation", &MouseLook::originalRotation);
  t.Field("rb", &MouseLook::rb);
  t.Field("player", &MouseLook::player);
}

// Wraps by one turn at most, then limits: with the default yaw range 365 becomes 5, so turning
// never stops, while 800 becomes 440 and ends at 360. `min` must not exceed `max`.
float MouseLook::ClampAngle(float angle, float min, float max) {
  if (angle < -360) angle += 360;
  if (angle > 360) angle -= 360;
  return std::clamp(angle, min, max);
}

void MouseLook::OnFirstFrame() {
  rb = Object().Find<ls::RigidBody>();
  if (rb) rb->freezeRotation = true;
  originalRotation = Object().LocalRotation();
}

void MouseLook::OnFrame() {
  // The angles survive the rest, so the look resumes where it stopped; without a player it never
  // rests.
  if (player && player->deadeye) return;
  const ls::Input& input = GetEngine().input;
  const ls::Vec3 up(0, 1, 0), right(1, 0, 0);
  auto turn = [](float degrees, ls::Vec3 axis) {
    return glm::angleAxis(glm::radians(degrees), axis);
  };
  switch (axes) {
    case RotationAxes::MouseXAndY:
      rotationX =
          ClampAngle(rotationX + input.MouseAxis("Mouse X") * sensitivityX, minimumX, maximumX);
      rotationY =
          ClampAngle(rotationY + input.MouseAxis("Mouse Y") * sensitivityY, minimumY, maximumY);
      // Yaw comes before pitch, so pitch turns about the already yawed right axis; swapping them
      // would tilt the view.
      Object().SetLocalRotation(originalRotation * turn(rotationX, up) * turn(rotationY, -right));
      break;
    case RotationAxes::MouseX:
      rotationX =
          ClampAngle(rotationX + input.MouseAxis("Mouse X") * sensitivityX, minimumX, maximumX);
      Object().SetLocalRotation(originalRotation * turn(rotationX, up));
      break;
    default:
      rotationY =
          ClampAngle(rotationY + input.MouseAxis("Mouse Y") * sensitivityY, minimumY, maximumY);
      Object().SetLocalRotation(originalRotation * turn(-rotationY, right));
      break;
  }
}

}  // namespace lockshot
