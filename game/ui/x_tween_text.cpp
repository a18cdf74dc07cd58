#include "game/ui/x_tween_text.h"

#include "platform/ui/ui.h"

namespace lockshot {

void XTweenText::Reflect(ls::TypeBuilder<XTweenText>& t) {
  ReflectTweener(t);
  t.Field("values", &XTweenText::values);
  t.Field("type", &XTweenText::type);
  t.Field("stringIndex", &XTweenText::stringIndex);
  t.Field("value", &XTweenText::value);
  t.Field("markValue", &XTweenText::markValue);
}

void XTweenText::SetValue() {
  if (auto* text = Object().Find<ls::TextElement>()) value = text->text;
  markValue = 0;
  stringIndex = 0;
}

void XTweenText::ChangeValue(float factor) {
  // No texts, nothing to step through (and no division by zero).
  if (values.empty()) return;
  float d = 1.0f / static_cast<float>(values.size());
  if (factor > markValue + d) {
    ++stringIndex;
  } else if (factor < markValue - d) {
    // Below the first text there is nothing to show: the index stops at 0.
    if (stringIndex == 0) return;
    --stringIndex;
  } else {
    return;
  }
  markValue = d * static_cast<float>(stringIndex);
  ObjectType();
}

void XTweenText::ObjectType() {
  if (stringIndex < 0 || stringIndex >= static_cast<int>(values.size())) return;
  if (auto* text = Object().Find<ls::TextElement>()) text->text = values[stringIndex];
}

void XTweenText::SetStartValue() {
  stringIndex = 0;
}

void XTweenText::SetEndValue() {
  stringIndex = static_cast<int>(values.size()) - 1;
}

}  // namespace lockshot
