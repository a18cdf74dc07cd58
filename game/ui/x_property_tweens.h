#pragma once
// The twelve one-property tweens. Each is a few lines over XPropertyTween, so they share one
// header:
//   SetValue       finds the target, reads the property into `value`, start = from, end = to
//   ChangeValue    clamps the factor to 0..1, value = start + (end - start) * factor, ObjectType
//   SetStartValue  start = value, end = to      (Play continues from where the property is)
//   SetEndValue    start = from, end = value    (PlayReverse runs from here back to `from`)
// Tweens of a UI rectangle or camera that find none on their object animate nothing and say so
// once in the log.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "game/ui/x_tweener.h"
#include "platform/ui/ui.h"

namespace lockshot {

// The five values of one animated property, under the names its tween's scene files use.
template <class V>
struct TweenSlots {
  V& from;
  V& start;
  V& to;
  V& end;
  V& value;
};

// A shared guard of the tweens that need a UI rectangle: the rectangle, or null after one warning.
class XRectTween : public XTweener {
 protected:
  ls::UiRect* Rect();

 private:
  bool warned_ = false;
};

// ChangeValue, SetStartValue and SetEndValue once for every one-property tween. `Self` names its
// values in `Slots()` (an array: one set, or two for the anchors' minimum and maximum) and may
// hide these two to narrow what a change does:
//   bool CanChange() const                 false while there is nothing to animate
//   V Mixed(const TweenSlots<V>&, float)   the value at a factor already clamped to 0..1
template <class Self, class V, class Base = XTweener>
class XPropertyTween : public Base {
 public:
  void ChangeValue(float factor) override {
    Self& self = static_cast<Self&>(*this);
    if (!self.CanChange()) return;
    float f = std::clamp(factor, 0.0f, 1.0f);
    for (const TweenSlots<V>& s : self.Slots()) s.value = self.Mixed(s, f);
    this->ObjectType();
  }
  void SetStartValue() override {
    for (const TweenSlots<V>& s : static_cast<Self&>(*this).Slots()) {
      s.start = s.value;
      s.end = s.to;
    }
  }
  void SetEndValue() override {
    for (const TweenSlots<V>& s : static_cast<Self&>(*this).Slots()) {
      s.start = s.from;
      s.end = s.value;
    }
  }

 protected:
  // What SetValue leaves once it has read the property: a run from `from` to `to`.
  void RunFromTo() {
    for (const TweenSlots<V>& s : static_cast<Self&>(*this).Slots()) {
      s.start = s.from;
      s.end = s.to;
    }
  }
  bool CanChange() const { return true; }
  V Mixed(const TweenSlots<V>& s, float f) const { return s.start + (s.end - s.start) * f; }
};

// The alpha of the object's image, raw image or text (the first of these present).
class XTweenAlpha : public XPropertyTween<XTweenAlpha, float> {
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
  void ObjectType() override;

 private:
  friend XPropertyTween;
  std::array<TweenSlots<float>, 1> Slots() { return {{{from, startAlpha, to, endAlpha, value}}}; }
};

// The colour of the object's image, raw image, text or mesh renderer (its shared material). Only
// red, green and blue move; the target keeps its own alpha.
class XTweenColor : public XPropertyTween<XTweenColor, ls::Color> {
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
  void ObjectType() override;

 private:
  friend XPropertyTween;
  std::array<TweenSlots<ls::Color>, 1> Slots() {
    return {{{from, startColor, to, endColor, value}}};
  }
  // Red, green and blue only: the target keeps its own alpha.
  ls::Color Mixed(const TweenSlots<ls::Color>& s, float f) const;
};

// The field of view of the object's camera.
class XTweenFOV : public XPropertyTween<XTweenFOV, float> {
 public:
  float from = 50;
  float startFOV = 0;
  float to = 0;
  float endFOV = 0;
  bool hasCamera = false;
  float value = 0;

  static void Reflect(ls::TypeBuilder<XTweenFOV>& t);
  void SetValue() override;
  void ObjectType() override;

 private:
  friend XPropertyTween;
  std::array<TweenSlots<float>, 1> Slots() { return {{{from, startFOV, to, endFOV, value}}}; }
  bool CanChange() const { return hasCamera; }
};

class XTweenHeight : public XPropertyTween<XTweenHeight, float, XRectTween> {
 public:
  float from = 100;
  float startHeight = 0;
  float to = 0;
  float endHeight = 0;
  float value = 0;

  static void Reflect(ls::TypeBuilder<XTweenHeight>& t);
  void SetValue() override;
  void ObjectType() override;

 private:
  friend XPropertyTween;
  std::array<TweenSlots<float>, 1> Slots() { return {{{from, startHeight, to, endHeight, value}}}; }
};

class XTweenWidth : public XPropertyTween<XTweenWidth, float, XRectTween> {
 public:
  float from = 100;
  float startWidth = 0;
  float to = 0;
  float endWidth = 0;
  float value = 0;

