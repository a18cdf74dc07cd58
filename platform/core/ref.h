#pragma once
// Weak references to scene objects and components. A reference to something that has been
// destroyed reads as none, so "a dead object counts as absent" holds everywhere without
// dangling pointers.
#include <cassert>
#include <memory>
#include <string>

namespace ls {

class SceneObject;
class Component;

// Every scene object and component carries one of these; references watch it.
using LifeToken = std::shared_ptr<const int>;

class ObjectRef {
 public:
  ObjectRef() = default;
  ObjectRef(SceneObject* object);  // NOLINT: a reference is made from an object implicitly
  SceneObject* Get() const { return life_.expired() ? nullptr : ptr_; }
  SceneObject* operator->() const {
    SceneObject* p = Get();
    assert(p && "dereferencing a reference to a destroyed or missing object");
    return p;
  }
  SceneObject& operator*() const { return *operator->(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const ObjectRef& other) const { return Get() == other.Get(); }
  bool operator==(const SceneObject* other) const { return Get() == other; }

 private:
  SceneObject* ptr_ = nullptr;
  std::weak_ptr<const int> life_;
};

// Type-erased part, so the loader can fill any component reference.
class ComponentRefBase {
 public:
  Component* GetComponent() const { return life_.expired() ? nullptr : ptr_; }
  // What the reference was last set to, alive or not; for telling whether it was set again.
  const Component* SetTo() const { return ptr_; }
  void SetComponent(Component* component);

 protected:
  Component* ptr_ = nullptr;
  std::weak_ptr<const int> life_;
};

template <class T>
class ComponentRef : public ComponentRefBase {
 public:
  ComponentRef() = default;
  ComponentRef(T* component) { SetComponent(component); }  // NOLINT
  T* Get() const { return static_cast<T*>(GetComponent()); }
  T* operator->() const {
    T* p = Get();
    assert(p && "dereferencing a reference to a destroyed or missing component");
    return p;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const ComponentRef& other) const { return Get() == other.Get(); }
  bool operator==(const T* other) const { return Get() == other; }
};

// A template that the engine can copy into the scene ("template:NAME" in files).
struct TemplateRef {
  std::string name;
  bool IsSet() const { return !name.empty(); }
  bool operator==(const TemplateRef&) const = default;
};

// An asset by name ("audio:NAME" in files); the module that uses it declares its kind (see
// platform/core/assets.h) and loads and caches it.
template <class Kind>
struct AssetRef {
  std::string name;
  bool IsSet() const { return !name.empty(); }
  bool operator==(const AssetRef&) const = default;
};

}  // namespace ls
