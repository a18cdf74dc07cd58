#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/physics/physics.h"

namespace ls {

namespace {

Pose WorldPose(const SceneObject& o) {
  return {o.Position(), o.Rotation()};
}

bool Near(const Pose& a, const Pose& b) {
  return glm::all(glm::lessThan(glm::abs(a.position - b.position), Vec3(1e-4f))) &&
         std::abs(glm::dot(a.rotation, b.rotation)) > 1 - 1e-6f;
}

// `child` in the frame of `parent`, both world poses.
Pose Relative(const Pose& parent, const Pose& child) {
  Quat inv = glm::inverse(parent.rotation);
  return {inv * (child.position - parent.position), glm::normalize(inv * child.rotation)};
}

ShapeDesc Scaled(ShapeDesc s, Vec3 scale) {
  scale = glm::abs(scale);
  s.center *= scale;
  switch (s.kind) {
    case ShapeKind::Box:
      s.size *= scale;
      break;
    case ShapeKind::Sphere:
      s.radius *= std::max({scale.x, scale.y, scale.z});
      break;
    case ShapeKind::Capsule: {
      int a = std::clamp(s.direction, 0, 2);
      s.height *= scale[a];
      s.radius *= std::max(scale[(a + 1) % 3], scale[(a + 2) % 3]);
      break;
    }
  }
  return s;
}

// How far a shape reaches from its own frame's origin, at most (sizes already scaled).
float ShapeReach(const ShapeDesc& s) {
  float extent = 0;
  switch (s.kind) {
    case ShapeKind::Box:
      extent = 0.5f * glm::length(glm::abs(s.size));
      break;
    case ShapeKind::Sphere:
      extent = std::abs(s.radius);
      break;
    case ShapeKind::Capsule:
      extent = std::max(0.5f * std::abs(s.height), std::abs(s.radius));
      break;
  }
  return glm::length(s.center) + extent;
}

// A ray's segment: unit direction, finite length.
struct RaySpan {
  Vec3 origin;
  Vec3 direction;
  float length;
};

// Whether a sphere comes near the ray's segment, with room for Bullet's margins.
bool Reaches(const RaySpan& ray, Vec3 center, float radius) {
  Vec3 v = center - ray.origin;
  float t = std::clamp(glm::dot(v, ray.direction), 0.0f, ray.length);
  Vec3 off = v - ray.direction * t;
  float r = radius * 1.01f + 0.01f;
  return glm::dot(off, off) <= r * r;
}

int Depth(const SceneObject& o) {
  int d = 0;
  for (const SceneObject* p = o.Parent(); p; p = p->Parent()) ++d;
  return d;
}

}  // namespace

void RegisterPhysicsComponents() {
  ComponentRegistry& r = ComponentRegistry::Global();
  r.Register<RigidBody>("RigidBody");
  r.Register<BoxCollider>("BoxCollider");
  r.Register<SphereCollider>("SphereCollider");
  r.Register<CapsuleCollider>("CapsuleCollider");
  r.Register<CharacterJoint>("CharacterJoint");
  r.Register<HingeJoint>("HingeJoint");
}

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(engine) {}
PhysicsWorld::~PhysicsWorld() = default;

// ---- registration of live components ----------------------------------------------------------

template <class Record>
uint32_t PhysicsWorld::NewRecord(std::vector<Record>& records, std::vector<uint32_t>& free) {
  uint32_t slot;
  if (!free.empty()) {
    slot = free.back();
    free.pop_back();
  } else {
    slot = static_cast<uint32_t>(records.size());
    records.emplace_back();
  }
  records[slot] = Record{};
  return slot;
}

PhysicsWorld::Mirror& PhysicsWorld::MirrorOf(SceneObject& o) {
  if (o.WatchSlot() == SceneObject::kNoWatchSlot) o.SetWatchSlot(NewRecord(mirrors_, freeMirrors_));
  Mirror& m = mirrors_[o.WatchSlot()];
  ++m.uses;
  return m;
}

void PhysicsWorld::Unmirror(SceneObject& o, const Component& c) {
  uint32_t slot = o.WatchSlot();
  assert(slot < mirrors_.size() && "a component left the world that never came");
  Mirror& m = mirrors_[slot];
  if (m.body == &c) {
    m.body = nullptr;
    m.bodyRec = kNoPhysicsRecord;
  }
  for (uint8_t i = 0; i < m.colliderCount; ++i)
    if (m.colliders[i] == &c) {
      --m.colliderCount;
      m.colliders[i] = m.colliders[m.colliderCount];
      m.colliderRecs[i] = m.colliderRecs[m.colliderCount];
      m.colliders[m.colliderCount] = nullptr;
      m.colliderRecs[m.colliderCount] = kNoPhysicsRecord;
      break;
    }
  if (--m.uses == 0) {
    freeMirrors_.push_back(slot);
    o.SetWatchSlot(SceneObject::kNoWatchSlot);
  }
}

// Calls `onBody` for the object's rigid bodies and `onCollider` for its colliders in this world,
// each with its record. An object that is not mixed is done without reaching its components.
template <class RigidBodyStep, class ColliderStep>
void PhysicsWorld::ForMirrored(SceneObject& o, RigidBodyStep onBody, ColliderStep onCollider) {
  uint32_t slot = o.WatchSlot();
  if (slot == SceneObject::kNoWatchSlot) return;
  const Mirror& m = mirrors_[slot];
  if (!m.mixed) {
    if (m.body) onBody(*m.body, bodyRecs_[m.bodyRec]);
    for (uint8_t i = 0; i < m.colliderCount; ++i)
      onCollider(*m.colliders[i], colliderRecs_[m.colliderRecs[i]]);
    return;
  }
  FindTypes();
  for (auto& comp : o.Components()) {
    const TypeInfo* type = &comp->Type();
    if (type == rigidBodyType_) {
      auto* rb = static_cast<RigidBody*>(comp.get());
      if (rb->world_ == this) onBody(*rb, Rec(*rb));
    } else if (std::find(colliderTypes_.begin(), colliderTypes_.end(), type) !=
               colliderTypes_.end()) {
      auto* c = static_cast<Collider*>(comp.get());
      if (c->world_ == this) onCollider(*c, Rec(*c));
    }
  }
}

void PhysicsWorld::Add(RigidBody& rb) {
  rb.home_ = &rb.Object();
  rb.rec_ = NewRecord(bodyRecs_, freeBodyRecs_);
  rb.Object().Watch();
  Mirror& m = MirrorOf(rb.Object());
  if (m.body) {
    m.mixed = true;
  } else {
    m.body = &rb;
    m.bodyRec = rb.rec_;
  }
  bodies_.push_back(&rb);
  structureDirty_ = true;
  jointsDirty_ = true;
  bodiesUnsorted_ = true;
}

void PhysicsWorld::Remove(RigidBody& rb) {
  Unmirror(rb.Object(), rb);
  rb.Object().Unwatch();
  std::erase(bodies_, &rb);
  std::erase(dynamic_, &rb);
  if (rb.body_ != kNoId) {
    // The backend takes the body's colliders and joints with it; they find a new home later.
    for (Collider* c : colliders_) {
      ColliderRecord& r = Rec(*c);
      if (r.id == kNoId || r.owner != rb.rec_) continue;
      if (!r.riding) std::erase(loose_, c);
      byId_[SlotOf(c->id_)] = nullptr;
      c->id_ = kNoId;
      c->body_ = {};
      r = ColliderRecord{};
    }
    rb.riders_.clear();
    backend_.RemoveBody(rb.body_);
    rb.body_ = kNoId;
  }
  RidersChanged(rb);
  freeBodyRecs_.push_back(rb.rec_);
  bodyRecs_[rb.rec_] = BodyRecord{};
  rb.rec_ = kNoPhysicsRecord;
  structureDirty_ = true;
  jointsDirty_ = true;
}

void PhysicsWorld::Add(Collider& c) {
  if (c.serial_ == 0) c.serial_ = nextSerial_++;
  c.rec_ = NewRecord(colliderRecs_, freeColliderRecs_);
  c.Object().Watch();
  Mirror& m = MirrorOf(c.Object());
  if (m.colliderCount < 2) {
    m.colliderRecs[m.colliderCount] = c.rec_;
    m.colliders[m.colliderCount++] = &c;
  } else {
    m.mixed = true;
  }
  colliders_.push_back(&c);
  structureDirty_ = true;
}

void PhysicsWorld::Remove(Collider& c) {
  Unmirror(c.Object(), c);
  c.Object().Unwatch();
  DropCollider(c);
  std::erase(colliders_, &c);
  freeColliderRecs_.push_back(c.rec_);
  c.rec_ = kNoPhysicsRecord;
}

void PhysicsWorld::Add(Joint& j) {
  joints_.push_back(&j);
  structureDirty_ = true;
  jointsDirty_ = true;
}

void PhysicsWorld::Remove(Joint& j) {
  if (j.id_ != kNoId && backend_.JointExists(j.id_)) backend_.RemoveJoint(j.id_);
  j.id_ = kNoId;
  std::erase(joints_, &j);
}

void PhysicsWorld::FindTypes() {
  if (rigidBodyType_) return;
  const ComponentRegistry& r = ComponentRegistry::Global();
  rigidBodyType_ = &r.Of<RigidBody>();
  colliderTypes_ = {&r.Of<BoxCollider>(), &r.Of<SphereCollider>(), &r.Of<CapsuleCollider>()};
}

RigidBody* PhysicsWorld::FindOwner(const Collider& c) {
  FindTypes();
  for (const SceneObject* o = &c.Object(); o; o = o->Parent())
    for (auto& comp : o->Components()) {
      if (&comp->Type() != rigidBodyType_) continue;
      auto* rb = static_cast<RigidBody*>(comp.get());
      if (rb->world_ == this && rb->body_ != kNoId && rb->IsActiveAndEnabled()) return rb;
    }
  return nullptr;
}

void PhysicsWorld::RehomeBelow(const SceneObject& o) {
  FindTypes();
  for (auto& comp : o.Components()) {
    if (std::find(colliderTypes_.begin(), colliderTypes_.end(), &comp->Type()) ==
        colliderTypes_.end())
      continue;
    auto* c = static_cast<Collider*>(comp.get());
    if (c->world_ == this && c->id_ != kNoId && FindOwner(*c) != c->body_.Get()) DropCollider(*c);
  }
  for (const SceneObject* child : o.Children()) RehomeBelow(*child);
}

Collider* PhysicsWorld::ColliderOf(ColliderId id) const {
  uint32_t slot = SlotOf(id);
  Collider* c = slot < byId_.size() ? byId_[slot] : nullptr;
  return c && c->id_ == id ? c : nullptr;
}

// ---- bringing the backend up to date -----------------------------------------------------------

void PhysicsWorld::SyncStructure() {
  if (!structureDirty_) return;
  structureDirty_ = false;
  dynamicDirty_ = true;
  if (bodiesUnsorted_) {
    bodiesUnsorted_ = false;
    for (RigidBody* rb : bodies_) rb->depth_ = Depth(rb->Object());
    // Parents are written before their children, so a child's pose is not moved afterwards.
    std::stable_sort(bodies_.begin(), bodies_.end(),
                     [](const RigidBody* a, const RigidBody* b) { return a->depth_ < b->depth_; });
  }
  std::vector<RigidBody*> created;
  for (RigidBody* rb : bodies_) {
    if (rb->body_ != kNoId) continue;
    created.push_back(rb);
    SceneObject& o = rb->Object();
    Pose pose = WorldPose(o);
    rb->body_ = backend_.AddBody(rb->Desc(), pose, o.layer);
    rb->layer_ = static_cast<int16_t>(o.layer);
    rb->asleep_ = false;
    jointsDirty_ = true;
    rb->previous_ = rb->current_ = pose;
    rb->applied_ = rb->Desc();
    BodyRecord& r = Rec(*rb);
    r.id = rb->body_;
    r.written = pose;
    r.writtenVersion = o.TransformVersion();
    r.kinematic = rb->applied_.isKinematic;
  }
  // Only a new body can take colliders over from where they ride now: those at or below it.
  // Colliders of a removed body were dropped with it.
  for (RigidBody* rb : created) RehomeBelow(rb->Object());
  for (Collider* c : colliders_)
    if (c->id_ == kNoId) PlaceCollider(*c);
}

void PhysicsWorld::PlaceCollider(Collider& c) {
  SceneObject& o = c.Object();
  RigidBody* owner = FindOwner(c);
  ColliderRecord& r = Rec(c);
  c.rawShape_ = c.LocalShape();
  c.appliedTrigger_ = c.isTrigger;
  r.version = o.TransformVersion();
  r.scaleEpoch = SceneObject::ScaleEpoch();
  r.scale = o.WorldScale();
  c.appliedShape_ = Scaled(c.rawShape_, r.scale);
  c.layer_ = static_cast<int8_t>(o.layer);
  c.appliedCenter_ = c.rawShape_.center;
  c.appliedDims_[0] = c.rawShape_.kind == ShapeKind::Box ? c.rawShape_.size.x : c.rawShape_.radius;
  c.appliedDims_[1] = c.rawShape_.kind == ShapeKind::Box ? c.rawShape_.size.y : c.rawShape_.height;
  c.appliedDims_[2] = c.rawShape_.kind == ShapeKind::Box
                          ? c.rawShape_.size.z
                          : static_cast<float>(c.rawShape_.direction);
  Pose world = WorldPose(o);
  c.appliedPose_ = owner ? Relative(WorldPose(owner->Object()), world) : world;
  c.id_ = backend_.AddCollider(c.appliedShape_, c.isTrigger, owner ? owner->body_ : kNoId,
                               c.appliedPose_, o.layer);
  c.body_ = owner;
  r.id = c.id_;
  if (c.id_ == kNoId) return;
  r.owner = owner ? owner->rec_ : kNoPhysicsRecord;
  r.riding = owner && &owner->Object() == &o;
  if (r.riding) {
    owner->riders_.push_back(&c);
    RidersChanged(*owner);
  } else {
    loose_.push_back(&c);
  }
  uint32_t slot = SlotOf(c.id_);
  if (byId_.size() <= slot) byId_.resize(slot + 1, nullptr);
  byId_[slot] = &c;
}

void PhysicsWorld::DropCollider(Collider& c) {
  if (c.id_ == kNoId) return;
  ColliderRecord& r = Rec(c);
  if (!r.riding) {
    std::erase(loose_, &c);
  } else if (RigidBody* rb = c.body_.Get()) {
    std::erase(rb->riders_, &c);
    RidersChanged(*rb);
  }
  backend_.RemoveCollider(c.id_);
  byId_[SlotOf(c.id_)] = nullptr;
  c.id_ = kNoId;
  c.body_ = {};
  r = ColliderRecord{};
}

void PhysicsWorld::RidersChanged(RigidBody& rb) {
  rb.rider_ = rb.riders_.empty() ? nullptr : rb.riders_.front();
  rb.moreRiders_ = rb.riders_.size() > 1;
  Rec(rb).reachKnown = false;
}

void PhysicsWorld::ApplyDesc(RigidBody& rb) {
  BodyDesc desc = rb.Desc();
  if (desc == rb.applied_) return;
  BodyDesc old = rb.applied_;
  rb.applied_ = desc;
  if (desc.isKinematic == old.isKinematic) {
    backend_.SetBodyDesc(rb.body_, desc);
    return;
  }
  dynamicDirty_ = true;
  // Either way the body goes on from where its object is shown now.
  SceneObject& o = rb.Object();
  Pose pose = WorldPose(o);
  if (old.isKinematic) {
    backend_.SetBodyDesc(rb.body_, desc);
    backend_.SetBodyPose(rb.body_, pose);
  } else {
    backend_.SetBodyPose(rb.body_, pose);
    backend_.SetBodyDesc(rb.body_, desc);
  }
  rb.previous_ = rb.current_ = pose;
  BodyRecord& r = Rec(rb);
  r.kinematic = desc.isKinematic;
  r.written = pose;
  r.writtenVersion = o.TransformVersion();
}

void PhysicsWorld::SyncFields(std::vector<Collider*>& stale) {
  // A body's own colliders are looked at with it, while its object's layer is at hand. Each
  // body's fields, what they are compared with and its first collider share one cache line, as
  // do each collider's; what the next bodies will read is asked for a few places ahead.
  constexpr size_t kAhead = 8;
  const size_t count = bodies_.size();
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(&bodies_[i + kAhead]->mass);
    if (i + kAhead / 2 < count) {
      const RigidBody* next = bodies_[i + kAhead / 2];
      __builtin_prefetch(&next->home_->layer);
      if (next->rider_) __builtin_prefetch(&next->rider_->center);
    }
    RigidBody* rb = bodies_[i];
    if (rb->body_ == kNoId) continue;
    ApplyDesc(*rb);
    const int layer = rb->home_->layer;
    if (layer != rb->layer_) {
      rb->layer_ = static_cast<int16_t>(layer);
      backend_.SetBodyLayer(rb->body_, layer);
    }
    if (!rb->rider_) continue;
    if (!rb->moreRiders_) {
      if (FieldsStale(*rb->rider_, layer)) stale.push_back(rb->rider_);
      continue;
    }
    for (Collider* c : rb->riders_)
      if (FieldsStale(*c, layer)) stale.push_back(c);
  }
  for (Collider* c : loose_)
    if (FieldsStale(*c, c->Object().layer)) stale.push_back(c);
}

