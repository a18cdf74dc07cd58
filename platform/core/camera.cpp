#include "platform/core/camera.h"

#include "platform/core/lifetime.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace ls {

void Camera::Reflect(TypeBuilder<Camera>& t) {
  t.Field("fieldOfView", &Camera::fieldOfView);
  t.Field("nearClip", &Camera::nearClip);
  t.Field("farClip", &Camera::farClip);
  t.Field("backgroundColor", &Camera::backgroundColor);
  t.Field("depth", &Camera::depth);
  t.Field("viewport", &Camera::viewport);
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

std::vector<Camera*> Camera::Drawn(const Engine& engine) {
  std::vector<Camera*> drawn;
  for (Camera* c : engine.Cameras())
    if (c->Enabled() && Reachable(c->Object())) drawn.push_back(c);
  // Among equal depths the first in the hierarchy is drawn last, so that it ends on top.
  std::sort(drawn.begin(), drawn.end(), [&engine](const Camera* a, const Camera* b) {
    if (a->depth != b->depth) return a->depth < b->depth;
    return engine.ComesBefore(b->Object(), a->Object());
  });
  for (size_t i = drawn.size(); i-- > 0;)
    if (drawn[i]->CoversScreen()) {
      drawn.erase(drawn.begin(), drawn.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  return drawn;
}

std::array<float, 4> Camera::ClampedViewport() const {
  // Bad numbers from a file must not reach GL as a negative or endless rectangle.
  auto part = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
  float x0 = part(viewport[0]), y0 = part(viewport[1]);
  float x1 = part(viewport[0] + viewport[2]), y1 = part(viewport[1] + viewport[3]);
  return {x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)};
}

bool Camera::CoversScreen() const {
  std::array<float, 4> v = ClampedViewport();
  return v[0] <= 0 && v[1] <= 0 && v[2] >= 1 && v[3] >= 1;
}

Vec4 Camera::PixelRect() const {
  std::array<float, 4> v = ClampedViewport();
  const Screen& s = GetEngine().screen;
  float w = static_cast<float>(s.width), h = static_cast<float>(s.height);
  return {v[0] * w, v[1] * h, v[2] * w, v[3] * h};
}

float Camera::Aspect() const {
  Vec4 r = PixelRect();
  return r.w > 0 && r.z > 0 ? r.z / r.w : 1.0f;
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
  return CurrentScreenMapping().Map(world);
}

Camera::ScreenMapping Camera::CurrentScreenMapping() const {
  ScreenMapping m;
  m.clipFromWorld_ = ProjectionMatrix() * ViewMatrix();
  m.inverseRotation_ = glm::inverse(Object().Rotation());
  m.position_ = Object().Position();
  m.pixelRect_ = PixelRect();
  return m;
}

Vec3 Camera::ScreenMapping::Map(Vec3 world) const {
  Vec3 local = inverseRotation_ * (world - position_);
  Vec4 clip = clipFromWorld_ * Vec4(world, 1);
  float w = clip.w;
  if (std::abs(w) < 1e-8f) w = 1e-8f;
  Vec2 ndc(clip.x / w, clip.y / w);
  const Vec4& r = pixelRect_;
  return {r.x + (ndc.x * 0.5f + 0.5f) * r.z, r.y + (ndc.y * 0.5f + 0.5f) * r.w, local.z};
}

Ray Camera::ScreenPointToRay(Vec2 screen) const {
  Vec4 r = PixelRect();
  float nx = r.z > 0 ? (screen.x - r.x) / r.z * 2.0f - 1.0f : 0.0f;
  float ny = r.w > 0 ? (screen.y - r.y) / r.w * 2.0f - 1.0f : 0.0f;
  float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
  Vec3 dirLocal(nx * tanHalf * Aspect(), ny * tanHalf, 1.0f);
  Vec3 dir = glm::normalize(Object().Rotation() * dirLocal);
  return {Object().Position() + dir * nearClip, dir};
}

Ray Camera::ForwardRay() const {
  return {Object().Position(), Object().Forward()};
}

void RegisterCoreComponents() {
  ComponentRegistry::Global().Register<Camera>("Camera");
  ComponentRegistry::Global().Register<Lifetime>("Lifetime");
}

}  // namespace ls
