/*
 * Colliders enter the PhysicsWorld when enabled, leave it when disabled, and describe their
 * geometry as a ShapeDesc copied from their own fields, with no object transform applied.
 */
#include "platform/physics/physics.h"

namespace ls {

RigidBody* Collider::AttachedRigidBody() const {
  // With an id set, the answer comes from body_ without a look at the hierarchy.
  if (id_ != kNoId) return body_.Get();
  // The walk starts at the collider's own object, so the nearest active body wins: if the parent's
  // body is disabled, the grandparent's is returned.
  for (const SceneObject* o = &Object(); o; o = o->Parent())
    for (auto& c : o->Components())
      if (auto* body = c->As<RigidBody>(); body && c->IsActiveAndEnabled()) return body;
  return nullptr;
}

void Collider::OnEnabled() {
  world_ = &GetEngine().Require<PhysicsWorld>();
  world_->Add(*this);
}

void Collider::OnDisabled() {
  if (world_) world_->Remove(*this);
}

void BoxCollider::Reflect(TypeBuilder<BoxCollider>& t) {
  t.Field("center", &BoxCollider::center);
  t.Field("size", &BoxCollider::size);
  t.Field("isTrigger", &BoxCollider::isTrigger);
}

ShapeDesc BoxCollider::LocalShape() const {
  // isTrigger isn't carried in the ShapeDesc, so code that needs it must read the collider.
  ShapeDesc s;
  s.kind = ShapeKind::Box;
  s.center = center;
  s.size = size;
  return s;
}

void SphereCollider::Reflect(TypeBuilder<SphereCollider>& t) {
  t.Field("center", &SphereCollider::center);
  t.Field("radius", &SphereCollider::radius);
  t.Field("isTrigger", &SphereCollider::isTrigger);
}

ShapeDesc SphereCollider::LocalShape() const {
  ShapeDesc s;
  s.kind = ShapeKind::Sphere;
  s.center = center;
  s.radius = radius;
  return s;
}

void CapsuleCollider::Reflect(TypeBuilder<CapsuleCollider>& t) {
  t.Field("center", &CapsuleCollider::center);
  t.Field("radius", &CapsuleCollider::radius);
  t.Field("height", &CapsuleCollider::height);
  t.Field("direction", &CapsuleCollider::direction);
  t.Field("isTrigger", &CapsuleCollider::isTrigger);
}

ShapeDesc CapsuleCollider::LocalShape() const {
  ShapeDesc s;
  s.kind = ShapeKind::Capsule;
  s.center = center;
  s.radius = radius;
  s.height = height;
  s.direction = direction;
  return s;
}

}  // namespace ls
