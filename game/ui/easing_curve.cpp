#include "game/ui/easing_curve.h"

#include <cmath>

namespace lockshot {

float EasingCurve::Evaluate(float time) const {
  if (keys.empty()) return 0;
  if (std::isnan(time)) return keys.front().value;
  if (time <= keys.front().time) return keys.front().value;
  if (time >= keys.back().time) return keys.back().value;
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    const EasingKey& a = keys[i];
    const EasingKey& b = keys[i + 1];
    if (time > b.time) continue;
    float span = b.time - a.time;
    // Keys out of order or on the same time: no segment to interpolate, take the later key.
    if (!(span > 0)) return b.value;
    // An infinite tangent is a step: the segment holds its left value.
    if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;
    float s = (time - a.time) / span;
    float s2 = s * s, s3 = s2 * s;
    float h00 = 2 * s3 - 3 * s2 + 1;
    float h10 = s3 - 2 * s2 + s;
    float h01 = -2 * s3 + 3 * s2;
    float h11 = s3 - s2;
    return h00 * a.value + h10 * span * a.outTangent + h01 * b.value + h11 * span * b.inTangent;
  }
  return keys.back().value;
}

}  // namespace lockshot
