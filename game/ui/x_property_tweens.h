#pragma once
// The twelve one-property tweens. Each is a few lines over XTweener, so they share one header:
//   SetValue       finds the target, reads the property into `value`, start = from, end = to
//   ChangeValue    clamps the factor to 0..1, value = start + (end - start) * factor, ObjectType
//   SetStartValue  start = value, end = to      (Play continues from where the property is)
//   SetEndValue    start = from, end = value    (PlayReverse runs from here back to `from`)
// Tweens of a UI rectangle or camera that find none on their object animate nothing and say so
// once in the log.
#include <string>

#include "game/ui/x_tweener.h"
#include "platform/ui/ui.h"

namespace lockshot {

// The alpha of the object's image, raw image or text (the first of these present).
class XTweenAlpha : public XTweener {
 public:
  float from = 1;
  float startAlpha = 0;
  float to = 0;
  float endAlpha = 0;
  bool includeChildren = true;
  std::string type;
  float value = 0;

  static void Reflect(ls::TypeBuilder<XTweenAlpha>& t);
  void SetValue() override;
  void ChangeValue(float factor) override;
  void ObjectType() override;
  void SetStartValue() override;
  void SetEndValue() override;
};

// The colour of the object's image, raw image, text or mesh renderer (its shared material). Only
// red, green and blue move; the target keeps its own alpha.
class XTweenColor : public XTweener {
 public:
  ls::Color from{1, 1, 1, 1};
  ls::Color startColor{1, 1, 1, 1};
  ls::Color to{1, 1, 1, 1};
  ls::Color endColor{1, 1, 1, 1};
  bool includeChildren = false;
  std::string type;
  ls::Color value{1, 1, 1, 1};

  static void Reflect(ls::TypeBuilder<XTweenColor>& t);
  void SetValue() override;
  void ChangeValue(float factor) override;
  void ObjectType() override;
  void SetStartValue() override;
  void SetEndValue() override;
};

// The field of view of the object's camera.
class XTweenFOV : public XTweener {
 public:
  float from = 50;
  float startFOV = 0;
  float to = 0;
  float endFOV = 0;
  bool hasCamera = false;
  float value = 0;

  static void Reflect(ls::TypeBuilder<XTweenFOV>& t);
  void SetValue() override;
  void ChangeValue(float factor) override;
  void ObjectType() override;
  void SetStartValue() override;
  void SetEndValue() override;
};

// A shared guard of the tweens that need a UI rectangle: the rectangle, or null after one warning.
class XRectTween : public XTweener {
 protected:
  ls::UiRect* Rect();

 private:
  bool warned_ = false;
};

class XTweenHeight : public XRectTween {
 public:
  float from = 100;
  float startHeight = 0;
  float to = 0;
  float endHeight = 0;
  float value = 0;

  static void Reflect(ls::TypeBuilder<XTweenHeight>& t);
  void SetValue() override;
  void ChangeValue(float factor) override;
  void ObjectType() override;
  void SetStartValue() override;
  void SetEndValue() override;
};

class XTweenWidth : public XRectTween {
 public:
  float from = 100;
  float startWidth = 0;
  float to = 0;
  float endWidth = 0;
  float value = 0;

  static void Reflect(ls::TypeBuilder<XTweenWidth>& t);
  void SetValue() override;
  void ChangeValue(float factor) override;
  void ObjectType() override;
  void SetStartValue() override;
  void SetEndValue() override;
};

class XTweenSize : public XRectTween {
 public:
  ls::Vec2 from{100, 100};
  ls::Vec2 startSize{0};
  ls::Vec2 to{0};
  ls::Vec2 endSize{0};
  ls::Vec2 value{0};

  static void Reflect(ls::TypeBuilder<XTweenSize>& t);
  void SetValue() override;
  void ChangeValue(float factor) override;
  void ObjectType() override;
  void SetStartValue() override;
  void SetEndValue() override;
};

// Reads the rectangle's world position and writes its anchored position (x and y of `value`).
class XTweenPosition : public XRectTween {
 public:
  ls::Vec3 from{0};
  ls::Vec3 startPosition{0};
  ls::Vec3 to{0};
  ls::Vec3 endPosition{0};
  bool relativeToObject = false;
  ls::Vec3 value{0};

