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

// Cameras list themselves with the engine once created, so that finding one walks the few
// cameras there are rather than the whole scene.
Camera::~Camera() {
  Unlist();
}

void Camera::OnCreated() {
  if (listed_) return;
  listed_ = true;
  GetEngine().cameras_.push_back(this);
}

void Camera::OnDestroyed() {
  Unlist();
}

void Camera::Unlist() {
  if (!listed_) return;
  listed_ = false;
  std::erase(GetEngine().cameras_, this);
}

namespace {
// What a walk over the active objects would reach: active, and no ancestor on its way out.
bool Reachable(const SceneObject& o) {
  if (!o.ActiveInHierarchy()) return false;
  for (const SceneObject* p = &o; p; p = p->Parent())
    if (p->IsDestroyed()) return false;
  return true;
}
}  // namespace

Camera* Camera::Main(const Engine& engine) {
  Camera* found = nullptr;
  for (Camera* c : engine.Cameras()) {
    const SceneObject& o = c->Object();
    // Only the object's first camera counts, as for any look-up by type on an object.
    if (!c->Enabled() || o.Find<Camera>() != c || o.tag != "MainCamera" || !Reachable(o)) continue;
    if (!found || engine.ComesBefore(o, found->Object())) found = c;
  }
  return found;
}

Camera* Camera::Showing(const Engine& engine) {
  Camera* best = nullptr;
  for (Camera* c : engine.Cameras()) {
    if (!c->Enabled() || !Reachable(c->Object())) continue;
    if (!best || c->depth > best->depth ||
        (c->depth == best->depth && engine.ComesBefore(c->Object(), best->Object())))
      best = c;
  }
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