void PhysicsWorld::SyncMoved(std::vector<Collider*>& stale) {
  const std::vector<SceneObject*>& moved = engine_.TakeMovedObjects();
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < moved.size(); ++i) {
    // As in SyncFields: ask early for what the next objects will need.
    if (i + kAhead < moved.size()) __builtin_prefetch(moved[i + kAhead]);
    if (i + kAhead / 2 < moved.size()) {
      uint32_t slot = moved[i + kAhead / 2]->WatchSlot();
      if (slot < mirrors_.size()) __builtin_prefetch(&mirrors_[slot]);
    }
    SceneObject& o = *moved[i];
    ForMirrored(
        o,
        [&](RigidBody& rb, BodyRecord& r) {
          if (r.id != kNoId) SyncPose(rb, r, o);
        },
        [&](Collider& c, ColliderRecord& r) {
          if (r.id != kNoId && PoseStale(c, r, o)) stale.push_back(&c);
        });
  }
}

void PhysicsWorld::SyncPose(RigidBody& rb, BodyRecord& r, SceneObject& o) {
  uint64_t version = o.TransformVersion();
  if (version == r.writtenVersion) return;
  r.writtenVersion = version;
  Pose pose = WorldPose(o);
  // An animation that writes the pose it already had has not moved anything.
  if (Near(pose, r.written)) return;
  backend_.SetBodyPose(r.id, pose);
  r.written = pose;
  if (!r.kinematic) {
    // Someone placed a dynamic body by hand: it starts again from there.
    rb.previous_ = rb.current_ = pose;
    rb.asleep_ = false;
  }
}

