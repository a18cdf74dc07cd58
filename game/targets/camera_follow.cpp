/*
 * Trails one object of a list, easing yaw and height while the level distance stays fixed. Pick
 * turns targetId into target at the first frame and on each press of Space, and OnAfterFrame works
 * from target alone.
 */
#include "game/targets/camera_follow.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace lockshot {

void CameraFollow::Reflect(ls::TypeBuilder<CameraFollow>& t) {
  t.Field("target", &CameraFollow::target);
  t.Field("targets", &CameraFollow::targets);
  t.Field("distance", &CameraFollow::distance);
  t.Field("height", &CameraFollow::height);
  t.Field("heightDamping", &CameraFollow::heightDamping);
  t.Field("rotationDamping", &CameraFollow::rotationDamping);
  t.Field("targetId", &CameraFollow::targetId);
}

void CameraFollow::Pick() {
  if (targetId < 0 || static_cast<size_t>(targetId) >= targets.size()) {
    ls::Log::Error("CameraFollow on " + GetEngine().PathOf(&Object()) + ": targetId " +
                   std::to_string(targetId) + " is not an index of its " +
                   std::to_string(targets.size()) + " targets");
    // Without a target OnAfterFrame returns early, so the camera rests instead of trailing the
    // previous object.
    target = nullptr;
    return;
  }
  target = targets[static_cast<size_t>(targetId)];
}

void CameraFollow::OnFirstFrame() {
  Pick();
}

void CameraFollow::OnFrame() {
  if (!GetEngine().input.KeyDown(ls::Key::Space) || targets.empty()) return;
  ++targetId;
  if (targetId >= static_cast<int32_t>(targets.size()) || targetId < 0) targetId = 0;
  Pick();
}

void CameraFollow::OnAfterFrame() {
  ls::SceneObject* followed = target.Get();
  if (!followed) return;
  const float dt = GetEngine().time.deltaTime;
  const ls::Vec3 aim = followed->Position();
  const float wantedYaw = followed->Euler().y;
  const float wantedHeight = aim.y + height;
  const float yaw0 = Object().Euler().y;
  const float height0 = Object().Position().y;

  // The shorter way round: from 350 to 10 degrees is +20, not -340.
  float d = std::fmod(wantedYaw - yaw0, 360.0f);
  // The remainder keeps its sign, so from 10 to 350 degrees d starts at 340 and ends at -20.
  if (d < 0) d += 360;
  if (d > 180) d -= 360;
  // The share is capped at 1, so a long frame ends on the wanted yaw instead of swinging past it.
  // With a damping of 3 and a frame of 0.02 seconds it is 0.06, and a gap of 20 degrees closes by
  // 1.2.
  const float yaw = yaw0 + d * std::clamp(rotationDamping * dt, 0.0f, 1.0f);
  const float y = height0 + (wantedHeight - height0) * std::clamp(heightDamping * dt, 0.0f, 1.0f);

  // This offset is level and would leave the camera at the target's own height, so y is replaced
  // by the eased height afterwards.
  ls::Vec3 position = aim - (ls::EulerToQuat({0, yaw, 0}) * ls::Vec3(0, 0, 1)) * distance;
  position.y = y;
  Object().SetPosition(position);
  Object().LookAt(aim);
}

}  // namespace lockshot