  static void Reflect(ls::TypeBuilder<XTweenWidth>& t);
  void SetValue() override;
  void ObjectType() override;

 private:
  friend XPropertyTween;
  std::array<TweenSlots<float>, 1> Slots() { return {{{from, startWidth, to, endWidth, value}}}; }
};

class XTweenSize : public XPropertyTween<XTweenSize, ls::Vec2, XRectTween> {
 public:
  ls::Vec2 from{100, 100};
  ls::Vec2 startSize{0};
  ls::Vec2 to{0};
  ls::Vec2 endSize{0};
  ls::Vec2 value{0};

  static void Reflect(ls::TypeBuilder<XTweenSize>& t);
  void SetValue() override;
  void ObjectType() override;

 private:
  friend XPropertyTween;
  std::array<TweenSlots<ls::Vec2>, 1> Slots() { return {{{from, startSize, to, endSize, value}}}; }
};

// Reads the rectangle's world position and writes its anchored position (x and y of `value`).
class XTweenPosition : public XPropertyTween<XTweenPosition, ls::Vec3, XRectTween> {
 public:
  ls::Vec3 from{0};
  ls::Vec3 startPosition{0};
  ls::Vec3 to{0};
  ls::Vec3 endPosition{0};
  bool relativeToObject = false;
  ls::Vec3 value{0};

  static void Reflect(ls::TypeBuilder<XTweenPosition>& t);
  void SetValue() override;
  void ObjectType() override;

 private:
  friend XPropertyTween;
  std::array<TweenSlots<ls::Vec3>, 1> Slots() {
    return {{{from, startPosition, to, endPosition, value}}};
  }
};

// The rectangle's anchors; the rectangle is made to fill them exactly.
class XTweenRectPosition : public XPropertyTween<XTweenRectPosition, ls::Vec2, XRectTween> {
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
  void ObjectType() override;

 private:
  friend XPropertyTween;
  std::array<TweenSlots<ls::Vec2>, 2> Slots() {
    return {{{minFrom, minStartValue, minTo, minEndValue, valueMin},
             {maxFrom, maxStartValue, maxTo, maxEndValue, valueMax}}};
  }
};

// World Euler angles of a UI rectangle, component by component without wrapping at 360.
class XTweenRotation : public XPropertyTween<XTweenRotation, ls::Vec3, XRectTween> {
 public:
  ls::Vec3 from{0};
  ls::Vec3 startRotation{0};
  ls::Vec3 to{0};
  ls::Vec3 endRotation{0};
  ls::Vec3 value{0};

  static void Reflect(ls::TypeBuilder<XTweenRotation>& t);
  void SetValue() override;
  void ObjectType() override;

 private:
  friend XPropertyTween;
  std::array<TweenSlots<ls::Vec3>, 1> Slots() {
    return {{{from, startRotation, to, endRotation, value}}};
  }
};

// Euler angles of any object. It always reads world angles; with isLocal it writes local ones.
class XTweenRotationTransform : public XPropertyTween<XTweenRotationTransform, ls::Vec3> {
 public:
  ls::Vec3 from{0};
  ls::Vec3 startRotation{0};
  ls::Vec3 to{0};
  ls::Vec3 endRotation{0};
  bool isLocal = false;
  ls::Vec3 value{0};

  static void Reflect(ls::TypeBuilder<XTweenRotationTransform>& t);
  void SetValue() override;
  void ObjectType() override;

 private:
  friend XPropertyTween;
  std::array<TweenSlots<ls::Vec3>, 1> Slots() {
    return {{{from, startRotation, to, endRotation, value}}};
  }
};

// Local scale of a UI rectangle.
class XTweenScale : public XPropertyTween<XTweenScale, ls::Vec3, XRectTween> {
 public:
  ls::Vec3 from{1};
  ls::Vec3 startScale{1};
  ls::Vec3 to{1};
  ls::Vec3 endScale{1};
  ls::Vec3 value{1};

  static void Reflect(ls::TypeBuilder<XTweenScale>& t);
  void SetValue() override;
  void ObjectType() override;

 private:
  friend XPropertyTween;
  std::array<TweenSlots<ls::Vec3>, 1> Slots() {
    return {{{from, startScale, to, endScale, value}}};
  }
};

// Local scale of any object: the pulse of explosive barrels and traps.
class XTweenScaleTransform : public XPropertyTween<XTweenScaleTransform, ls::Vec3> {
 public:
  ls::Vec3 from{1};
  ls::Vec3 startScale{1};
  ls::Vec3 to{1};
  ls::Vec3 endScale{1};
  ls::Vec3 value{1};

  static void Reflect(ls::TypeBuilder<XTweenScaleTransform>& t);
  void SetValue() override;
  void ObjectType() override;

 private:
  friend XPropertyTween;
  std::array<TweenSlots<ls::Vec3>, 1> Slots() {
    return {{{from, startScale, to, endScale, value}}};
  }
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
