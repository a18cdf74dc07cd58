#pragma once
// A camera: what part of the world a part of the screen shows. The renderer draws every active,
// enabled camera in ascending depth, each into its viewport, and a camera whose viewport covers
// the whole screen hides those below it; the main camera is the one on the object tagged
// "MainCamera", and it alone answers screen points and rays.
#include <array>

#include "platform/core/engine.h"

namespace ls {

class Camera : public Component {
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClip = 0.3f;
  float farClip = 1000;
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
  float depth = 0;
  // x, y, width, height as parts of the screen from the bottom-left corner.
  std::array<float, 4> viewport{0, 0, 1, 1};

  ~Camera() override;

  static void Reflect(TypeBuilder<Camera>& t);
  void OnCreated() override;
  void OnDestroyed() override;

  // The first active, enabled camera on an object tagged "MainCamera", or null.
  static Camera* Main(const Engine& engine);
  // The cameras a frame draws, in drawing order: ascending depth (the first of equals last, so
  // that it ends on top), starting at the last one that covers the whole screen.
  static std::vector<Camera*> Drawn(const Engine& engine);

  // The viewport clamped to the screen; an empty one draws nothing.
  std::array<float, 4> ClampedViewport() const;
  bool CoversScreen() const;
  // The viewport in screen pixels: x, y, width, height.
  Vec4 PixelRect() const;
  float Aspect() const;
  Mat4 ViewMatrix() const;        // world to camera, for a GL-style clip space (looks down -z)
  Mat4 ProjectionMatrix() const;  // camera to clip space
  // x and y in screen pixels (origin bottom-left), z the distance along the view direction;
  // z is negative for points behind the camera.
  Vec3 WorldToScreenPoint(Vec3 world) const;
  // The camera's world-to-screen mapping as it stands, for a caller that maps many points in a
  // frame: the matrices are built once rather than for every point, and each point comes out
  // exactly as WorldToScreenPoint gives it.
  class ScreenMapping {
   public:
    Vec3 Map(Vec3 world) const;

   private:
    friend class Camera;
    Mat4 clipFromWorld_{1};
    Quat inverseRotation_{1, 0, 0, 0};
    Vec3 position_{0};
    Vec4 pixelRect_{0};
  };
  ScreenMapping CurrentScreenMapping() const;
  Ray ScreenPointToRay(Vec2 screen) const;
  Ray ForwardRay() const;

 private:
  void Unlist();
  bool listed_ = false;
};

void RegisterCoreComponents();

}  // namespace ls
