/*
 * Exposes a rigid body component's settings and motion to the rest of the engine, while the
 * simulated body itself lives in the backend of the physics world. Enabling the component
 * registers it with that world, and body_ stays kNoId for as long as no body exists. Calls that
 * change something go through Ready(), which obtains the body and pushes the current fields first.
 * Queries skip that step and return a fallback when there is no body.
 */
#include <cmath>

#include "platform/physics/physics.h"

namespace ls {

void RigidBody::Reflect(TypeBuilder<RigidBody>& t) {
  t.Field("mass", &RigidBody::mass);
  t.Field("drag", &RigidBody::drag);
  t.Field("angularDrag", &RigidBody::angularDrag);
  t.Field("useGravity", &RigidBody::useGravity);
  t.Field("isKinematic", &RigidBody::isKinematic);
  t.Field("detectCollisions", &RigidBody::detectCollisions);
  t.Field("freezeRotation", &RigidBody::freezeRotation);
}

BodyDesc RigidBody::Desc() const {
  BodyDesc d;
  d.mass = mass;
  d.drag = drag;
  d.angularDrag = angularDrag;
  d.useGravity = useGravity;
  d.isKinematic = isKinematic;
  d.detectCollisions = detectCollisions;
  d.freezeRotation = freezeRotation;
  return d;
}

void RigidBody::OnEnabled() {
  world_ = &GetEngine().Require<PhysicsWorld>();
  world_->Add(*this);
}

void RigidBody::OnDisabled() {
  if (world_) world_->Remove(*this);
}

// Syncs the world's structure only if the body is missing, then checks the id again because the
// sync may still leave none. On success the fields are reapplied each time, so direct edits to
// mass or drag take effect before the caller's own change.
bool RigidBody::Ready() {
  if (!world_) return false;
  if (body_ == kNoId) world_->SyncStructure();
  if (body_ == kNoId) return false;
  world_->ApplyDesc(*this);
  return true;
}

// The field is stored even if Ready() fails, so the setting survives until a later Desc() reads
// it.
void RigidBody::SetKinematic(bool kinematic) {
  isKinematic = kinematic;
  Ready();
}

void RigidBody::SetDetectCollisions(bool detect) {
  detectCollisions = detect;
  Ready();
}

Vec3 RigidBody::Velocity() const {
  return body_ != kNoId ? world_->Backend().Velocity(body_) : Vec3(0);
}

void RigidBody::SetVelocity(Vec3 v) {
  if (Ready()) world_->Backend().SetVelocity(body_, v);
}

Vec3 RigidBody::AngularVelocity() const {
  return body_ != kNoId ? world_->Backend().AngularVelocity(body_) : Vec3(0);
}

void RigidBody::SetAngularVelocity(Vec3 w) {
  if (Ready()) world_->Backend().SetAngularVelocity(body_, w);
}

Vec3 RigidBody::WorldCenterOfMass() const {
  return body_ != kNoId ? world_->Backend().CenterOfMass(body_) : Object().Position();
}

void RigidBody::AddForce(Vec3 force, ForceMode mode) {
  if (Ready()) world_->Backend().AddForce(body_, force, mode);
}

// Rotates the force from the body's axes into world axes using the backend's current pose.
void RigidBody::AddRelativeForce(Vec3 force, ForceMode mode) {
  if (Ready())
    world_->Backend().AddForce(body_, world_->Backend().BodyPose(body_).rotation * force, mode);
}

void RigidBody::AddTorque(Vec3 torque, ForceMode mode) {
  if (Ready()) world_->Backend().AddTorque(body_, torque, mode);
}

void RigidBody::AddRelativeTorque(Vec3 torque, ForceMode mode) {
  if (Ready())
    world_->Backend().AddTorque(body_, world_->Backend().BodyPose(body_).rotation * torque, mode);
}

void RigidBody::AddForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode) {
  if (Ready()) world_->Backend().AddForceAtPosition(body_, force, worldPoint, mode);
}

void RigidBody::AddExplosionForce(float force, Vec3 center, float radius, float upwardsModifier,
                                  ForceMode mode) {
  if (!Ready()) return;
  Vec3 target = world_->Backend().CenterOfMass(body_);
  // Lowering the origin tilts the push upward without affecting falloff: for a body 3 units
  // sideways and a modifier of 4, away is (3, 4, 0) and the direction (0.6, 0.8, 0).
  Vec3 blast = center - Vec3(0, upwardsModifier, 0);
  Vec3 away = target - blast;
  float distance = glm::length(away);
  if (radius > 0 && glm::length(target - center) > radius) return;
  // Falloff is linear from the real centre: distance 3 in radius 10 gives 0.7. A radius of zero or
  // less means full force at any distance.
  float share = radius > 0 ? 1 - std::min(glm::length(target - center) / radius, 1.0f) : 1;
  // A body at the very centre is thrown straight up.
  Vec3 dir = distance > 1e-5f ? away / distance : Vec3(0, 1, 0);
  world_->Backend().AddForce(body_, dir * (force * share), mode);
}

bool RigidBody::IsSleeping() const {
  return body_ != kNoId && world_->Backend().IsSleeping(body_);
}

void RigidBody::WakeUp() {
  if (Ready()) world_->Backend().WakeUp(body_);
}

}  // namespace ls