bool PhysicsWorld::FieldsStale(Collider& c, int layer) {
  if (layer != c.layer_) {
    c.layer_ = static_cast<int8_t>(layer);
    backend_.SetColliderLayer(c.id_, layer);
  }
  if (c.isTrigger != c.appliedTrigger_) return true;
  if (c.polledKind_ < 0) return !(c.LocalShape() == c.rawShape_);
  // The three shapes' own fields, read where they are instead of through LocalShape(). A
  // capsule's direction is compared as a float, which tells apart any a scene would hold.
  if (!(c.center == c.appliedCenter_)) return true;
  const float* dims = c.appliedDims_;
  switch (static_cast<ShapeKind>(c.polledKind_)) {
    case ShapeKind::Box: {
      Vec3 size = static_cast<const BoxCollider&>(c).size;
      return !(size.x == dims[0] && size.y == dims[1] && size.z == dims[2]);
    }
    case ShapeKind::Sphere:
      return !(static_cast<const SphereCollider&>(c).radius == dims[0]);
    case ShapeKind::Capsule: {
      const auto& capsule = static_cast<const CapsuleCollider&>(c);
      return !(capsule.radius == dims[0] && capsule.height == dims[1] &&
               static_cast<float>(capsule.direction) == dims[2]);
    }
  }
  return true;
}

