#pragma once
// The physics machinery behind the scene components: bodies, collider shapes, joints, ray casts
// and contact tracking, in world terms only (no scene objects). Bullet lives in
// bullet_backend.cpp alone; this header is free of it so tests and tools can drive the backend
// without the scene graph.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/math.h"

namespace ls {

// How AddForce and AddTorque treat their vector.
enum class ForceMode {
  Force,          // mass considered, spread over one step
  Acceleration,   // mass ignored, spread over one step
  Impulse,        // mass considered, at once
  VelocityChange  // mass ignored, at once
};

struct Pose {
  Vec3 position{0};
  Quat rotation{1, 0, 0, 0};
};

enum class ShapeKind { Box, Sphere, Capsule };

// A collider's shape in its own (unscaled) frame; scale is already folded into the sizes.
struct ShapeDesc {
  ShapeKind kind = ShapeKind::Box;
  Vec3 center{0};
  Vec3 size{1};         // box: full extents
  float radius = 0.5f;  // sphere, capsule
  float height = 2;     // capsule: end to end, caps included
  int direction = 1;    // capsule axis: 0 x, 1 y, 2 z
  bool operator==(const ShapeDesc&) const = default;
};

struct BodyDesc {
  float mass = 1;
  float drag = 0;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  bool detectCollisions = true;
  bool freezeRotation = false;
  bool operator==(const BodyDesc&) const = default;
};

// Ids name a slot and the slot's generation: once its body, collider or joint is removed an id
// stays dead, even after the slot is reused. The backend refuses a dead id (one log line the
// first time, the call does nothing and reads as empty), so a component holding on to one
// past its body's removal cannot reach another's.
using BodyId = uint64_t;
using ColliderId = uint64_t;
using JointId = uint64_t;
constexpr uint64_t kNoId = 0;
// The slot part of an id, from 1: a dense index for tables kept beside the backend's.
constexpr uint32_t SlotOf(uint64_t id) {
  return static_cast<uint32_t>(id & 0xffffffffu);
}

// A cone with an elliptical swing limit and an asymmetric twist limit, angles in degrees. The
// anchor and axes are world values at the moment the joint is made; the joint keeps the two
// bodies' relative pose of that moment as its rest pose.
struct ConeTwistDesc {
  BodyId body = kNoId;
  BodyId connected = kNoId;  // none: the joint holds the body to the world
  Vec3 anchor{0};
  Vec3 twistAxis{1, 0, 0};
  Vec3 swingAxis{0, 1, 0};
  float swingLimit1 = 0;  // about swingAxis
  float swingLimit2 = 0;  // about twistAxis x swingAxis
  float lowTwistLimit = 0;
  float highTwistLimit = 0;
};

struct HingeDesc {
  BodyId body = kNoId;
  BodyId connected = kNoId;
  Vec3 anchor{0};
  Vec3 axis{1, 0, 0};
  bool useLimits = false;
  float minAngle = 0;  // degrees
  float maxAngle = 0;
};

// Rays of unlimited length still need an end point: they end this far from their origin.
constexpr float kLongestRay = 100000.0f;

struct BackendRayHit {
  ColliderId collider = kNoId;
  Vec3 point{0};
  Vec3 normal{0};
  float distance = 0;
};

// Two colliders in contact after a step, `a` < `b`.
struct ContactPair {
  ColliderId a = kNoId;
  ColliderId b = kNoId;
  bool trigger = false;  // at least one of them is a trigger
  bool operator==(const ContactPair&) const = default;
  auto operator<=>(const ContactPair&) const = default;
};

// How much work a step does, and when bodies at rest stop costing any. The defaults are the
// game's; earlier settings stay expressible so the benchmark can compare against them.
struct StepSettings {
  // Bullet steps inside one engine step: at 0.02 s a single one lets a landing ragdoll's hands
  // and feet sink through the ground.
  int substeps = 2;
  int solverIterations = 10;  // for contacts
  // For each joint, which is soft and needs more. Bullet solves the contacts of an island as
  // many times as its joints, so every iteration here costs each contact of a figure too.
  int jointSolverIterations = 12;
  bool splitImpulse = true;  // pushes out of penetration without adding velocity
  // Share of a contact's penetration pushed out per substep, and the depth beyond which the
  // split impulse does it (shallower ones are pushed out through their velocity, which throws a
  // resting limb up again).
  float contactErp = 0.8f;
  float splitImpulseDepth = 0.0f;
  // Asks for a dynamic body that moves further in a substep than half its thinnest collider to
  // be swept along its move. Bullet sweeps only convex shapes and every body here is a compound,
  // so today it changes nothing; the ragdoll settings were judged with it on, as they run.
  bool sweepFastBodies = true;
  // Seconds a body (with everything it touches or is joined to) must stay below its sleeping
  // speeds before it sleeps and costs nothing more until something wakes it.
  float sleepDelay = 0.7f;
  // Bodies held by joints: damping that lets a chain settle, and the speeds below which it may
  // sleep (metres and radians per second). A figure on the ground keeps small twitches of its
  // hands and feet that are quicker than they look, hence the spin.
  float jointedDrag = 0.05f;
  float jointedAngularDrag = 2.0f;
  float jointedSleepSpeed = 1.6f;
  float jointedSleepSpin = 4.0f;
  bool operator==(const StepSettings&) const = default;

