/*
 * Joints register with the PhysicsWorld while enabled and turn their settings into a backend
 * constraint. Make fills a descriptor from the fields and the object's transform at the time of
 * the call, then returns the backend's id. Later edits to the fields don't reach a descriptor
 * already handed over.
 */
#include "platform/physics/physics.h"

namespace ls {

void Joint::OnEnabled() {
  world_ = &GetEngine().Require<PhysicsWorld>();
  world_->Add(*this);
}

void Joint::OnDisabled() {
  if (world_) world_->Remove(*this);
}

void Joint::SetConnectedBody(RigidBody* body) {
  connectedBody = body;
  // This only marks the joints as changed; no constraint is rebuilt here. Assigning connectedBody
  // directly skips the mark.
  if (world_) world_->jointsDirty_ = true;
}

float Joint::LimitExcess() const {
  // Zero also stands for a joint with no constraint, so callers can't tell that from a joint
  // within its limits.
  if (!world_ || id_ == kNoId || !world_->Backend().JointExists(id_)) return 0;
  return world_->Backend().JointLimitExcess(id_);
}

void CharacterJoint::Reflect(TypeBuilder<CharacterJoint>& t) {
  t.Field("connectedBody", &CharacterJoint::connectedBody);
  t.Field("swingLimit1", &CharacterJoint::swingLimit1);
  t.Field("swingLimit2", &CharacterJoint::swingLimit2);
  t.Field("lowTwistLimit", &CharacterJoint::lowTwistLimit);
  t.Field("highTwistLimit", &CharacterJoint::highTwistLimit);
  t.Field("axis", &CharacterJoint::axis);
  t.Field("swingAxis", &CharacterJoint::swingAxis);
  t.Field("anchor", &CharacterJoint::anchor);
}

JointId CharacterJoint::Make(PhysicsBackend& backend, BodyId body, BodyId connected) const {
  const SceneObject& o = Object();
  ConeTwistDesc d;
  d.body = body;
  d.connected = connected;
  d.anchor = o.TransformPoint(anchor);
  d.twistAxis = o.TransformDirection(axis);
  d.swingAxis = o.TransformDirection(swingAxis);
  d.swingLimit1 = swingLimit1;
  d.swingLimit2 = swingLimit2;
  d.lowTwistLimit = lowTwistLimit;
  d.highTwistLimit = highTwistLimit;
  return backend.AddConeTwist(d);
}

void HingeJoint::Reflect(TypeBuilder<HingeJoint>& t) {
  t.Field("connectedBody", &HingeJoint::connectedBody);
  t.Field("axis", &HingeJoint::axis);
  t.Field("minAngle", &HingeJoint::minAngle);
  t.Field("maxAngle", &HingeJoint::maxAngle);
  t.Field("anchor", &HingeJoint::anchor);
}

JointId HingeJoint::Make(PhysicsBackend& backend, BodyId body, BodyId connected) const {
  const SceneObject& o = Object();
  HingeDesc d;
  d.body = body;
  d.connected = connected;
  d.anchor = o.TransformPoint(anchor);
  d.axis = o.TransformDirection(axis);
  // Equal angles turn limits off rather than locking the hinge: 0 and 0 gives false, -30 and 60
  // gives true.
  d.useLimits = minAngle != maxAngle;
  d.minAngle = minAngle;
  d.maxAngle = maxAngle;
  return backend.AddHinge(d);
}

}  // namespace ls