bool PhysicsWorld::PoseStale(Collider& c, ColliderRecord& r, SceneObject& o) {
  uint64_t version = o.TransformVersion();
  if (version == r.version) return false;
  r.version = version;
  // No object anywhere changed its scale or parent since the last look: neither did this one's
  // world scale. Nor when its world scale is still one that gives the backend's shape.
  if (r.scaleEpoch != SceneObject::ScaleEpoch()) {
    r.scaleEpoch = SceneObject::ScaleEpoch();
    Vec3 scale = o.WorldScale();
    if (!(scale == r.scale)) {
      if (!(Scaled(c.rawShape_, scale) == c.appliedShape_)) return true;
      r.scale = scale;
    }
  }
  if (r.riding) return false;  // moves with its body, which is looked at on its own
  Pose world = WorldPose(o);
  RigidBody* owner = c.body_.Get();
  if (!owner) {
    if (!Near(world, c.appliedPose_)) {
      c.appliedPose_ = world;
      backend_.SetStaticColliderPose(c.id_, world);
    }
    return false;
  }
  return !Near(Relative(WorldPose(owner->Object()), world), c.appliedPose_);
}

float PhysicsWorld::Reach(RigidBody& rb, BodyRecord& r) {
  if (!r.reachKnown) {
    r.reachKnown = true;
    r.reach = 0;
    for (const Collider* c : rb.riders_)
      r.reach =
          std::max(r.reach, glm::length(c->appliedPose_.position) + ShapeReach(c->appliedShape_));
  }
  return r.reach;
}

