#pragma once
// The engine core: the one header that game code and modules include. It owns the scene
// objects, runs the frame loop in one place (see Engine::Step) and loads scenes and templates.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/core/assets.h"
#include "platform/core/component.h"
#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/reflection.h"
#include "platform/core/routine.h"
#include "platform/core/scene_object.h"

namespace ls {

class KeyValueStore;
class Camera;

// The time scale as the frame loop sees it. Scene data reaches it through game code, overrides
// and tests set it directly, so every writer goes through this one assignment: a value above
// kMaximum is clamped to it (a level meant to run fast still plays), one below 0 or not a number
// is refused and the scale stays as it was (clamping to 0 would freeze the level for good). The
// first such value is logged, once per engine, so a component writing it every frame does not
// flood the log.
class GuardedTimeScale {
 public:
  static constexpr float kMaximum = 100;

  GuardedTimeScale& operator=(float scale);
  operator float() const { return value_; }

 private:
  float value_ = 1;
  bool warned_ = false;
};

struct Time {
  GuardedTimeScale timeScale;    // 0 freezes scaled time
  float deltaTime = 0;           // scaled duration of this frame
  float unscaledDeltaTime = 0;   // real duration of this frame
  float fixedDeltaTime = 0.02f;  // scaled duration of one fixed step
  float maximumDeltaTime = 1.0f / 3.0f;
  double time = 0;  // scaled seconds since start
  double realtimeSinceStartup = 0;
  int64_t frameCount = 0;
  bool inFixedStep = false;
};

// One seedable source of random numbers for the whole game.
class Random {
 public:
  void Seed(uint64_t seed) { engine_.seed(seed); }
  int Range(int minInclusive, int maxExclusive);  // max excluded; min when the range is empty
  float Range(float minInclusive, float maxInclusive);
  float Value() { return Range(0.0f, 1.0f); }
  Vec3 InsideUnitSphere();

 private:
  std::mt19937_64 engine_{0x5eed};
};

struct Screen {
  int width = 1280;
  int height = 720;
};

// A --set override: PATH#Type.field=JSON.
struct SettingOverride {
  std::string path;
  std::string type;
  std::string field;
  Json value;
  // Parses "PATH#Type.field=JSON"; false with a message on bad text.
  static bool Parse(const std::string& text, SettingOverride& out, std::string& error);
};

enum class SceneLoadMode { Single };

// A module's hook into the frame loop; the engine owns it.
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  virtual void OnFrameBegin() {}  // input phase: window events, sockets, HTTP poll
  virtual void OnFixedStepEnd(float dt) { (void)dt; }  // after components' fixed step
  virtual void OnInterpolate() {}  // after the routines: poses shown between steps
  virtual void OnTweens() {}       // after the interpolation
  virtual void OnRender() {}       // after the after-frame step
  virtual void OnFrameEnd() {}     // after destroys and scene loads
  virtual void WriteDump(Json& dump) { (void)dump; }
};

class SceneLoader;

class Engine {
  friend class Camera;

 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Time time;
  Random random;
  Input input;
  Screen screen;
  Assets assets;
  KeyValueStore* store = nullptr;  // owned by whoever runs the engine
  std::vector<SettingOverride> overrides;

  // One frame of `realDelta` seconds (capped at time.maximumDeltaTime for scaled time). Fixed
  // steps are capped alike: a frame runs at most the steps that a frame of maximumDeltaTime needs
  // (time scale 1), and scaled time beyond them is dropped rather than owed to later frames.
  void Step(float realDelta);
  // Hooks for the runner: called at the start of a frame, before the systems' input phase.
  std::function<void()> beforeFrame;

  // Objects
  SceneObject* CreateObject(const std::string& name, SceneObject* parent = nullptr);
  template <class T>
  T* AddComponent(SceneObject& object) {
    return object.Add<T>();
  }
  // A copy of a template at a world position and rotation, optionally under a parent. Null, with
  // an error in the log, when the template cannot be loaded.
  SceneObject* Copy(const TemplateRef& templ, Vec3 position, Quat rotation,
                    SceneObject* parent = nullptr);
  SceneObject* Copy(const TemplateRef& templ, SceneObject* parent = nullptr);
  // Destroyed at the end of the frame, with all its children.
  void Destroy(SceneObject* object);
  void KeepAcrossLoads(SceneObject* object);