  // What every step did before the settings above were tuned, for comparison.
  static StepSettings Earlier() {
    StepSettings s;
    s.jointSolverIterations = 20;
    s.contactErp = 0.2f;
    s.splitImpulseDepth = 0.04f;
    s.sweepFastBodies = false;
    s.sleepDelay = 2.0f;
    s.jointedSleepSpin = 2.5f;
    return s;
  }
};

class PhysicsBackend {
 public:
  PhysicsBackend();
  ~PhysicsBackend();
  PhysicsBackend(const PhysicsBackend&) = delete;
  PhysicsBackend& operator=(const PhysicsBackend&) = delete;

  // Bodies. A body's pose is its object's pose; its centre of mass follows from its colliders.
  BodyId AddBody(const BodyDesc& desc, const Pose& pose, int layer = 0);
  void RemoveBody(BodyId body);  // with its colliders and joints
  // Switching between kinematic and dynamic keeps the pose and starts from rest.
  void SetBodyDesc(BodyId body, const BodyDesc& desc);
  const BodyDesc& GetBodyDesc(BodyId body) const;
  // Kinematic bodies move there during the next step and carry what they touch along;
  // dynamic bodies are placed there at once.
  void SetBodyPose(BodyId body, const Pose& pose);
  Pose BodyPose(BodyId body) const;
  Vec3 CenterOfMass(BodyId body) const;  // world
  void SetBodyLayer(BodyId body, int layer);
  Vec3 Velocity(BodyId body) const;
  void SetVelocity(BodyId body, Vec3 v);
  Vec3 AngularVelocity(BodyId body) const;  // radians per second, world axes
  void SetAngularVelocity(BodyId body, Vec3 w);
  void AddForce(BodyId body, Vec3 force, ForceMode mode);
  void AddTorque(BodyId body, Vec3 torque, ForceMode mode);
  void AddForceAtPosition(BodyId body, Vec3 force, Vec3 worldPoint, ForceMode mode);
  bool IsSleeping(BodyId body) const;
  void WakeUp(BodyId body);

  // Colliders. With a body, `pose` is relative to the body's pose and the collider moves with
  // it; without one it is the collider's world pose and the collider is static.
  ColliderId AddCollider(const ShapeDesc& shape, bool isTrigger, BodyId body, const Pose& pose,
                         int layer);
  void RemoveCollider(ColliderId collider);
  void SetStaticColliderPose(ColliderId collider, const Pose& pose);
  void SetColliderLayer(ColliderId collider, int layer);
  BodyId ColliderBody(ColliderId collider) const;

  // All pairs of layers collide until told otherwise.
  void SetLayerCollision(int layerA, int layerB, bool collide);
  bool LayersCollide(int layerA, int layerB) const;

  JointId AddConeTwist(const ConeTwistDesc& desc);
  JointId AddHinge(const HingeDesc& desc);
  void RemoveJoint(JointId joint);
  bool JointExists(JointId joint) const;
  // How far, in degrees, the bodies' relative pose lies outside the joint's limits (0 within).
  float JointLimitExcess(JointId joint) const;

  // One step of `dt` seconds; contacts are those the step found.
  void Step(float dt);
  const StepSettings& GetStepSettings() const;
  void SetStepSettings(const StepSettings& settings);
  const std::vector<ContactPair>& Contacts() const;

  // The closest hit along the ray among colliders that `accept` lets through (all when empty).
  // `maxDistance` may be infinite. Neither this nor RaycastShape changes what a step does.
  bool Raycast(Vec3 origin, Vec3 direction, float maxDistance,
               const std::function<bool(ColliderId)>& accept, BackendRayHit& hit) const;
  // The hit on one shape at `pose` (its frame before `shape.center`) outside the world, as if it
  // were a collider of its own there: for what the world holds elsewhere or not yet. The hit
  // names no collider.
  static bool RaycastShape(const ShapeDesc& shape, const Pose& pose, Vec3 origin, Vec3 direction,
                           float maxDistance, BackendRayHit& hit);

  Vec3 Gravity() const;
  void SetGravity(Vec3 g);
  int BodyCount() const;
  int ColliderCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ls
