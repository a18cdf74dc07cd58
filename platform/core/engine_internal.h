#pragma once
// The engine's inside: the staging steps that the scene loader and scene objects use to build
// objects before any component runs, and to hand them over or throw them away. Game code never
// builds half an object, so only the platform's own libraries may include this header (the
// build defines LOCKSHOT_ENGINE_INTERNALS for them alone).
#ifndef LOCKSHOT_ENGINE_INTERNALS
#error \
    "platform/core/engine_internal.h is the engine's own; game code includes platform/core/engine.h"
#endif
#include <string>
#include <vector>

namespace ls {

class Component;
class Engine;
class SceneObject;

struct EngineInternal {
  // A staged object: owned by the engine, in no scene, its components not created.
  static SceneObject* NewObject(Engine& engine, const std::string& name);
  // Frees a staged root and its subtree without a lifecycle call.
  static void DiscardStaged(Engine& engine, SceneObject* root);
  // Moves an object under `parent`, or to the roots when null.
  static void Attach(Engine& engine, SceneObject& object, SceneObject* parent);
  // Staged roots go live: --set overrides, then every component created, then enabled.
  static void Activate(Engine& engine, const std::vector<SceneObject*>& roots);
  static void ApplyOverrides(Engine& engine, SceneObject& root);
  // After an object's active switch or parent changed: disables and enables what follows.
  static void PropagateActive(Engine& engine, SceneObject& object);
  static void OnComponentAdded(Engine& engine, Component& component);
};

}  // namespace ls
