#include "game/targets/color_lerp.h"

#include <algorithm>
#include <cmath>

namespace lockshot {

void ColorLerp::Reflect(ls::TypeBuilder<ColorLerp>& t) {
  t.Field("speed", &ColorLerp::speed);
  t.Field("startColor", &ColorLerp::startColor);
  t.Field("endColor", &ColorLerp::endColor);
  t.Field("skins", &ColorLerp::skins);
  t.Field("blink", &ColorLerp::blink);
  t.Method("StopBlink", &ColorLerp::StopBlink);
}

void ColorLerp::OnFirstFrame() {
  Paint(startColor);
}

void ColorLerp::OnFrame() {
  if (!blink) return;
  // Every request adds one more routine; they all paint the same colour, and StopBlink ends all.
  StartRoutine(ColorFlash(), "ColorFlash");
  blink = false;
}

void ColorLerp::StopBlink() {
  StopRoutine("ColorFlash");
  Paint(startColor);
}

ls::Routine ColorLerp::ColorFlash() {
  for (;;) {
    // The real clock, not scaled time: a frozen level still blinks. Under --dt it is the frame
    // count times dt, so runs stay repeatable.
    float p = Share(GetEngine().time.realtimeSinceStartup);
    Paint({startColor.r + (endColor.r - startColor.r) * p,
           startColor.g + (endColor.g - startColor.g) * p,
           startColor.b + (endColor.b - startColor.b) * p,
           startColor.a + (endColor.a - startColor.a) * p});
    co_await ls::NextFrame();
  }
}

float ColorLerp::Share(double realTime) const {
  // A triangle wave from 0 up to speed and back with period 2 x speed. A speed that is not
  // positive has no period; those skins simply rest.
  if (!(speed > 0)) return 0;
  const double s = speed;
  const double p = s - std::abs(std::fmod(realTime, 2 * s) - s);
  return static_cast<float>(std::clamp(p, 0.0, 1.0));
}

void ColorLerp::Paint(ls::Color color) const {
  for (const auto& skin : skins)
    if (ls::Material* m = ls::FindMaterial(GetEngine(), skin.name)) m->color = color;
}

}  // namespace lockshot
