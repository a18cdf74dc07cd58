#include "platform/core/camera.h"

#include <glm/gtc/matrix_transform.hpp>

namespace ls {

void Camera::Reflect(TypeBuilder<Camera>& t) {
  t.Field("fieldOfView", &Camera::fieldOfView);
  t.Field("nearClip", &Camera::nearClip);
  t.Field("farClip", &Camera::farClip);
  t.Field("backgroundColor", &Camera::backgroundColor);
  t.Field("depth", &Camera::depth);
}

Camera* Camera::Main(const Engine& engine) {
  Camera* found = nullptr;
  engine.VisitActive([&](SceneObject& o) {
    if (o.tag == "MainCamera")
      if (Camera* c = o.Find<Camera>(); c && c->Enabled()) found = c;
    return found == nullptr;
  });
  return found;
}

Camera* Camera::Showing(const Engine& engine) {
  Camera* best = nullptr;
  for (Camera* c : engine.FindAllActive<Camera>())
    if (c->Enabled() && (!best || c->depth > best->depth)) best = c;
  return best;
}

float Camera::Aspect() const {
  const Screen& s = GetEngine().screen;
  return s.height > 0 ? static_cast<float>(s.width) / static_cast<float>(s.height) : 1.0f;
}

Mat4 Camera::ViewMatrix() const {
  // Our camera looks down +z; GL clip space wants -z, so mirror z after the inverse pose.
  Mat4 world = glm::translate(Mat4(1), Object().Position()) * glm::mat4_cast(Object().Rotation());
  return glm::scale(Mat4(1), Vec3(1, 1, -1)) * glm::inverse(world);
}

Mat4 Camera::ProjectionMatrix() const {
  return glm::perspective(glm::radians(fieldOfView), Aspect(), nearClip, farClip);
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
  Vec3 local = glm::inverse(Object().Rotation()) * (world - Object().Position());
  Vec4 clip = ProjectionMatrix() * ViewMatrix() * Vec4(world, 1);
  const Screen& s = GetEngine().screen;
  float w = clip.w;
  if (std::abs(w) < 1e-8f) w = 1e-8f;
  Vec2 ndc(clip.x / w, clip.y / w);
  return {(ndc.x * 0.5f + 0.5f) * static_cast<float>(s.width),
          (ndc.y * 0.5f + 0.5f) * static_cast<float>(s.height), local.z};
}

Ray Camera::ScreenPointToRay(Vec2 screen) const {
  const Screen& s = GetEngine().screen;
  float nx = screen.x / static_cast<float>(s.width) * 2.0f - 1.0f;
  float ny = screen.y / static_cast<float>(s.height) * 2.0f - 1.0f;
  float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
  Vec3 dirLocal(nx * tanHalf * Aspect(), ny * tanHalf, 1.0f);
  Vec3 dir = glm::normalize(Object().Rotation() * dirLocal);
  return {Object().Position() + dir * nearClip, dir};
}

Ray Camera::ForwardRay() const { return {Object().Position(), Object().Forward()}; }

void RegisterCoreComponents() { ComponentRegistry::Global().Register<Camera>("Camera"); }

}  // namespace ls