  static void Reflect(ls::TypeBuilder<XTweenPosition>& t);
  void SetValue() override;
  void ChangeValue(float factor) override;
  void ObjectType() override;
  void SetStartValue() override;
  void SetEndValue() override;
};

// The rectangle's anchors; the rectangle is made to fill them exactly.
class XTweenRectPosition : public XRectTween {
 public:
  ls::Vec2 minFrom{0};
  ls::Vec2 minStartValue{0};
  ls::Vec2 maxFrom{0};
  ls::Vec2 maxStartValue{0};
  ls::Vec2 minTo{0};
  ls::Vec2 minEndValue{0};
  ls::Vec2 maxTo{0};
  ls::Vec2 maxEndValue{0};
  ls::Vec2 valueMin{0};
  ls::Vec2 valueMax{0};

  static void Reflect(ls::TypeBuilder<XTweenRectPosition>& t);
  void SetValue() override;
  void ChangeValue(float factor) override;
  void ObjectType() override;
  void SetStartValue() override;
  void SetEndValue() override;
};

// World Euler angles of a UI rectangle, component by component without wrapping at 360.
class XTweenRotation : public XRectTween {
 public:
  ls::Vec3 from{0};
  ls::Vec3 startRotation{0};
  ls::Vec3 to{0};
  ls::Vec3 endRotation{0};
  ls::Vec3 value{0};

  static void Reflect(ls::TypeBuilder<XTweenRotation>& t);
  void SetValue() override;
  void ChangeValue(float factor) override;
  void ObjectType() override;
  void SetStartValue() override;
  void SetEndValue() override;
};

// Euler angles of any object. It always reads world angles; with isLocal it writes local ones.
class XTweenRotationTransform : public XTweener {
 public:
  ls::Vec3 from{0};
  ls::Vec3 startRotation{0};
  ls::Vec3 to{0};
  ls::Vec3 endRotation{0};
  bool isLocal = false;
  ls::Vec3 value{0};

  static void Reflect(ls::TypeBuilder<XTweenRotationTransform>& t);
  void SetValue() override;
  void ChangeValue(float factor) override;
  void ObjectType() override;
  void SetStartValue() override;
  void SetEndValue() override;
};

// Local scale of a UI rectangle.
class XTweenScale : public XRectTween {
 public:
  ls::Vec3 from{1};
  ls::Vec3 startScale{1};
  ls::Vec3 to{1};
  ls::Vec3 endScale{1};
  ls::Vec3 value{1};

  static void Reflect(ls::TypeBuilder<XTweenScale>& t);
  void SetValue() override;
  void ChangeValue(float factor) override;
  void ObjectType() override;
  void SetStartValue() override;
  void SetEndValue() override;
};

// Local scale of any object: the pulse of explosive barrels and traps.
class XTweenScaleTransform : public XTweener {
 public:
  ls::Vec3 from{1};
  ls::Vec3 startScale{1};
  ls::Vec3 to{1};
  ls::Vec3 endScale{1};
  ls::Vec3 value{1};

  static void Reflect(ls::TypeBuilder<XTweenScaleTransform>& t);
  void SetValue() override;
  void ChangeValue(float factor) override;
  void ObjectType() override;
  void SetStartValue() override;
  void SetEndValue() override;
};

// Where a target's pulse is looked for when it goes off.
enum class PulseOwner {
  Explosive,  // on the NPC's object or below it
  Trap,       // on the NPC's object or above it
};

// Stops a target's pulse when it goes off: disables the first XTweenScaleTransform found and
// leaves the scale where the pulse left it. False when there is none.
bool StopTargetPulse(ls::SceneObject& npcObject, PulseOwner owner);

// The graphic kinds the alpha, colour and blink tweens look for, as their `type` records them.
ls::UiGraphic* FindGraphic(ls::SceneObject& object, std::string* kind = nullptr);
ls::UiGraphic* GraphicOfKind(ls::SceneObject& object, const std::string& kind);
// Every image, raw image and text on the object and its active descendants.
std::vector<ls::UiGraphic*> GraphicsBelow(ls::SceneObject& object);

}  // namespace lockshot
