#include "platform/core/scene_object.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/engine.h"
#include "platform/core/engine_internal.h"

namespace ls {
namespace {
uint64_t versionCounter = 1;
uint64_t NextVersion() {
  return ++versionCounter;
}
uint64_t scaleEpoch = 1;
}  // namespace

uint64_t SceneObject::ScaleEpoch() {
  return scaleEpoch;
}

void SceneObject::Watch() {
  assert(watchers_ < UINT16_MAX && "watched by more systems than anyone runs");
  ++watchers_;
  CountWatchers(1);
  // A move of an ancestor stops at a subtree already walked since the list was taken, so an
  // object watched from now on joins the list at once instead of waiting for that walk.
  if (!engine_->Listed(*this)) engine_->ListMoved(*this);
}

void SceneObject::Unwatch() {
  assert(watchers_ > 0 && "unwatched more often than watched");
  if (--watchers_ == 0) engine_->Unlist(*this);
  CountWatchers(-1);
}

void SceneObject::CountWatchers(int64_t delta) {
  for (SceneObject* o = this; o; o = o->parent_) {
    assert(delta > 0 || o->watchedBelow_ >= static_cast<uint64_t>(-delta));
    o->watchedBelow_ = static_cast<uint32_t>(o->watchedBelow_ + delta);
    bool inside = o->watchedBelow_ != 0;
    // A destroyed subtree is already cut from its parent's lists; its counts stay its own.
    bool cut = o->retired_ && (!o->parent_ || !o->parent_->retired_);
    if (inside != o->inWatchedPart_) {
      o->inWatchedPart_ = inside;
      if (inside) {
        // Outside the watched part a stale world pose may still read as current; inside, a move
        // above relies on the mark, so it has to be true from now on.
        o->worldDirty_ = true;
        if (o->parent_ && !cut) o->parent_->watchedChildren_.push_back(o);
      } else if (o->parent_ && !cut) {
        std::erase(o->parent_->watchedChildren_, o);
      }
    }
    if (cut) break;
  }
}

SceneObject::SceneObject(Engine& engine, std::string objectName)
    : name(std::move(objectName)), engine_(&engine), life_(std::make_shared<const int>(0)) {}

SceneObject::~SceneObject() {
  engine_->Unlist(*this);
}

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  if (!staged_) EngineInternal::PropagateActive(*engine_, *this);
}

SceneObject* SceneObject::Child(const std::string& childName) const {
  for (SceneObject* c : children_)
    if (c->name == childName) return c;
  return nullptr;
}

bool SceneObject::IsDescendantOf(const SceneObject* ancestor) const {
  for (const SceneObject* o = parent_; o; o = o->parent_)
    if (o == ancestor) return true;
  return false;
}