bool PhysicsWorld::Behind(const Collider& c, const ColliderRecord& r, const SceneObject& o) const {
  if (r.owner != kNoPhysicsRecord) {
    const RigidBody* owner = r.riding ? nullptr : c.body_.Get();
    const SceneObject* home = r.riding ? &o : owner ? &owner->Object() : nullptr;
    if (home && bodyRecs_[r.owner].writtenVersion != home->TransformVersion()) return true;
  }
  return !r.riding && r.version != o.TransformVersion();
}

void PhysicsWorld::Rebuild(std::vector<Collider*>& stale) {
  std::sort(stale.begin(), stale.end());
  stale.erase(std::unique(stale.begin(), stale.end()), stale.end());
  for (Collider* c : stale) {
    DropCollider(*c);
    PlaceCollider(*c);
  }
}

void PhysicsWorld::SyncTransforms() {
  SyncStructure();
  stale_.clear();
  SyncFields(stale_);
  SyncMoved(stale_);
  Rebuild(stale_);
  SyncJoints();
}

void PhysicsWorld::SyncJoints() {
  // Nothing a joint holds changes between bodies or joints that come or go, other than through
  // SetConnectedBody, which marks the joints too.
  if (!jointsDirty_) {
#ifndef NDEBUG
    for (const Joint* j : joints_)
      assert((j->id_ == kNoId || j->connectedBody.SetTo() == j->madeWithBody_) &&
             "a joint's connectedBody was set without SetConnectedBody");
#endif
    return;
  }
  jointsDirty_ = false;
  for (Joint* j : joints_) {
    j->ownBody_ = j->Object().Find<RigidBody>();
    RigidBody* rb = j->ownBody_.Get();
    BodyId body = rb && rb->world_ == this ? rb->body_ : kNoId;
    RigidBody* other = j->connectedBody.Get();
    BodyId connected = other && other->world_ == this ? other->body_ : kNoId;
    bool ready = body != kNoId && (!other || connected != kNoId) && other != rb;
    if (j->id_ != kNoId) {
      bool alive = backend_.JointExists(j->id_);
      if (alive && ready && j->madeFor_ == body && j->madeWith_ == connected) continue;
      if (alive) backend_.RemoveJoint(j->id_);
      j->id_ = kNoId;
    }
    if (!ready) continue;
    j->id_ = j->Make(backend_, body, connected);
    j->madeFor_ = body;
    j->madeWith_ = connected;
    j->madeWithBody_ = j->connectedBody.SetTo();
  }
}

