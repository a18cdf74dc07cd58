#pragma once
// A keyframed curve with tangents: the shape a tween's normalised time is pushed through. Between
// two keys it is a cubic Hermite segment (the out-tangent of the left key and the in-tangent of the
// right key, in value per unit of time); outside its keys it holds the nearest key's value, so the
// slight overshoot of a run's last step lands on the end value.
#include <vector>

#include "platform/core/reflection.h"

namespace lockshot {

struct EasingKey {
  float time = 0;
  float value = 0;
  float inTangent = 0;
  float outTangent = 0;

  static void Reflect(ls::TypeBuilder<EasingKey>& t) {
    t.Field("time", &EasingKey::time);
    t.Field("value", &EasingKey::value);
    t.Field("inTangent", &EasingKey::inTangent);
    t.Field("outTangent", &EasingKey::outTangent);
  }
};

struct EasingCurve {
  // Keys in ascending time, as the scene lists them (they are not sorted on load).
  std::vector<EasingKey> keys{{0, 0, 0, 1}, {1, 1, 1, 0}};

  static void Reflect(ls::TypeBuilder<EasingCurve>& t) { t.Field("keys", &EasingCurve::keys); }

  // 0 for a curve without keys.
  float Evaluate(float time) const;
};

}  // namespace lockshot
