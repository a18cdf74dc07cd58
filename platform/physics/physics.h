#pragma once
// Physics for scene objects: rigid bodies, colliders, joints, ray casts and contacts. The one
// header that game code includes for physics.
//
//   auto* rb = object->Add<ls::RigidBody>();
//   object->Add<ls::BoxCollider>()->size = {1, 2, 1};
//   rb->AddForce({0, 0, 500}, ls::ForceMode::Impulse);
//   ls::RaycastHit hit;
//   if (engine.Require<ls::PhysicsWorld>().Raycast(origin, direction, hit)) hit.transform->name;
//
// Physics steps once per engine fixed step of scaled time, so slow motion slows it and a time
// scale of 0 stops it. Kinematic bodies follow their transforms; dynamic bodies drive theirs
// and are shown between their last two steps; bodies at rest sleep and cost nothing until
// something wakes them. Trigger and collision enters reach the components that derive from
// ContactListener after the step, in a stable order. How much work a step does is the
// backend's StepSettings (`Backend().SetStepSettings`).
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics_backend.h"

namespace ls {

class RigidBody;
class Collider;
class PhysicsWorld;

// What a component derives from, beside Component, to hear of contacts: the world calls these
// after the step on every listener of the collider's object and then of its rigid body's object.
//
//   class Fuse : public ls::Component, public ls::ContactListener {
//     void OnTriggerEntered(ls::Collider& other) override;
//   };
class ContactListener {
 public:
  virtual void OnTriggerEntered(Collider& other) { (void)other; }
  virtual void OnCollisionEntered(Collider& other) { (void)other; }

 protected:
  ~ContactListener() = default;
};

constexpr uint32_t kAllLayers = 0xffffffffu;
// Layer 2 is the layer that rays pass through unless asked for explicitly.
constexpr int kIgnoreRaycastLayer = 2;
constexpr uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);
constexpr float kInfiniteDistance = std::numeric_limits<float>::infinity();

// Registers RigidBody, the colliders and the joints with the scene loader (safe to repeat).
void RegisterPhysicsComponents();

// Kept outside the components' own memory by the world: where a component's record is.
constexpr uint32_t kNoPhysicsRecord = 0xffffffffu;

class RigidBody : public Component {
 public:
  // Every step compares these with what the backend has: they start a cache line of their own,
  // which holds all that the comparison reads.
  alignas(64) float mass = 1;
  float drag = 0;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  bool detectCollisions = true;
  bool freezeRotation = false;

 private:
  BodyDesc applied_;    // the fields the backend has
  int16_t layer_ = -1;  // the layer the backend has
  bool moreRiders_ = false;
  BodyId body_ = kNoId;
  SceneObject* home_ = nullptr;  // Object(), next to what the step reads
  Collider* rider_ = nullptr;    // riders_.front(), or none

 public:
  static void Reflect(TypeBuilder<RigidBody>& t);

  // Field changes take effect at the next step or at the next call below, whichever is first;
  // these apply at once.
  void SetKinematic(bool kinematic);
  void SetDetectCollisions(bool detect);

  Vec3 Velocity() const;
  void SetVelocity(Vec3 v);
  Vec3 AngularVelocity() const;  // radians per second, world axes
  void SetAngularVelocity(Vec3 w);
  Vec3 WorldCenterOfMass() const;

  void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(Vec3 force, ForceMode mode = ForceMode::Force);  // the body's own axes
  void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
  // A blast at `center` that fades to nothing at `radius` (0: no fading), pushing along the line
  // from the centre to the body, lifted by `upwardsModifier` (the blast acts as if that far
  // below its centre).
  void AddExplosionForce(float force, Vec3 center, float radius, float upwardsModifier = 0,
                         ForceMode mode = ForceMode::Force);

  bool IsSleeping() const;
  void WakeUp();

  void OnEnabled() override;
  void OnDisabled() override;

