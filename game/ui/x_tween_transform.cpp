/*
 * Captures two poses and writes a blend of them to the tween's own object. SetValue picks the
 * target and fills both ends through the virtual SetFromValues and SetToValues, so a subclass can
 * capture more in the same pass. ChangeValue works from those stored numbers alone, so SetValue
 * has to come first.
 */
#include "game/ui/x_tween_transform.h"

#include <algorithm>

namespace lockshot {

namespace {
struct Pose {
  ls::Vec3 position, rotation, scale;
  ls::Vec2 size;
};

// A rectangle's size counts; a plain object reads as 100 by 100.
Pose Capture(ls::SceneObject& obj, ls::UiRect* rect) {
  return {obj.Position(), obj.Euler(), obj.LocalScale(), rect ? rect->Size() : ls::Vec2(100, 100)};
}
}  // namespace

void XPoseTween::SetFromValues(ls::SceneObject& obj) {
  ls::UiRect* rect = obj.Find<ls::UiRect>();
  if (rect)
    fromRect = rect;
  else
    fromTrans = &obj;
  Pose p = Capture(obj, rect);
  fromPosition = p.position;
  fromSize = p.size;
  fromRotation = p.rotation;
  fromScale = p.scale;
}

void XPoseTween::SetToValues(ls::SceneObject& obj) {
  ls::UiRect* rect = obj.Find<ls::UiRect>();
  if (rect)
    toRect = rect;
  else
    toTrans = &obj;
  Pose p = Capture(obj, rect);
  toPosition = p.position;
  toSize = p.size;
  toRotation = p.rotation;
  toScale = p.scale;
}

void XPoseTween::SetValue() {
  if (ls::UiRect* rect = Object().Find<ls::UiRect>())
    valueRect = rect;
  else
    valueTrans = &Object();
  SetFromValues(from ? *from : Object());
  SetToValues(to ? *to : Object());
}

void XPoseTween::BlendPose(float factor) {
  float f = std::clamp(factor, 0.0f, 1.0f);
  ls::Vec3 position = fromPosition + (toPosition - fromPosition) * f;
  // Angles blend per component without taking the short way round: from 350 to 10 the halfway
  // value is 180, not 0.
  ls::Vec3 rotation = fromRotation + (toRotation - fromRotation) * f;
  ls::Vec3 scale = fromScale + (toScale - fromScale) * f;
  ls::SceneObject* target = nullptr;
  // If only one reference is a rectangle, the other end counts as 100 wide: 300 and 100 give 200
  // halfway.
  if (ls::UiRect* rect = valueRect.Get()) {
    // A plain 3D reference has no size worth taking on.
    if (fromRect || toRect) rect->SetSize(fromSize + (toSize - fromSize) * f);
    target = &rect->Object();
  } else {
    target = valueTrans.Get();
  }
  if (!target) return;
  target->SetPosition(position);
  target->SetEuler(rotation);
  target->SetLocalScale(scale);
}

void XPoseTween::ChangeValue(float factor) {
  BlendPose(factor);
  ObjectType();
}

void XPoseTween::SetStartValue() {
  // Only the reference changes; the captured pose keeps its numbers until SetValue runs again.
  from = &Object();
}

void XPoseTween::SetEndValue() {
  to = &Object();
}

}  // namespace lockshot
