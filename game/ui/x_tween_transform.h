#pragma once
// Moves, turns, scales and (between two UI rectangles) resizes the object from the pose of `from`
// to the pose of `to`; an unset reference stands for the object itself. Poses are captured at
// SetValue (the first frame, or enabling with resetAndPlayOnEnable) and frozen until the next one.
#include <string>

#include "game/ui/x_tweener.h"
#include "platform/ui/ui.h"

namespace lockshot {

// The pose fields and their capture and blend, shared by the plain and the camera variant.
class XPoseTween : public XTweener {
 public:
  ls::ObjectRef from;
  ls::ComponentRef<ls::UiRect> fromRect;
  ls::ObjectRef fromTrans;
  ls::ObjectRef to;
  ls::ComponentRef<ls::UiRect> toRect;
  ls::ObjectRef toTrans;
  ls::Vec3 fromPosition{0};
  ls::Vec3 fromRotation{0};
  ls::Vec3 fromScale{0};
  ls::Vec3 toPosition{0};
  ls::Vec3 toRotation{0};
  ls::Vec3 toScale{0};
  ls::Vec2 fromSize{0};
  ls::Vec2 toSize{0};
  std::string type;
  ls::ComponentRef<ls::UiRect> valueRect;
  ls::ObjectRef valueTrans;

  virtual void SetFromValues(ls::SceneObject& obj);
  virtual void SetToValues(ls::SceneObject& obj);

  void SetValue() override;
  void ChangeValue(float factor) override;
  // The pose is written in ChangeValue; there is nothing left to write here.
  void ObjectType() override {}
  void SetStartValue() override;
  void SetEndValue() override;

 protected:
  template <class T>
  static void ReflectPoses(ls::TypeBuilder<T>& t) {
    ReflectTweener(t);
    t.Field("from", &XPoseTween::from);
    t.Field("fromRect", &XPoseTween::fromRect);
    t.Field("fromTrans", &XPoseTween::fromTrans);
    t.Field("to", &XPoseTween::to);
    t.Field("toRect", &XPoseTween::toRect);
    t.Field("toTrans", &XPoseTween::toTrans);
    t.Field("fromPosition", &XPoseTween::fromPosition);
    t.Field("fromRotation", &XPoseTween::fromRotation);
    t.Field("fromScale", &XPoseTween::fromScale);
    t.Field("toPosition", &XPoseTween::toPosition);
    t.Field("toRotation", &XPoseTween::toRotation);
    t.Field("toScale", &XPoseTween::toScale);
    t.Field("fromSize", &XPoseTween::fromSize);
    t.Field("toSize", &XPoseTween::toSize);
  }
  template <class T>
  static void ReflectTargets(ls::TypeBuilder<T>& t) {
    t.Field("type", &XPoseTween::type);
    t.Field("valueRect", &XPoseTween::valueRect);
    t.Field("valueTrans", &XPoseTween::valueTrans);
  }
  // Clamped factor; writes the pose (and the size) to the object.
  void BlendPose(float factor);
};

class XTweenTransform : public XPoseTween {
 public:
  static void Reflect(ls::TypeBuilder<XTweenTransform>& t) {
    ReflectPoses(t);
    ReflectTargets(t);
  }
};

}  // namespace lockshot