// ---- the step ----------------------------------------------------------------------------------

void PhysicsWorld::OnFixedStepEnd(float dt) {
  SyncTransforms();
  backend_.Step(dt);
  ++steps_;
  lastDt_ = dt;
  sinceStep_ -= dt;
  WriteDynamicPoses();
  DeliverContacts();
}

const std::vector<RigidBody*>& PhysicsWorld::DynamicBodies() {
  if (dynamicDirty_) {
    dynamicDirty_ = false;
    dynamic_.clear();
    for (RigidBody* rb : bodies_)
      if (rb->body_ != kNoId && !rb->applied_.isKinematic) dynamic_.push_back(rb);
  }
  return dynamic_;
}

void PhysicsWorld::WriteDynamicPoses() {
  for (RigidBody* rb : DynamicBodies()) {
    if (rb->body_ == kNoId || rb->isKinematic) continue;
    SceneObject& o = rb->Object();
    BodyRecord& r = Rec(*rb);
    // A body that slept through the step was not moved by it; a parent written before it
    // would have changed its version.
    if (backend_.IsSleeping(rb->body_)) {
      bool wasAsleep = rb->asleep_;
      rb->asleep_ = true;
      if (wasAsleep && o.TransformVersion() == r.writtenVersion) continue;
    } else {
      rb->asleep_ = false;
    }
    Pose pose = backend_.BodyPose(rb->body_);
    rb->previous_ = rb->current_;
    rb->current_ = pose;
    // A parent written just before has moved this one along: it must be put back too.
    if (Near(pose, r.written) && o.TransformVersion() == r.writtenVersion) continue;
    o.SetPositionAndRotation(pose.position, pose.rotation);
    r.written = pose;
    r.writtenVersion = o.TransformVersion();
  }
}