 private:
  friend class PhysicsWorld;
  BodyDesc Desc() const;
  bool Ready();  // has a body in the backend with these fields, creating it when due
  std::vector<Collider*> riders_;  // placed colliders on this body's own object
  uint32_t rec_ = kNoPhysicsRecord;
  PhysicsWorld* world_ = nullptr;
  int depth_ = 0;
  Pose previous_, current_;  // the last two steps' poses, for drawing in between
  bool asleep_ = false;      // slept through the last step: nothing to write or draw between
};

class Collider : public Component {
 private:
  // What the step does not compare comes first, so that the fields below, what the step
  // compares them with and the shapes' own fields share one cache line.
  friend class PhysicsWorld;
  ColliderId id_ = kNoId;
  uint32_t rec_ = kNoPhysicsRecord;
  PhysicsWorld* world_ = nullptr;
  ComponentRef<RigidBody> body_;
  ShapeDesc rawShape_;      // LocalShape() when last applied
  ShapeDesc appliedShape_;  // scaled
  Pose appliedPose_;
  uint64_t serial_ = 0;  // order of first arrival in the world

 public:
  alignas(64) Vec3 center{0};
  bool isTrigger = false;

 protected:
  // The ShapeKind of the shapes below, whose fields the step compares without a virtual call;
  // -1 for others.
  int8_t polledKind_ = -1;

 private:
  bool appliedTrigger_ = false;
  int8_t layer_ = 0;
  Vec3 appliedCenter_{0};  // rawShape_.center
  // rawShape_'s own fields, for the shapes below: a box's size, a sphere's radius, a capsule's
  // radius, height and direction.
  float appliedDims_[3] = {0, 0, 0};

 public:
  // The rigid body this collider moves with: its own object's or the nearest ancestor's.
  RigidBody* AttachedRigidBody() const;

  void OnEnabled() override;
  void OnDisabled() override;

 protected:
  // The shape in the collider object's frame, before scale.
  virtual ShapeDesc LocalShape() const = 0;
};

class BoxCollider : public Collider {
 public:
  Vec3 size{1};
  BoxCollider() { polledKind_ = static_cast<int8_t>(ShapeKind::Box); }
  static void Reflect(TypeBuilder<BoxCollider>& t);

 protected:
  ShapeDesc LocalShape() const final;
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
  SphereCollider() { polledKind_ = static_cast<int8_t>(ShapeKind::Sphere); }
  static void Reflect(TypeBuilder<SphereCollider>& t);

 protected:
  ShapeDesc LocalShape() const final;
};

class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2;
  int direction = 1;  // 0 x, 1 y, 2 z
  CapsuleCollider() { polledKind_ = static_cast<int8_t>(ShapeKind::Capsule); }
  static void Reflect(TypeBuilder<CapsuleCollider>& t);

 protected:
  ShapeDesc LocalShape() const final;
};

// Joints sit on the child body and hold it to `connectedBody` (or to the world when it is
// none) at `anchor`, a point of the joint's own object. They take the pose of the moment both
// bodies exist as their rest pose. A joint in place costs nothing per step: the world looks at
// joints again only when bodies or joints come or go, or through SetConnectedBody.
class Joint : public Component {
 public:
  ComponentRef<RigidBody> connectedBody;  // once enabled, set it through SetConnectedBody
  Vec3 anchor{0};

  // Holds the body to `body` (none: to the world) from the next step on.
  void SetConnectedBody(RigidBody* body);
  // Degrees outside the limits right now (0 within, or when the joint is not in place).
  float LimitExcess() const;

  void OnEnabled() override;
  void OnDisabled() override;

 protected:
  virtual JointId Make(PhysicsBackend& backend, BodyId body, BodyId connected) const = 0;

 private:
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;
  JointId id_ = kNoId;
  BodyId madeFor_ = kNoId, madeWith_ = kNoId;
  const Component* madeWithBody_ = nullptr;  // connectedBody.SetTo() when made
  ComponentRef<RigidBody> ownBody_;          // found again only when bodies come or go
};

