#include "game/ui/x_gradient.h"

#include <algorithm>

#include "game/ui/x_property_tweens.h"

namespace lockshot {

void XGradient::Reflect(ls::TypeBuilder<XGradient>& t) {
  t.Field("topColor", &XGradient::topColor);
  t.Field("bottomColor", &XGradient::bottomColor);
}

namespace {
uint8_t Mix(uint8_t bottom, uint8_t top, float t) {
  float c = static_cast<float>(bottom) + (static_cast<float>(top) - static_cast<float>(bottom)) * t;
  return static_cast<uint8_t>(static_cast<int>(c));  // truncated, as the channels always were
}
}  // namespace

void XGradient::ModifyMesh(std::vector<ls::UiVertex>& vertices) {
  // The tweens are followed even while the effect is off, so that it comes back on with their
  // colours.
  if (auto* colour = Object().Find<XTweenColor>()) topColor = ToColor32(colour->value);
  if (auto* alpha = Object().Find<XTweenAlpha>()) {
    uint8_t a = ToByte(alpha->value);
    topColor.a = a;
    bottomColor.a = a;
  }
  if (!IsActiveAndEnabled() || vertices.empty()) return;

  float lowest = vertices.front().position.y, highest = lowest;
  for (const ls::UiVertex& v : vertices) {
    lowest = std::min(lowest, v.position.y);
    highest = std::max(highest, v.position.y);
  }
  float span = highest - lowest;
  for (ls::UiVertex& v : vertices) {
    // A flat element has no height to spread over: it takes the bottom colour.
    float t = span > 0 ? std::clamp((v.position.y - lowest) / span, 0.0f, 1.0f) : 0.0f;
    v.r = Mix(bottomColor.r, topColor.r, t);
    v.g = Mix(bottomColor.g, topColor.g, t);
    v.b = Mix(bottomColor.b, topColor.b, t);
    v.a = Mix(bottomColor.a, topColor.a, t);
  }
}

}  // namespace lockshot