void PhysicsWorld::OnInterpolate() {
  sinceStep_ += engine_.time.deltaTime;
  float alpha = lastDt_ > 0 ? static_cast<float>(std::clamp(sinceStep_ / lastDt_, 0.0, 1.0)) : 1;
  for (RigidBody* rb : DynamicBodies()) {
    if (rb->body_ == kNoId || rb->isKinematic) continue;
    SceneObject& o = rb->Object();
    BodyRecord& r = Rec(*rb);
    if (rb->asleep_ && o.TransformVersion() == r.writtenVersion) continue;
    if (Near(rb->previous_, rb->current_) && o.TransformVersion() == r.writtenVersion) continue;
    Pose shown{glm::mix(rb->previous_.position, rb->current_.position, alpha),
               glm::slerp(rb->previous_.rotation, rb->current_.rotation, alpha)};
    o.SetPositionAndRotation(shown.position, shown.rotation);
    r.written = shown;
    r.writtenVersion = o.TransformVersion();
  }
}

namespace {

// Calls `call` on every contact listener among the components of the collider's object, then of
// its rigid body's object when that is another one. Runs per contact that begins, not per frame.
template <class F>
void Notify(Collider& self, F call) {
  SceneObject* objects[2] = {&self.Object(), nullptr};
  if (RigidBody* rb = self.AttachedRigidBody(); rb && &rb->Object() != &self.Object())
    objects[1] = &rb->Object();
  for (SceneObject* o : objects) {
    if (!o || !o->ActiveInHierarchy()) continue;
    // A callback may add components: walk a snapshot, skipping what died meanwhile.
    std::vector<std::pair<ContactListener*, std::weak_ptr<const int>>> list;
    for (auto& c : o->Components())
      if (auto* listener = c->As<ContactListener>()) list.emplace_back(listener, c->Life());
    for (auto& [listener, life] : list)
      if (!life.expired() && o->ActiveInHierarchy()) call(*listener);
  }
}

}  // namespace

void PhysicsWorld::DeliverContacts() {
  // Pairs are keyed by the components' order of arrival, so a collider that the world had to
  // rebuild does not enter again, and the order of calls does not depend on Bullet.
  std::vector<KeyedContact>& keyed = keyed_;
  keyed.clear();
  for (const ContactPair& p : backend_.Contacts()) {
    Collider* ca = ColliderOf(p.a);
    Collider* cb = ColliderOf(p.b);
    if (!ca || !cb) continue;
    if (ca->serial_ > cb->serial_) std::swap(ca, cb);
    keyed.push_back({ca->serial_, cb->serial_, ca, cb, p.trigger});
  }
  std::sort(keyed.begin(), keyed.end(), [](const KeyedContact& x, const KeyedContact& y) {
    return x.a != y.a ? x.a < y.a : x.b < y.b;
  });
  std::vector<std::pair<uint64_t, uint64_t>>& current = currentKeys_;
  current.clear();
  std::vector<KeyedContact>& entered = entered_;
  entered.clear();
  size_t k = 0;
  for (const KeyedContact& e : keyed) {
    std::pair<uint64_t, uint64_t> key{e.a, e.b};
    if (!current.empty() && current.back() == key) continue;
    current.push_back(key);
    while (k < previousKeys_.size() && previousKeys_[k] < key) ++k;
    if (k < previousKeys_.size() && previousKeys_[k] == key) continue;
    entered.push_back(e);
  }
  // The two lists trade places, keeping both buffers for the next step.
  previousKeys_.swap(current);
  if (entered.empty()) return;

  struct Event {
    ComponentRef<Collider> a, b;
    bool trigger;
  };
  std::vector<Event> events;
  for (const KeyedContact& e : entered) {
    RigidBody* ra = e.ca->body_.Get();
    RigidBody* rb = e.cb->body_.Get();
    if (e.trigger) {
      if (!ra && !rb) continue;
    } else if (!(ra && !ra->isKinematic) && !(rb && !rb->isKinematic)) {
      continue;  // solid contacts are reported when something moved into something
    }
    events.push_back({e.ca, e.cb, e.trigger});
  }
  for (Event& e : events) {
    Collider* a = e.a.Get();
    Collider* b = e.b.Get();
    // An earlier callback may have switched one of them off.
    if (!a || !b || !a->IsActiveAndEnabled() || !b->IsActiveAndEnabled()) continue;
    if (e.trigger) {
      Notify(*a, [&](ContactListener& c) { c.OnTriggerEntered(*b); });
      if (e.b.Get() && e.a.Get()) Notify(*b, [&](ContactListener& c) { c.OnTriggerEntered(*a); });
    } else {
      Notify(*a, [&](ContactListener& c) { c.OnCollisionEntered(*b); });
      if (e.b.Get() && e.a.Get()) Notify(*b, [&](ContactListener& c) { c.OnCollisionEntered(*a); });
    }
  }
}