class CharacterJoint : public Joint {
 public:
  float swingLimit1 = 40;  // about swingAxis
  float swingLimit2 = 40;  // about axis x swingAxis
  float lowTwistLimit = -20;
  float highTwistLimit = 70;
  Vec3 axis{1, 0, 0};  // twist axis, in the object's own axes
  Vec3 swingAxis{0, 1, 0};
  static void Reflect(TypeBuilder<CharacterJoint>& t);

 protected:
  JointId Make(PhysicsBackend& backend, BodyId body, BodyId connected) const override;
};

class HingeJoint : public Joint {
 public:
  Vec3 axis{1, 0, 0};
  float minAngle = 0;  // degrees; equal limits leave the hinge free
  float maxAngle = 0;
  static void Reflect(TypeBuilder<HingeJoint>& t);

 protected:
  JointId Make(PhysicsBackend& backend, BodyId body, BodyId connected) const override;
};

struct RaycastHit {
  Collider* collider = nullptr;
  Vec3 point{0};
  Vec3 normal{0};
  float distance = 0;
  RigidBody* rigidBody = nullptr;
  // The rigid body's object, or the collider's own when it has no rigid body.
  SceneObject* transform = nullptr;
};

class PhysicsWorld : public EngineSystem {
 public:
  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld() override;

