#pragma once
// A camera: what part of the world the screen shows. The renderer draws with the active,
// enabled camera of highest depth; the main camera is the one on the object tagged "MainCamera".
#include "platform/core/engine.h"

namespace ls {

class Camera : public Component {
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClip = 0.3f;
  float farClip = 1000;
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
  float depth = 0;

  ~Camera() override;

  static void Reflect(TypeBuilder<Camera>& t);
  void OnCreated() override;
  void OnDestroyed() override;

  // The first active, enabled camera on an object tagged "MainCamera", or null.
  static Camera* Main(const Engine& engine);
  // The camera the screen shows: active, enabled, highest depth (first of equals).
  static Camera* Showing(const Engine& engine);

  float Aspect() const;
  Mat4 ViewMatrix() const;        // world to camera, for a GL-style clip space (looks down -z)
  Mat4 ProjectionMatrix() const;  // camera to clip space
  // x and y in screen pixels (origin bottom-left), z the distance along the view direction;
  // z is negative for points behind the camera.
  Vec3 WorldToScreenPoint(Vec3 world) const;
  Ray ScreenPointToRay(Vec2 screen) const;
  Ray ForwardRay() const;

 private:
  void Unlist();
  bool listed_ = false;
};

void RegisterCoreComponents();

}  // namespace ls
