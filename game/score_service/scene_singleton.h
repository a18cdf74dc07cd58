#pragma once
// The one instance of a component class that the whole application shares, found in the loaded
// scenes or made on first use.
#include <mutex>
#include <string>

#include "platform/core/engine.h"

namespace lockshot {

template <class T>
class SceneSingleton : public ls::Component {
 public:
  // Finds the live instance (an active one in the loaded scenes when the last one is gone) or
  // creates one on a new object named "T (Singleton)", which carries only T's defaults. The engine
  // is passed in because the game runs no global engine; an instance of another engine (an earlier
  // test's) counts as absent.
  static T* Instance(ls::Engine& engine) {
    std::lock_guard lock(m_Lock);
    T* current = m_Instance.Get();
    if (!current || Going(current->Object()) || &current->GetEngine() != &engine) {
      // The engine removes destroyed objects at the end of the frame, so the search still sees
      // one destroyed earlier in this frame; handing that out would lose the service with it.
      current = nullptr;
      for (T* candidate : engine.FindAllActive<T>())
        if (!Going(candidate->Object())) {
          current = candidate;
          break;
        }
      m_Instance = current;
    }
    if (!current) {
      const std::string& typeName = ls::ComponentRegistry::Global().Of<T>().name;
      ls::SceneObject* object = engine.CreateObject(typeName + " (Singleton)");
      current = object->Add<T>();
      m_Instance = current;
    }
    return current;
  }

 private:
  // Destroyed, or under a destroyed ancestor: gone once this frame ends.
  static bool Going(const ls::SceneObject& object) {
    for (const ls::SceneObject* o = &object; o; o = o->Parent())
      if (o->IsDestroyed()) return true;
    return false;
  }

  static inline std::mutex m_Lock;
  static inline ls::ComponentRef<T> m_Instance;
};

}  // namespace lockshot