  // Look-ups
  const std::vector<SceneObject*>& SceneRoots() const { return sceneRoots_; }
  const std::vector<SceneObject*>& KeptRoots() const { return keptRoots_; }
  std::vector<SceneObject*> Roots() const;
  template <class T>
  T* FindFirstActive() const {
    T* found = nullptr;
    VisitActive([&](SceneObject& o) {
      if (!found) found = o.Find<T>();
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  std::vector<T*> FindAllActive() const {
    std::vector<T*> out;
    VisitActive([&](SceneObject& o) {
      for (auto& c : o.Components())
        if (T* t = c->template As<T>()) out.push_back(t);
      return true;
    });
    return out;
  }
  SceneObject* FindActiveObject(const std::string& name) const;
  // Cameras created and not yet destroyed, in no particular order (see Camera::Main).
  const std::vector<Camera*>& Cameras() const { return cameras_; }
  // "/Root/Child[2]/Grandchild"; null when nothing is there.
  SceneObject* FindByPath(const std::string& path) const;
  std::string PathOf(const SceneObject* object) const;
  // Whether `a` comes before `b` in depth-first order (roots of the scene before kept ones).
  bool ComesBefore(const SceneObject& a, const SceneObject& b) const;
  // Grows whenever an object joins, leaves or moves in the hierarchy, so that lists kept in
  // hierarchy order know when to sort again.
  uint64_t HierarchyVersion() const { return hierarchyVersion_; }
  // Watched objects (SceneObject::Watch) that moved since the list was last taken, each once;
  // valid until the next call.
  const std::vector<SceneObject*>& TakeMovedObjects();
  // The same list as it stands, without taking it (null where an object left it early).
  const std::vector<SceneObject*>& MovedObjects() const { return moved_; }
  // Counts the takes of that list.
  uint64_t MovedEpoch() const { return movedEpoch_; }
  // Visits active objects depth first until the visitor returns false.
  void VisitActive(const std::function<bool(SceneObject&)>& visit) const;
  void VisitAll(const std::function<void(SceneObject&)>& visit) const;

  // Scenes
  void RequestSceneLoad(const std::string& name, SceneLoadMode mode = SceneLoadMode::Single);
  // Loads at once (start-up); false with the one-line message when the scene is refused.
  bool LoadSceneNow(const std::string& name, std::string* error = nullptr);
  const std::string& CurrentScene() const { return currentScene_; }
  int AddSceneLoadedListener(std::function<void(const std::string&, SceneLoadMode)> listener);
  void RemoveSceneLoadedListener(int id);

  // Routines
  RoutineScheduler& Routines() { return routines_; }

  // Systems. Whoever runs the engine installs every system before the first scene (the runner
  // in platform/runner/platform_setup.cpp); none installs itself when first asked for.
  template <class S>
  S* AddSystem(std::unique_ptr<S> system) {
    S* raw = system.get();
    systemsByType_[std::type_index(typeid(S))] = raw;
    systems_.push_back(std::move(system));
    return raw;
  }
  // A system the caller can do without: null when it is not installed, and the caller checks.
  template <class S>
  S* GetSystem() const {
    auto it = systemsByType_.find(std::type_index(typeid(S)));
    return it == systemsByType_.end() ? nullptr : static_cast<S*>(it->second);
  }
  // A system the caller cannot do without. Its absence is a set-up mistake, not bad data: the
  // program stops with a message naming the missing system.
  template <class S>
  S& Require() const {
    S* system = GetSystem<S>();
    if (!system) MissingSystem(typeid(S));
    return *system;
  }
  const std::vector<std::unique_ptr<EngineSystem>>& Systems() const { return systems_; }

  // The dump's engine part: frame, realtime, timeScale, scenes; and the objects list.
  Json DumpHeader() const;
  Json DumpObjects() const;
  Json DumpComponent(const Component& component) const;

 private:
  // Staging, reached through EngineInternal (platform/core/engine_internal.h) alone.
  friend struct EngineInternal;
  void OnComponentAdded(Component& component);
  void Attach(SceneObject& root, SceneObject* parent);
  void Activate(const std::vector<SceneObject*>& roots);
  void ApplyOverrides(SceneObject& root);
  void PropagateActive(SceneObject& object);
  SceneObject* NewObject(const std::string& name);
  void DiscardStaged(SceneObject* root);

  [[noreturn]] static void MissingSystem(const std::type_info& type);
  void RunPhase(const std::vector<Component*>& list, void (Component::*phase)());
  void RunFirstFrames();
  friend class Component;
  friend class SceneObject;
  void ListMoved(SceneObject& object);
  void Unlist(SceneObject& object);
  bool Listed(const SceneObject& object) const;
  // A component just went live: its first frame comes in the next first-frame pass.
  void AwaitFirstFrame(Component& c);
  void SweepOrders();
  void CreateThenEnable(const std::vector<Component*>& components);
  void EndOfFrame();
  SceneObject* StageCopy(const TemplateRef& templ, SceneObject* parent);
  void DestroyNow(SceneObject* object);
  void Sweep();
  void LoadPendingScene();
  void RemoveFromRoots(SceneObject* object);
  static void Visit(SceneObject& o, bool activeOnly, const std::function<bool(SceneObject&)>& f,
                    bool& go);

  double fixedAccumulator_ = 0;
  RoutineClock clock_;
  RoutineScheduler routines_{clock_};
  std::unique_ptr<SceneLoader> loader_;
  std::map<const SceneObject*, std::unique_ptr<SceneObject>> objects_;
  std::vector<SceneObject*> sceneRoots_;
  std::vector<SceneObject*> keptRoots_;
  // Components whose type has a step of that kind, in creation order; swept of the destroyed
  // at the end of the frame. A frame walks these, never every component.
  std::vector<Component*> fixedStepOrder_;
  std::vector<Component*> frameOrder_;
  std::vector<Component*> afterFrameOrder_;
  std::map<uint64_t, Component*> awaitingFirstFrame_;  // by creation order
  uint64_t nextSequence_ = 1;
  uint64_t hierarchyVersion_ = 1;
  std::vector<Camera*> cameras_;
  std::vector<SceneObject*> moved_;  // null where an object left the list early
  std::vector<SceneObject*> taken_;
  uint64_t movedEpoch_ = 1;
  std::vector<SceneObject*> pendingDestroy_;
  std::vector<SceneObject*> retired_;  // destroyed, freed at the next Sweep
  std::string pendingScene_;
  bool hasPendingScene_ = false;
  std::string currentScene_;
  std::vector<std::pair<int, std::function<void(const std::string&, SceneLoadMode)>>>
      sceneListeners_;
  int nextListener_ = 1;
  std::vector<std::unique_ptr<EngineSystem>> systems_;
  std::map<std::type_index, EngineSystem*> systemsByType_;
};

template <class T>
T* SceneObject::Add() {
  return static_cast<T*>(AddComponent(ComponentRegistry::Global().Of<T>()));
}

}  // namespace ls
