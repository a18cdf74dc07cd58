#pragma once
// A scene object: name, tag, layer, its own active switch, a place in the hierarchy, a
// transform and an ordered list of components. The engine owns every object; game code holds
// ObjectRefs, which read as none once the object is destroyed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace ls {

class Engine;

// Laid out for the walks that every frame makes over a crowd's objects: the first cache line
// holds what a move's spread down the tree, a transform version's look up it and a pose writer's
// check for other writers read, the second the local pose and what the physics world polls, the
// third the world matrix.
//
// A move spreads only into the watched part of the tree (the objects that are watched or have a
// watched descendant): there every stale world pose is marked stale, so that a watched object
// knows its own state and is listed at once. An object outside it is not touched by a move above
// it; it finds out that its world pose is stale when read, by comparing the version it was
// computed at with its parent's.
class alignas(64) SceneObject {
 private:
  SceneObject* parent_ = nullptr;
  std::vector<SceneObject*> watchedChildren_;  // the children in the watched part, in any order
  uint64_t stamp_ = 1;  // when this object's own transform or parent last changed
  // The latest stamp along the chain to the root as of the last world update: current while the
  // world pose is.
  mutable uint64_t version_ = 1;
  // Engine::MovedEpoch()'s low bits at the last walk of this subtree (they come round again after
  // 2^32 takes of the list, over two years of steps at fifty a second).
  uint32_t spreadEpoch_ = 0;
  static constexpr uint32_t kNotListed = 0xffffffffu;
  // Place in the engine's moved list, while the list is the one of listedEpoch_ (see
  // Engine::Listed).
  uint32_t movedSlot_ = kNotListed;
  uint32_t listedEpoch_ = 0;
  uint16_t watchers_ = 0;
  mutable bool worldDirty_ = true;
  bool inWatchedPart_ = false;  // watchedBelow_ != 0

  Vec3 localPosition_{0};
  Quat localRotation_{1, 0, 0, 0};
  Vec3 localScale_{1};
  mutable Quat worldRotation_{1, 0, 0, 0};

 public:
  int layer = 0;  // 0 to 31

 private:
  uint32_t watchSlot_ = kNoWatchSlot;
  alignas(64) mutable Mat4 world_{1};
  std::vector<SceneObject*> children_;
  uint32_t watchedBelow_ = 0;  // Watch calls on this object and its descendants

 public:
  std::string name;
  std::string tag = "Untagged";

  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;
  ~SceneObject();

  Engine& GetEngine() const { return *engine_; }
  LifeToken Life() const { return life_; }
  bool IsDestroyed() const { return destroyPending_; }

  // Activation
  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  // Hierarchy
  SceneObject* Parent() const { return parent_; }
  const std::vector<SceneObject*>& Children() const { return children_; }
  SceneObject* Child(const std::string& childName) const;
  // Re-parenting keeps the world pose unless told otherwise; null makes the object a root.
  void SetParent(SceneObject* parent, bool keepWorldPose = true);
  bool IsDescendantOf(const SceneObject* ancestor) const;
  int SiblingIndex() const;

  // Transform
  Vec3 LocalPosition() const { return localPosition_; }
  void SetLocalPosition(Vec3 p);
  Quat LocalRotation() const { return localRotation_; }
  void SetLocalRotation(Quat q);
  Vec3 LocalEuler() const { return QuatToEuler(localRotation_); }
  void SetLocalEuler(Vec3 degrees) { SetLocalRotation(EulerToQuat(degrees)); }
  Vec3 LocalScale() const { return localScale_; }
  void SetLocalScale(Vec3 s);

  Vec3 Position() const;
  void SetPosition(Vec3 p);
  Quat Rotation() const;
  void SetRotation(Quat q);
  Vec3 Euler() const { return QuatToEuler(Rotation()); }
  void SetEuler(Vec3 degrees) { SetRotation(EulerToQuat(degrees)); }
  Vec3 WorldScale() const;
  void SetPositionAndRotation(Vec3 p, Quat q);

