/*
 * Blinks graphics by counting down a visible and a hidden phase in turn, writing the new state to
 * them only when a phase runs out. SetValue must run first: it loads both countdowns, the number
 * of hidden phases left and the graphic kind that ObjectType looks up. The base clock merely
 * drives ChangeValue, whose factor is ignored.
 */
#include "game/ui/x_tween_blink.h"

#include "game/ui/x_property_tweens.h"

namespace lockshot {

void XTweenBlink::Reflect(ls::TypeBuilder<XTweenBlink>& t) {
  ReflectTweener(t);
  t.Field("from", &XTweenBlink::from);
  t.Field("onTime", &XTweenBlink::onTime);
  t.Field("to", &XTweenBlink::to);
  t.Field("offTime", &XTweenBlink::offTime);
  t.Field("count", &XTweenBlink::count);
  t.Field("blinkTimes", &XTweenBlink::blinkTimes);
  t.Field("deactivateWhenDone", &XTweenBlink::deactivateWhenDone);
  t.Field("includeChildren", &XTweenBlink::includeChildren);
  t.Field("type", &XTweenBlink::type);
  t.Field("value", &XTweenBlink::value);
}

void XTweenBlink::SetValue() {
  std::string kind;
  if (ls::UiGraphic* g = FindGraphic(Object(), &kind)) {
    value = g->Enabled();
    type = kind;
  }
  onTime = from;
  offTime = to;
  duration = from + to;
  blinkTimes = count;
}

void XTweenBlink::ChangeValue(float) {
  float frame = GetEngine().time.unscaledDeltaTime;
  if (value) {
    onTime -= frame;
    if (onTime > 0) return;
    value = false;
    // Reached with count 0 from a visible start: the run stops without a hidden phase.
    if (blinkTimes == 0) {
      playing = false;
      value = !deactivateWhenDone;
    } else if (blinkTimes > 0) {
      --blinkTimes;
    }
    // Every switch restarts the base clock, so it never ends the run while phases are positive.
    tweenTimer = 0;
    onTime = from;
  } else {
    offTime -= frame;
    if (offTime > 0) return;
    value = true;
    // With count 2 from a visible start, blinkTimes drops to 1 and then 0 as the hidden phases
    // begin, so the second one ends the run here.
    if (blinkTimes == 0) {
      playing = false;
      if (deactivateWhenDone) value = false;
    }
    tweenTimer = 0;
    offTime = to;
  }
  ObjectType();
}

void XTweenBlink::ObjectType() {
  if (includeChildren)
    for (ls::UiGraphic* g : GraphicsBelow(Object())) g->SetEnabled(value);
  if (ls::UiGraphic* g = GraphicOfKind(Object(), type)) g->SetEnabled(value);
}

void XTweenBlink::SetStartValue() {
  from = 0;
}

void XTweenBlink::SetEndValue() {
  to = 0;
}

}  // namespace lockshot