  // The closest hit, trigger colliders included, in the scene as it is now. It brings nothing
  // up to date for the step: a run steps the same with and without rays.
  bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance = kInfiniteDistance,
               uint32_t layerMask = kDefaultRaycastLayers);
  bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfiniteDistance,
               uint32_t layerMask = kDefaultRaycastLayers) {
    return Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask);
  }

  void SetLayerCollision(int layerA, int layerB, bool collide);
  bool LayersCollide(int layerA, int layerB) const;
  Vec3 Gravity() const { return backend_.Gravity(); }
  void SetGravity(Vec3 g) { backend_.SetGravity(g); }

  // Brings the bodies, colliders and joints up to date with the scene now (structure, fields,
  // what moved), instead of at the next step.
  void SyncTransforms();
  int64_t StepCount() const { return steps_; }
  PhysicsBackend& Backend() { return backend_; }

  void OnFixedStepEnd(float dt) override;
  // Shows every dynamic body between its last two steps' poses, by the time since the last step.
  void OnInterpolate() override;

 private:
  friend class RigidBody;
  friend class Collider;
  friend class Joint;

  void Add(RigidBody& rb);
  void Remove(RigidBody& rb);
  void Add(Collider& c);
  void Remove(Collider& c);
  void Add(Joint& j);
  void Remove(Joint& j);

  // What the per-step passes over moved objects and the ray read of a body or collider, kept in
  // the world's own arrays (index: the component's rec_) so that they need not reach the
  // component itself.
  struct BodyRecord {
    BodyId id = kNoId;
    uint64_t writtenVersion = 0;
    Pose written;     // the pose physics last put on the transform, or last took from it
    float reach = 0;  // how far the riders reach from the object's origin
    bool reachKnown = false;
    bool kinematic = false;  // as the backend has it
  };
  struct ColliderRecord {
    ColliderId id = kNoId;
    uint64_t version = 0;     // the object's TransformVersion() when last looked at
    uint64_t scaleEpoch = 0;  // SceneObject::ScaleEpoch() when the scale was last looked at
    Vec3 scale{1};            // a world scale that gives the backend's shape
    uint32_t owner = kNoPhysicsRecord;  // the body's record
    bool riding = false;                // placed on its body's own object: looked at with the body
  };
  BodyRecord& Rec(const RigidBody& rb) { return bodyRecs_[rb.rec_]; }
  ColliderRecord& Rec(const Collider& c) { return colliderRecs_[c.rec_]; }
  template <class Record>
  static uint32_t NewRecord(std::vector<Record>& records, std::vector<uint32_t>& free);

  void SyncStructure();
  void ApplyDesc(RigidBody& rb);
  // Fields and layers of every body and collider; colliders to rebuild go to `stale`.
  void SyncFields(std::vector<Collider*>& stale);
  // Poses of what moved since the last look (the engine lists watched objects that moved).
  void SyncMoved(std::vector<Collider*>& stale);
  void SyncPose(RigidBody& rb, BodyRecord& r, SceneObject& o);
  // A placed collider whose pose in the backend is older than its object's.
  bool Behind(const Collider& c, const ColliderRecord& r, const SceneObject& o) const;
  float Reach(RigidBody& rb, BodyRecord& r);
  // A placed collider's layer up to date; true when its shape or trigger switch changed.
  bool FieldsStale(Collider& c, int layer);
  // A moved collider's static pose up to date; true when it must be rebuilt.
  bool PoseStale(Collider& c, ColliderRecord& r, SceneObject& o);
  void Rebuild(std::vector<Collider*>& stale);
  void SyncJoints();
  void PlaceCollider(Collider& c);
  void DropCollider(Collider& c);
  void RidersChanged(RigidBody& rb);
  // Bodies with a backend body that physics moves, parents before children.
  const std::vector<RigidBody*>& DynamicBodies();
  void WriteDynamicPoses();
  void DeliverContacts();
  Collider* ColliderOf(ColliderId id) const;
  // The body a collider rides on: the nearest one in the world, on its object or above.
  RigidBody* FindOwner(const Collider& c);
  // Drops the colliders at or below `o` whose body is no longer the one they ride on.
  void RehomeBelow(const SceneObject& o);
  void FindTypes();

  // What the world holds of one watched object: its body and colliders, when there are no more
  // than fit here (else `mixed`, and a moved object's components are looked through).
  struct Mirror {
    RigidBody* body = nullptr;
    Collider* colliders[2] = {nullptr, nullptr};
    uint32_t bodyRec = kNoPhysicsRecord;
    uint32_t colliderRecs[2] = {kNoPhysicsRecord, kNoPhysicsRecord};
    uint8_t colliderCount = 0;
    bool mixed = false;
    uint32_t uses = 0;
  };
  Mirror& MirrorOf(SceneObject& o);
  void Unmirror(SceneObject& o, const Component& c);
  template <class RigidBodyStep, class ColliderStep>
  void ForMirrored(SceneObject& o, RigidBodyStep onBody, ColliderStep onCollider);

  // A contact pair of the step, keyed by the colliders' order of arrival.
  struct KeyedContact {
    uint64_t a, b;
    Collider* ca;
    Collider* cb;
    bool trigger;
  };

  Engine& engine_;
  PhysicsBackend backend_;
  std::vector<Mirror> mirrors_;  // index: SceneObject::WatchSlot
  std::vector<BodyRecord> bodyRecs_;
  std::vector<uint32_t> freeBodyRecs_;
  std::vector<ColliderRecord> colliderRecs_;
  std::vector<uint32_t> freeColliderRecs_;
  // Kept between steps so that a step allocates nothing.
  std::vector<Collider*> stale_;
  std::vector<KeyedContact> keyed_, entered_;
  std::vector<std::pair<uint64_t, uint64_t>> currentKeys_;
  std::vector<uint32_t> freeMirrors_;
  std::vector<RigidBody*> bodies_;   // parents before children
  std::vector<RigidBody*> dynamic_;  // see DynamicBodies
  bool dynamicDirty_ = true;
  std::vector<Collider*> colliders_;
  std::vector<Collider*> loose_;  // placed colliders not riding on their body's own object
  std::vector<Joint*> joints_;
  std::vector<Collider*> byId_;                              // index: backend collider id
  std::vector<std::pair<uint64_t, uint64_t>> previousKeys_;  // pairs of collider serials
  uint64_t nextSerial_ = 1;
  bool structureDirty_ = false;
  bool bodiesUnsorted_ = false;
  bool jointsDirty_ = true;
  // Exact types, compared instead of cast on paths that run every step.
  const TypeInfo* rigidBodyType_ = nullptr;
  std::vector<const TypeInfo*> colliderTypes_;
  double sinceStep_ = 0;  // scaled time since the last step, for drawing in between
  float lastDt_ = 0.02f;
  int64_t steps_ = 0;
};

}  // namespace ls
