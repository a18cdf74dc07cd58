/*
 * Turns Euler degrees into quaternions and back, builds a facing rotation and blends colours.
 * EulerToQuat and QuatToEuler rely on the same y * x * z order, so a change of order in one needs
 * the matching change in the other.
 */
#include "platform/core/math.h"

#include <cmath>

namespace ls {

Quat EulerToQuat(Vec3 degrees) {
  Vec3 r = glm::radians(degrees);
  Quat qx = glm::angleAxis(r.x, Vec3(1, 0, 0));
  Quat qy = glm::angleAxis(r.y, Vec3(0, 1, 0));
  Quat qz = glm::angleAxis(r.z, Vec3(0, 0, 1));
  return qy * qx * qz;
}

namespace {
// fmod keeps the sign, so -90 stays -90 and becomes 270 once 360 is added.
float Wrap360(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  if (d < 0) d += 360.0f;
  // Values a hair below 360 or above 0 are rounding noise of the conversion.
  if (d > 359.9995f || d < 0.0005f) d = 0.0f;
  return d;
}
}  // namespace

Vec3 QuatToEuler(Quat q) {
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  // glm is column-major: m[col][row]. With R = Ry Rx Rz, R(1,2) = -sin x.
  float m12 = m[2][1];
  float x, y, z;
  if (std::abs(m12) < 0.99999f) {
    x = std::asin(-m12);
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Within about 0.26 degrees of straight up or down, y and z turn about the same axis, so z is
    // set to 0 and y carries both.
    x = m12 < 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

Quat LookRotation(Vec3 forward, Vec3 up) {
  if (glm::dot(forward, forward) < 1e-12f) return Quat(1, 0, 0, 0);
  Vec3 f = glm::normalize(forward);
  Vec3 r = glm::cross(up, f);
  // `up` is parallel to `forward` or zero: try z as up, then plain x when `forward` lies along z
  // too.
  if (glm::dot(r, r) < 1e-12f) {
    r = glm::cross(Vec3(0, 0, 1), f);
    if (glm::dot(r, r) < 1e-12f) r = Vec3(1, 0, 0);
  }
  r = glm::normalize(r);
  Vec3 u = glm::cross(f, r);
  return glm::quat_cast(glm::mat3(r, u, f));
}

Color Lerp(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

}  // namespace ls