  const Mat4& LocalToWorld() const;
  Mat4 WorldToLocal() const;
  Vec3 Forward() const { return Rotation() * Vec3(0, 0, 1); }
  Vec3 Right() const { return Rotation() * Vec3(1, 0, 0); }
  Vec3 Up() const { return Rotation() * Vec3(0, 1, 0); }
  void LookAt(Vec3 worldPoint, Vec3 up = Vec3(0, 1, 0));
  void Translate(Vec3 worldDelta) { SetPosition(Position() + worldDelta); }
  void Rotate(Vec3 eulerDegrees);  // about the object's own axes
  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;
  Vec3 TransformDirection(Vec3 local) const { return Rotation() * local; }
  Vec3 InverseTransformDirection(Vec3 world) const { return glm::inverse(Rotation()) * world; }
  // Grows whenever this object's world pose may have changed (its own or an ancestor's).
  uint64_t TransformVersion() const;
  // Grows whenever this object's own local transform or parent changes, not with its
  // ancestors': a writer that remembers it knows whether anyone else wrote the object since.
  uint64_t LocalVersion() const { return stamp_; }
  // Grows whenever any object's local scale or parent changes: while it stays the same, no
  // object's world scale has changed.
  static uint64_t ScaleEpoch();
  // A system that mirrors poses elsewhere (physics) watches the objects it mirrors: the engine
  // then lists a watched object once whenever it or an ancestor moves (Engine::TakeMovedObjects),
  // so the system looks at what moved instead of at everything it mirrors. One call per watcher.
  void Watch();
  void Unwatch();
  // Where the watching system keeps its own record of this object, so that it finds what it
  // mirrors without a look through the components; it sets and clears it itself.
  static constexpr uint32_t kNoWatchSlot = 0xffffffffu;
  uint32_t WatchSlot() const { return watchSlot_; }
  void SetWatchSlot(uint32_t slot) { watchSlot_ = slot; }

  // Components
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
  template <class T>
  T* Add();
  Component* AddComponent(const TypeInfo& type);

  template <class T>
  T* Find() const {
    for (auto& c : components_)
      if (!c->destroyed_)
        if (T* t = c->template As<T>()) return t;
    return nullptr;
  }
  template <class T>
  T* FindInAncestors() const {
    for (const SceneObject* o = this; o; o = o->parent_)
      if (T* t = o->Find<T>()) return t;
    return nullptr;
  }
  template <class T>
  T* FindInDescendants(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = Find<T>()) return t;
    for (SceneObject* child : children_)
      if (T* t = child->FindInDescendants<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindAllInDescendants(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInDescendants<T>(includeInactive, out);
    return out;
  }

 private:
  friend class Engine;
  friend class SceneLoader;
  friend class LoadSession;
  friend class Component;
  explicit SceneObject(Engine& engine, std::string objectName);

  template <class T>
  void CollectInDescendants(bool includeInactive, std::vector<T*>& out) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (auto& c : components_)
      if (!c->destroyed_)
        if (T* t = c->template As<T>()) out.push_back(t);
    for (SceneObject* child : children_) child->CollectInDescendants<T>(includeInactive, out);
  }
  // Stamps this object's change, marks its subtree's world poses stale and lists its watched
  // objects as moved.
  void MarkDirty();
  void Spread(uint32_t epoch);
  // Adds to the watch count of this object and its ancestors, moving each object into or out of
  // its parent's watched children as its count starts or stops being zero.
  void CountWatchers(int64_t delta);
  void UpdateWorld() const;

  Engine* engine_;
  LifeToken life_;
  std::vector<std::unique_ptr<Component>> components_;

  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool staged_ = true;  // built by the loader, not yet part of the running scene
  bool destroyPending_ = false;
  bool retired_ = false;  // destroyed; freed at the engine's next sweep
  bool keepAcrossLoads_ = false;
};

}  // namespace ls
