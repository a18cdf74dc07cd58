#pragma once
// A scene component: the unit of game code. The engine calls its lifecycle operations in a
// fixed order (see docs/architecture.md): created, enabled, first frame, per frame, after
// frame, fixed step, disabled, destroyed. Modules add calls of their own through interfaces a
// component derives from as well (physics contacts: ls::ContactListener).
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/ref.h"
#include "platform/core/routine.h"

namespace ls {

class SceneObject;
class Engine;
struct TypeInfo;
class WriteContext;

class Component {
 public:
  Component();
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  virtual void OnCreated() {}
  virtual void OnEnabled() {}
  virtual void OnFirstFrame() {}
  virtual void OnFrame() {}
  virtual void OnAfterFrame() {}
  virtual void OnFixedStep() {}
  virtual void OnDisabled() {}
  virtual void OnDestroyed() {}
  // Engine components add state that is not a declared field (a state machine's current state).
  virtual void WriteDumpState(nlohmann::ordered_json& fields, const WriteContext& ctx) const {
    (void)fields;
    (void)ctx;
  }

  SceneObject& Object() const { return *object_; }
  Engine& GetEngine() const;
  const TypeInfo& Type() const { return *type_; }
  const std::string& TypeName() const;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool IsActiveAndEnabled() const;

  // Timed routines run on this component and stop for good when its object is destroyed or
  // deactivated. Names let "ColorFlash" be stopped without keeping a handle.
  RoutineHandle StartRoutine(Routine routine, std::string name = {});
  void StopRoutine(const std::string& name);
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines();
  bool IsRoutineRunning(const std::string& name) const;

  LifeToken Life() const { return life_; }

  // This component as a T, or null. The answer is the language's own type test, asked once per
  // component type and T and then remembered on the type, so that look-ups made every frame
  // never search the class hierarchy again.
  template <class T>
  T* As() {
    if (!IsKind(KindSlotOf<T>(),
                [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; }))
      return nullptr;
    if constexpr (std::is_base_of_v<Component, T>)
      return static_cast<T*>(this);
    else
      return dynamic_cast<T*>(this);  // an interface beside Component: known to be there
  }
  template <class T>
  const T* As() const {
    return const_cast<Component*>(this)->As<T>();
  }

 private:
  static size_t NextKindSlot();
  template <class T>
  static size_t KindSlotOf() {
    static const size_t slot = NextKindSlot();
    return slot;
  }
  bool IsKind(size_t slot, bool (*test)(const Component*)) const;

  friend class Engine;
  friend class SceneObject;
  friend class LoadSession;
  SceneObject* object_ = nullptr;
  const TypeInfo* type_ = nullptr;
  LifeToken life_;
  uint64_t sequence_ = 0;  // creation order
  bool enabled_ = true;
  bool created_ = false;   // OnCreated delivered
  bool live_ = false;      // OnEnabled delivered and not yet disabled
  bool started_ = false;   // OnFirstFrame delivered
  bool destroyed_ = false;
};

}  // namespace ls