// ---- queries -----------------------------------------------------------------------------------

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance,
                           uint32_t layerMask) {
  // A ray sees the scene as it is now but brings nothing up to date: whatever it synced would
  // reach the backend in another order than the step's own syncs, and the step would come out
  // otherwise than without the ray. What the backend has in place is asked of the backend; what
  // it has elsewhere (moved since the step, a new scale) or not yet (new colliders) is tried
  // shape by shape where it is now, so long as it comes near the ray. Fields other than the
  // layer wait for the step, as do joints.
  float len = glm::length(direction);
  if (!(len > 1e-12f) || !(maxDistance > 0)) return false;
  const RaySpan ray{origin, direction / len, std::min(maxDistance, kLongestRay)};
  auto wanted = [layerMask](const Collider& c) {
    return ((layerMask >> (c.Object().layer & 31)) & 1u) != 0;
  };
  auto accept = [&](ColliderId id) {
    Collider* c = ColliderOf(id);
    return c && wanted(*c) && !Behind(*c, Rec(*c), c->Object());
  };
  BackendRayHit best;
  Collider* found = nullptr;
  if (backend_.Raycast(origin, direction, maxDistance, accept, best))
    found = ColliderOf(best.collider);
  auto tryShape = [&](Collider& c, const ShapeDesc& shape) {
    SceneObject& o = c.Object();
    if (!wanted(c) || !Reaches(ray, o.Position(), ShapeReach(shape))) return;
    BackendRayHit h;
    if (PhysicsBackend::RaycastShape(shape, WorldPose(o), origin, direction, maxDistance, h) &&
        (!found || h.distance < best.distance)) {
      best = h;
      found = &c;
    }
  };
  // A collider's shape in the backend is still right when no scale changed anywhere since it
  // was last looked at, or when its object's world scale is one that gives that shape.
  const uint64_t scaleEpoch = SceneObject::ScaleEpoch();
  auto sameScale = [&](const ColliderRecord& r, const SceneObject& o) {
    return r.scaleEpoch == scaleEpoch || o.WorldScale() == r.scale;
  };
  for (SceneObject* o : engine_.MovedObjects()) {
    if (!o) continue;
    ForMirrored(
        *o,
        [&](RigidBody& rb, BodyRecord& r) {
          // A body's own colliders are passed over together while it is off the ray: a crowd's
          // bones are looked at in the world's records, not in their components.
          if (r.id == kNoId || r.writtenVersion == o->TransformVersion() ||
              !Reaches(ray, o->Position(), Reach(rb, r)))
            return;
          for (Collider* c : rb.riders_)
            if (sameScale(Rec(*c), *o)) tryShape(*c, c->appliedShape_);
        },
        [&](Collider& c, ColliderRecord& r) {
          if (r.id == kNoId) return;
          if (!sameScale(r, *o)) {
            if (Behind(c, r, *o)) tryShape(c, Scaled(c.rawShape_, o->WorldScale()));
          } else if (!r.riding && Behind(c, r, *o)) {
            tryShape(c, c.appliedShape_);
          }
        });
  }
  if (structureDirty_)
    for (Collider* c : colliders_)
      if (c->id_ == kNoId) tryShape(*c, Scaled(c->LocalShape(), c->Object().WorldScale()));
  if (!found) return false;
  hit.collider = found;
  hit.point = best.point;
  hit.normal = best.normal;
  hit.distance = best.distance;
  hit.rigidBody = found->body_.Get();
  if (structureDirty_) {
    // Bodies that came or went since the step hold their colliders already.
    FindTypes();
    hit.rigidBody = nullptr;
    for (const SceneObject* o = &found->Object(); o && !hit.rigidBody; o = o->Parent())
      for (auto& comp : o->Components())
        if (&comp->Type() == rigidBodyType_) {
          auto* rb = static_cast<RigidBody*>(comp.get());
          if (rb->world_ == this && rb->IsActiveAndEnabled()) {
            hit.rigidBody = rb;
            break;
          }
        }
  }
  hit.transform = hit.rigidBody ? &hit.rigidBody->Object() : &found->Object();
  return true;
}

void PhysicsWorld::SetLayerCollision(int layerA, int layerB, bool collide) {
  backend_.SetLayerCollision(layerA, layerB, collide);
}

bool PhysicsWorld::LayersCollide(int layerA, int layerB) const {
  return backend_.LayersCollide(layerA, layerB);
}

}  // namespace ls
