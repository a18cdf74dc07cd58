#pragma once
// Script drags for run tests of drag-mode levels: each turns the view's centre from where the
// last one left it onto a world point, and lifts there.
#include <cmath>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

namespace lockshot::test {

// The look-around of the player controller: degrees per pixel of finger movement, the touch
// axes' scale times the levels' sensitivity times their smoothing of 1, which passes each frame's
// drag on in that frame.
constexpr double kDegreesPerPixel = 0.05 * 1.5 * 1;

struct ViewDrag {
  glm::dvec3 camera{0};
  double yaw = 0, pitch = 0;

  // Adds the drag to `run` (anything with At(seconds, action)) from `at`, centred on a
  // 1280x720 screen; returns when the finger lifts, `liftAfter` seconds later.
  template <class Run>
  double Onto(Run& run, double at, const glm::dvec3& point, double liftAfter) {
    const glm::dvec3 d = point - camera;
    const double toYaw = glm::degrees(std::atan2(d.x, d.z));
    const double toPitch = glm::degrees(std::atan2(d.y, std::hypot(d.x, d.z)));
    const double dx = (toYaw - yaw) / kDegreesPerPixel, dy = (toPitch - pitch) / kDegreesPerPixel;
    yaw = toYaw;
    pitch = toPitch;
    const double x = 640 - dx / 2, y = 360 - dy / 2;
    run.At(at, {{"touch", "began"}, {"x", x}, {"y", y}});
    run.At(at + 0.02, {{"touch", "moved"}, {"x", x + dx}, {"y", y + dy}});
    run.At(at + liftAfter, {{"touch", "ended"}, {"x", x + dx}, {"y", y + dy}});
    return at + liftAfter;
  }
};

}  // namespace lockshot::test
