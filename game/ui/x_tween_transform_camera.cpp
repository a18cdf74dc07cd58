/*
 * Adds background colour, field of view and clip distances to the pose blend. SetValue picks the
 * camera to write to, then runs the base version, whose virtual calls come back to SetFromValues
 * and SetToValues here, so pose and camera are captured in one pass. ChangeValue writes the pose
 * to the tween's own object and the camera values to valueCam.
 */
#include "game/ui/x_tween_transform_camera.h"

#include <algorithm>

namespace lockshot {

void XTweenTransformCamera::Reflect(ls::TypeBuilder<XTweenTransformCamera>& t) {
  ReflectPoses(t);
  t.Field("fromColor", &XTweenTransformCamera::fromColor);
  t.Field("toColor", &XTweenTransformCamera::toColor);
  t.Field("fromFOV", &XTweenTransformCamera::fromFOV);
  t.Field("fromFarClip", &XTweenTransformCamera::fromFarClip);
  t.Field("fromNearClip", &XTweenTransformCamera::fromNearClip);
  t.Field("toFOV", &XTweenTransformCamera::toFOV);
  t.Field("toFarClip", &XTweenTransformCamera::toFarClip);
  t.Field("toNearClip", &XTweenTransformCamera::toNearClip);
  t.Field("valueCam", &XTweenTransformCamera::valueCam);
  ReflectTargets(t);
}

void XTweenTransformCamera::SetFromValues(ls::SceneObject& obj) {
  XPoseTween::SetFromValues(obj);
  ls::Camera* camera = obj.Find<ls::Camera>();
  // The pose is already stored by now, so without a camera only the camera fields keep what they
  // held before.
  if (!camera) {
    ls::Log::Error("Camera missing on " + obj.name);
    return;
  }
  fromColor = camera->backgroundColor;
  fromFOV = camera->fieldOfView;
  fromFarClip = camera->farClip;
  fromNearClip = camera->nearClip;
}

void XTweenTransformCamera::SetToValues(ls::SceneObject& obj) {
  XPoseTween::SetToValues(obj);
  ls::Camera* camera = obj.Find<ls::Camera>();
  if (!camera) {
    ls::Log::Error("Camera missing on " + obj.name);
    return;
  }
  toColor = camera->backgroundColor;
  toFOV = camera->fieldOfView;
  toFarClip = camera->farClip;
  toNearClip = camera->nearClip;
}

void XTweenTransformCamera::SetValue() {
  // The camera of `from` wins over the tween's own, which is the fallback.
  ls::Camera* fromCamera = from ? from->Find<ls::Camera>() : nullptr;
  if (fromCamera)
    valueCam = fromCamera;
  else if (ls::Camera* own = Object().Find<ls::Camera>())
    valueCam = own;
  else
    ls::Log::Error("Missing Camera on " + Object().name);
  XPoseTween::SetValue();
}

void XTweenTransformCamera::ChangeValue(float factor) {
  // BlendPose is called rather than the base ChangeValue so that ObjectType runs once, after the
  // camera is written too.
  BlendPose(factor);
  // Without a camera there is nothing to blend beyond the pose.
  if (ls::Camera* camera = valueCam.Get()) {
    float f = std::clamp(factor, 0.0f, 1.0f);
    camera->backgroundColor = ls::Lerp(fromColor, toColor, f);
    camera->fieldOfView = fromFOV + (toFOV - fromFOV) * f;
    camera->farClip = fromFarClip + (toFarClip - fromFarClip) * f;
    camera->nearClip = fromNearClip + (toNearClip - fromNearClip) * f;
  }
  ObjectType();
}

}  // namespace lockshot
