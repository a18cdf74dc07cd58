#pragma once
// XTweenTransform that also blends a camera: background colour, field of view and clipping
// distances, between the cameras of its two reference objects.
#include "game/ui/x_tween_transform.h"
#include "platform/core/camera.h"

namespace lockshot {

class XTweenTransformCamera : public XPoseTween {
 public:
  ls::Color fromColor{0, 0, 0, 0};
  ls::Color toColor{0, 0, 0, 0};
  float fromFOV = 0;
  float fromFarClip = 0;
  float fromNearClip = 0;
  float toFOV = 0;
  float toFarClip = 0;
  float toNearClip = 0;
  ls::ComponentRef<ls::Camera> valueCam;

  static void Reflect(ls::TypeBuilder<XTweenTransformCamera>& t);

  void SetFromValues(ls::SceneObject& obj) override;
  void SetToValues(ls::SceneObject& obj) override;
  void SetValue() override;
  void ChangeValue(float factor) override;
};

}  // namespace lockshot
