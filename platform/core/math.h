#pragma once
// Vector types and the world's conventions: x right, y up, z forward; Euler angles in degrees,
// applied z first, then x, then y. A positive turn about y takes +z towards +x, a positive turn
// about x takes +z towards -y.
#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace ls {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Color&) const = default;
};

struct Color32 {
  uint8_t r = 255, g = 255, b = 255, a = 255;
  bool operator==(const Color32&) const = default;
};

Quat EulerToQuat(Vec3 degrees);
// Angles in [0, 360).
Vec3 QuatToEuler(Quat q);
Color Lerp(Color a, Color b, float t);
// The rotation whose forward (+z) is `forward` and whose up leans towards `up`; identity when
// `forward` is zero. Looking straight along `up` picks some right-hand direction.
Quat LookRotation(Vec3 forward, Vec3 up = Vec3(0, 1, 0));

struct Ray {
  Vec3 origin{0};
  Vec3 direction{0, 0, 1};
};

}  // namespace ls