int SceneObject::SiblingIndex() const {
  const std::vector<SceneObject*>& list =
      parent_ ? parent_->children_
              : (keepAcrossLoads_ ? engine_->KeptRoots() : engine_->SceneRoots());
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void SceneObject::SetParent(SceneObject* parent, bool keepWorldPose) {
  assert(parent != this && (!parent || !parent->IsDescendantOf(this)) &&
         "an object cannot become its own descendant");
  if (parent == parent_) return;
  Vec3 worldPos = Position();
  Quat worldRot = Rotation();
  Vec3 worldScale = WorldScale();
  EngineInternal::Attach(*engine_, *this, parent);
  ++scaleEpoch;
  if (keepWorldPose) {
    SetPosition(worldPos);
    SetRotation(worldRot);
    Vec3 parentScale = parent ? parent->WorldScale() : Vec3(1);
    localScale_ = worldScale / glm::max(glm::abs(parentScale), Vec3(1e-6f)) *
                  glm::sign(parentScale + Vec3(1e-12f));
  }
  MarkDirty();
  if (!staged_) EngineInternal::PropagateActive(*engine_, *this);
}

void SceneObject::MarkDirty() {
  stamp_ = NextVersion();
  Spread(static_cast<uint32_t>(engine_->MovedEpoch()));
}

void SceneObject::Spread(uint32_t epoch) {
  // A subtree whose world poses are stale already, and whose watched objects are listed since the
  // list was last taken, has nothing more to learn: its versions follow from this one's stamp.
  if (worldDirty_ && spreadEpoch_ == epoch) return;
  worldDirty_ = true;
  spreadEpoch_ = epoch;
  if (watchers_ && !engine_->Listed(*this)) engine_->ListMoved(*this);
  for (SceneObject* c : watchedChildren_) c->Spread(epoch);
}

void SceneObject::UpdateWorld() const {
  if (!inWatchedPart_ && parent_) {
    // Not marked by moves above: a parent whose world pose changed since this one's was worked
    // out has a later version.
    parent_->UpdateWorld();
    if (parent_->version_ > version_) worldDirty_ = true;
  }
  if (!worldDirty_) return;
  Mat4 local = glm::translate(Mat4(1), localPosition_) * glm::mat4_cast(localRotation_) *
               glm::scale(Mat4(1), localScale_);
  if (parent_) {
    world_ = parent_->LocalToWorld() * local;
    worldRotation_ = parent_->Rotation() * localRotation_;
    version_ = std::max(stamp_, parent_->version_);  // the parent is up to date now
  } else {
    world_ = local;
    worldRotation_ = localRotation_;
    version_ = stamp_;
  }
  worldDirty_ = false;
}

uint64_t SceneObject::TransformVersion() const {
  // Stamps come from one growing counter: the latest along the chain to the root is the latest
  // change of anything this object's world pose depends on. An up-to-date world pose has it at
  // hand, since every change above marks the subtree below stale; a stale one asks its parent,
  // so the look goes up only as far as the stale part of the chain.
  // Outside the watched part the mark tells only of this object's own changes.
  if (!worldDirty_ && (inWatchedPart_ || !parent_)) return version_;
  return parent_ ? std::max(stamp_, parent_->TransformVersion()) : stamp_;
}

void SceneObject::SetLocalPosition(Vec3 p) {
  localPosition_ = p;
  MarkDirty();
}

void SceneObject::SetLocalRotation(Quat q) {
  // Normalising a unit quaternion again may move its last bits; one that is unit stays as given,
  // so that writing back what was read changes nothing.
  float n = glm::dot(q, q);
  localRotation_ = std::abs(n - 1) < 1e-6f ? q : glm::normalize(q);
  MarkDirty();
}

void SceneObject::SetLocalScale(Vec3 s) {
  localScale_ = s;
  ++scaleEpoch;
  MarkDirty();
}

const Mat4& SceneObject::LocalToWorld() const {
  UpdateWorld();
  return world_;
}

Mat4 SceneObject::WorldToLocal() const {
  return glm::inverse(LocalToWorld());
}

Vec3 SceneObject::Position() const {
  return Vec3(LocalToWorld()[3]);
}

void SceneObject::SetPosition(Vec3 p) {
  localPosition_ = parent_ ? Vec3(parent_->WorldToLocal() * Vec4(p, 1)) : p;
  MarkDirty();
}

Quat SceneObject::Rotation() const {
  UpdateWorld();
  return worldRotation_;
}

void SceneObject::SetRotation(Quat q) {
  q = glm::normalize(q);
  localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->Rotation()) * q) : q;
  MarkDirty();
}

void SceneObject::SetPositionAndRotation(Vec3 p, Quat q) {
  SetPosition(p);
  SetRotation(q);
}

Vec3 SceneObject::WorldScale() const {
  Vec3 s = localScale_;
  for (const SceneObject* o = parent_; o; o = o->parent_) s *= o->localScale_;
  return s;
}

void SceneObject::LookAt(Vec3 worldPoint, Vec3 up) {
  Vec3 f = worldPoint - Position();
  if (glm::dot(f, f) < 1e-12f) return;
  SetRotation(LookRotation(f, up));
}

void SceneObject::Rotate(Vec3 eulerDegrees) {
  SetLocalRotation(localRotation_ * EulerToQuat(eulerDegrees));
}

Vec3 SceneObject::TransformPoint(Vec3 local) const {
  return Vec3(LocalToWorld() * Vec4(local, 1));
}

Vec3 SceneObject::InverseTransformPoint(Vec3 world) const {
  return Vec3(WorldToLocal() * Vec4(world, 1));
}

Component* SceneObject::AddComponent(const TypeInfo& type) {
  std::unique_ptr<Component> c = type.create();
  c->object_ = this;
  c->type_ = &type;
  Component* raw = c.get();
  components_.push_back(std::move(c));
  EngineInternal::OnComponentAdded(*engine_, *raw);
  return raw;
}

}  // namespace ls
