#include "platform/core/engine.h"

#include <cxxabi.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/core/engine_internal.h"
#include "platform/core/scene_loader.h"
#include "platform/json/json_reader.h"

namespace ls {

// ---- Time scale ------------------------------------------------------------------------------

GuardedTimeScale& GuardedTimeScale::operator=(float scale) {
  if (scale >= 0 && scale <= kMaximum) {
    value_ = scale;
    return *this;
  }
  float was = value_;
  if (scale > kMaximum) value_ = kMaximum;  // NaN and values below 0 fail both tests and stay
  if (!warned_) {
    warned_ = true;
    char text[160];
    if (scale > kMaximum)
      std::snprintf(text, sizeof text, "time scale %g is above %g: clamped to %g",
                    static_cast<double>(scale), static_cast<double>(kMaximum),
                    static_cast<double>(value_));
    else
      std::snprintf(text, sizeof text, "time scale %g is not from 0 to %g: kept at %g",
                    static_cast<double>(scale), static_cast<double>(kMaximum),
                    static_cast<double>(was));
    Log::Warning(text);
  }
  return *this;
}

// ---- Random ----------------------------------------------------------------------------------

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
  return d(engine_);
}

float Random::Range(float minInclusive, float maxInclusive) {
  if (maxInclusive <= minInclusive) return minInclusive;
  // Draw in [0, 1] inclusive so both ends can come out.
  uint64_t bits = engine_() >> 40;  // 24 bits
  float u = static_cast<float>(bits) / static_cast<float>((1u << 24) - 1);
  return minInclusive + (maxInclusive - minInclusive) * u;
}

Vec3 Random::InsideUnitSphere() {
  for (;;) {
    Vec3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
    if (glm::dot(p, p) <= 1.0f) return p;
  }
}

// ---- Setting overrides -----------------------------------------------------------------------

namespace {

// A refused setting is named by what comes before its value: the value may be an API key meant
// for a secret field, and a malformed line says nothing of which field it was for.
std::string SettingShown(const std::string& text, size_t hash, size_t eq) {
  if (eq != std::string::npos) return text.substr(0, eq) + "=...";
  if (hash != std::string::npos) return text.substr(0, hash) + "#...";
  return "\"...\" (no '#')";
}

}  // namespace

bool SettingOverride::Parse(const std::string& text, SettingOverride& out, std::string& error) {
  size_t hash = text.find('#');
  size_t eq = text.find('=', hash == std::string::npos ? 0 : hash);
  const std::string malformed =
      "a setting is PATH#Type.field=JSON: " + SettingShown(text, hash, eq);
  if (hash == std::string::npos || eq == std::string::npos) {
    error = malformed;
    return false;
  }
  size_t dot = text.find('.', hash);
  if (dot == std::string::npos || dot > eq) {
    error = malformed;
    return false;
  }
  out.path = text.substr(0, hash);
  out.type = text.substr(hash + 1, dot - hash - 1);
  out.field = text.substr(dot + 1, eq - dot - 1);
  std::string value = text.substr(eq + 1);
  std::string problem;
  bool pastLimit = false;
  if (!ParseJson(value, out.value, problem, kJsonMaxDepth, &pastLimit)) {
    // JSON too large or too deep to hold is refused; it is no bare word either.
    if (pastLimit) {
      error = out.path + "#" + out.type + "." + out.field + ": " + problem;
      return false;
    }
    // A bare word is taken as a text, so --set 'X#WebManager.PlayerID=Ann' works in a shell.
    out.value = value;
  }
  if (out.path.empty() || out.path[0] != '/' || out.type.empty() || out.field.empty()) {
    error = malformed;
    return false;
  }
  return true;
}

// ---- Staging -----------------------------------------------------------------------------------

SceneObject* EngineInternal::NewObject(Engine& engine, const std::string& name) {
  return engine.NewObject(name);
}
void EngineInternal::DiscardStaged(Engine& engine, SceneObject* root) {
  engine.DiscardStaged(root);
}
void EngineInternal::Attach(Engine& engine, SceneObject& object, SceneObject* parent) {
  engine.Attach(object, parent);
}
void EngineInternal::Activate(Engine& engine, const std::vector<SceneObject*>& roots) {
  engine.Activate(roots);
}
void EngineInternal::ApplyOverrides(Engine& engine, SceneObject& root) {
  engine.ApplyOverrides(root);
}
void EngineInternal::PropagateActive(Engine& engine, SceneObject& object) {
  engine.PropagateActive(object);
}
void EngineInternal::OnComponentAdded(Engine& engine, Component& component) {
  engine.OnComponentAdded(component);
}

// ---- Engine ----------------------------------------------------------------------------------

Engine::Engine() : loader_(std::make_unique<SceneLoader>(*this, assets)) {}

Engine::~Engine() {
  // The game is over: no lifecycle calls. Objects go before the systems, so components that
  // hold a system's resources can still hand them back in their destructors.
  routines_.Clear();
  for (auto& [ptr, obj] : objects_)
    for (auto& c : obj->components_) c->destroyed_ = true;
  fixedStepOrder_.clear();
  frameOrder_.clear();
  afterFrameOrder_.clear();
  awaitingFirstFrame_.clear();
  sceneRoots_.clear();
  keptRoots_.clear();
  objects_.clear();
  systemsByType_.clear();
  systems_.clear();
}

void Engine::ListMoved(SceneObject& object) {
  object.movedSlot_ = static_cast<uint32_t>(moved_.size());
  object.listedEpoch_ = static_cast<uint32_t>(movedEpoch_);
  moved_.push_back(&object);
}

// An object's place in the list holds only for the epoch it was listed in: the list's take leaves
// the objects alone (a crowd's bones would all be fetched once more for it). The epoch's low bits
// tell at once of most places that no longer hold; the list itself has the last word.
bool Engine::Listed(const SceneObject& object) const {
  return object.listedEpoch_ == static_cast<uint32_t>(movedEpoch_) &&
         object.movedSlot_ < moved_.size() && moved_[object.movedSlot_] == &object;
}

void Engine::Unlist(SceneObject& object) {
  if (!Listed(object)) return;
  moved_[object.movedSlot_] = nullptr;
  object.movedSlot_ = SceneObject::kNotListed;
}

const std::vector<SceneObject*>& Engine::TakeMovedObjects() {
  taken_.swap(moved_);
  moved_.clear();
  ++movedEpoch_;
  std::erase(taken_, nullptr);
  return taken_;
}

SceneObject* Engine::NewObject(const std::string& name) {
  auto o = std::unique_ptr<SceneObject>(new SceneObject(*this, name));
  SceneObject* raw = o.get();
  objects_.emplace(raw, std::move(o));
  return raw;
}

SceneObject* Engine::CreateObject(const std::string& name, SceneObject* parent) {
  SceneObject* o = NewObject(name);
  Attach(*o, parent);
  o->staged_ = false;
  o->activeInHierarchy_ = o->activeSelf_ && (!parent || parent->activeInHierarchy_);
  return o;
}

void Engine::OnComponentAdded(Component& c) {
  c.sequence_ = nextSequence_++;
  const TypeInfo& type = c.Type();
  if (type.hasFixedStep) fixedStepOrder_.push_back(&c);
  if (type.hasFrame) frameOrder_.push_back(&c);
  if (type.hasAfterFrame) afterFrameOrder_.push_back(&c);
  SceneObject& o = c.Object();
  if (o.staged_) return;
  // Added to a running object: it is created (and enabled) at once.
  if (o.activeInHierarchy_) {
    c.created_ = true;
    c.OnCreated();
    if (c.enabled_ && !c.destroyed_ && o.activeInHierarchy_ && !c.live_) {
      c.live_ = true;
      AwaitFirstFrame(c);
      c.OnEnabled();
    }
  }
}

void Engine::AwaitFirstFrame(Component& c) {
  if (!c.started_) awaitingFirstFrame_.emplace(c.sequence_, &c);
}

void Engine::SweepOrders() {
  auto destroyed = [](Component* c) { return c->destroyed_; };
  std::erase_if(fixedStepOrder_, destroyed);
  std::erase_if(frameOrder_, destroyed);
  std::erase_if(afterFrameOrder_, destroyed);
  std::erase_if(awaitingFirstFrame_, [](const auto& entry) { return entry.second->destroyed_; });
}

void Engine::Attach(SceneObject& object, SceneObject* parent) {
  ++hierarchyVersion_;
  if (object.parent_) {
    auto& siblings = object.parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &object), siblings.end());
    if (object.inWatchedPart_) {
      std::erase(object.parent_->watchedChildren_, &object);
      object.parent_->CountWatchers(-int64_t{object.watchedBelow_});
    }
  } else {
    RemoveFromRoots(&object);
  }
  object.parent_ = parent;
  if (parent) {
    parent->children_.push_back(&object);
    if (object.inWatchedPart_) {
      parent->watchedChildren_.push_back(&object);
      parent->CountWatchers(object.watchedBelow_);
    }
    object.keepAcrossLoads_ = false;
  } else if (object.keepAcrossLoads_) {
    keptRoots_.push_back(&object);
  } else {
    sceneRoots_.push_back(&object);
  }
  object.MarkDirty();
}

void Engine::RemoveFromRoots(SceneObject* object) {
  ++hierarchyVersion_;
  std::erase(sceneRoots_, object);
  std::erase(keptRoots_, object);
}

void Engine::KeepAcrossLoads(SceneObject* object) {
  if (!object) return;
  // Only roots survive; a child takes its whole root along.
  while (object->parent_) object = object->parent_;
  if (object->keepAcrossLoads_) return;
  RemoveFromRoots(object);
  object->keepAcrossLoads_ = true;
  keptRoots_.push_back(object);
}

std::vector<SceneObject*> Engine::Roots() const {
  std::vector<SceneObject*> all = sceneRoots_;
  all.insert(all.end(), keptRoots_.begin(), keptRoots_.end());
  return all;
}

namespace {
void CollectSubtree(SceneObject& o, std::vector<SceneObject*>& out) {
  out.push_back(&o);
  for (SceneObject* c : o.Children()) CollectSubtree(*c, out);
}
}  // namespace

void Engine::CreateThenEnable(const std::vector<Component*>& components) {
  // Every component is created before any of them is enabled. Each call may change what the
  // next one sees (an OnCreated that deactivates another object), so the state is read afresh.
  for (Component* c : components)
    if (!c->destroyed_ && !c->created_ && c->Object().activeInHierarchy_) {
      c->created_ = true;
      c->OnCreated();
    }
  for (Component* c : components)
    if (!c->destroyed_ && c->created_ && !c->live_ && c->enabled_ &&
        c->Object().activeInHierarchy_) {
      c->live_ = true;
      AwaitFirstFrame(*c);
      c->OnEnabled();
    }
}

void Engine::PropagateActive(SceneObject& object) {
  std::vector<SceneObject*> subtree;
  CollectSubtree(object, subtree);
  std::vector<Component*> turnedOn, turnedOff;
  for (SceneObject* o : subtree) {
    bool now = o->activeSelf_ && (!o->parent_ || o->parent_->activeInHierarchy_);
    if (now == o->activeInHierarchy_) continue;
    o->activeInHierarchy_ = now;
    for (auto& c : o->components_) (now ? turnedOn : turnedOff).push_back(c.get());
  }
  for (Component* c : turnedOff) {
    if (c->destroyed_) continue;
    if (c->live_) {
      c->live_ = false;
      c->OnDisabled();
    }
    routines_.StopAll(c);
  }
  CreateThenEnable(turnedOn);
}

void Engine::Activate(const std::vector<SceneObject*>& roots) {
  std::vector<SceneObject*> all;
  for (SceneObject* r : roots) CollectSubtree(*r, all);
  for (SceneObject* o : all) {
    o->staged_ = false;
    o->activeInHierarchy_ = false;
  }
  for (SceneObject* r : roots) ApplyOverrides(*r);
  std::vector<Component*> on;
  for (SceneObject* o : all) {
    bool now = o->activeSelf_ && (!o->parent_ || o->parent_->activeInHierarchy_);
    o->activeInHierarchy_ = now;
    if (now)
      for (auto& c : o->components_) on.push_back(c.get());
  }
  CreateThenEnable(on);
}

namespace {
// --set values resolve references against the running scene.
class OverrideContext : public ReadContext {
 public:
  OverrideContext(Engine& e, SceneLoader& loader) : engine_(e), loader_(loader) {}
  void DeferObject(const std::string& reference, ObjectRef* out) override {
    SceneObject* o = engine_.FindByPath(reference.substr(1));
    if (!o) throw DataError("\"" + reference + "\" resolves to nothing");
    *out = ObjectRef(o);
  }
  void DeferComponent(const std::string& reference, const std::string& typeName,
                      std::function<bool(Component*)> accepts, ComponentRefBase* out) override {
    SceneObject* o = engine_.FindByPath(reference.substr(1));
    if (!o) throw DataError("\"" + reference + "\" resolves to nothing");
    for (auto& c : o->Components())
      if ((typeName.empty() || c->TypeName() == typeName) && accepts(c.get())) {
        out->SetComponent(c.get());
        return;
      }
    throw DataError("\"" + reference + "\" has no such component");
  }
  void CheckTemplate(const std::string& name) override {
    if (!loader_.CheckTemplate(name)) throw DataError("no template \"" + name + "\"");
  }
  void CheckAsset(const AssetKindInfo&, const std::string&) override {}

 private:
  Engine& engine_;
  SceneLoader& loader_;
};
}  // namespace

void Engine::ApplyOverrides(SceneObject& root) {
  if (overrides.empty()) return;
  std::vector<SceneObject*> all;
  CollectSubtree(root, all);
  OverrideContext ctx(*this, *loader_);
  for (SceneObject* o : all) {
    std::string path;
    for (const SettingOverride& s : overrides) {
      if (path.empty()) path = PathOf(o);
      if (s.path != path) continue;
      for (auto& c : o->components_) {
        if (c->TypeName() != s.type) continue;
        if (s.field == "enabled" && s.value.is_boolean()) {
          c->enabled_ = s.value.get<bool>();
          continue;
        }
        const FieldInfo* f = c->Type().FindField(s.field);
        if (!f) {
          Log::Error("--set " + s.path + "#" + s.type + "." + s.field + ": unknown field");
          continue;
        }
        try {
          f->Read(c.get(), s.value, ctx);
        } catch (const DataError& e) {
          Log::Error("--set " + s.path + "#" + s.type + "." + s.field + ": " + e.what());
        }
      }
    }
  }
}

SceneObject* Engine::StageCopy(const TemplateRef& templ, SceneObject* parent) {
  SceneLoader::Staged s = loader_->StageTemplate(templ.name);
  if (!s.ok()) {
    Log::Error(s.error);
    return nullptr;
  }
  SceneObject* root = s.roots.front();
  root->name += "(Clone)";
  Attach(*root, parent);  // keeps the template root's local pose
  return root;
}

SceneObject* Engine::Copy(const TemplateRef& templ, SceneObject* parent) {
  SceneObject* root = StageCopy(templ, parent);
  if (root) Activate({root});
  return root;
}

SceneObject* Engine::Copy(const TemplateRef& templ, Vec3 position, Quat rotation,
                          SceneObject* parent) {
  SceneObject* root = StageCopy(templ, parent);
  if (!root) return nullptr;
  root->SetPosition(position);
  root->SetRotation(rotation);
  Activate({root});
  return root;
}

void Engine::Destroy(SceneObject* object) {
  if (!object || object->destroyPending_) return;
  object->destroyPending_ = true;
  pendingDestroy_.push_back(object);
}

void Engine::DestroyNow(SceneObject* object) {
  std::vector<SceneObject*> subtree;
  CollectSubtree(*object, subtree);
  for (SceneObject* o : subtree)
    for (auto& c : o->components_)
      if (c->live_ && !c->destroyed_) {
        c->live_ = false;
        c->OnDisabled();
      }
  for (SceneObject* o : subtree)
    for (auto& c : o->components_)
      if (c->created_ && !c->destroyed_) {
        c->destroyed_ = true;
        c->OnDestroyed();
      }
  for (SceneObject* o : subtree) {
    o->destroyPending_ = true;
    o->retired_ = true;
    for (auto& c : o->components_) {
      c->destroyed_ = true;
      routines_.StopAll(c.get());
    }
  }
  if (object->parent_ && !object->parent_->retired_) {
    ++hierarchyVersion_;
    std::erase(object->parent_->children_, object);
    if (object->inWatchedPart_) {
      std::erase(object->parent_->watchedChildren_, object);
      object->parent_->CountWatchers(-int64_t{object->watchedBelow_});
    }
  } else if (!object->parent_) {
    RemoveFromRoots(object);
  }
  // Freed together in Sweep, so a batch of destroys walks the creation order once.
  retired_.insert(retired_.end(), subtree.begin(), subtree.end());
}

void Engine::Sweep() {
  if (retired_.empty()) return;
  SweepOrders();
  for (SceneObject* o : retired_) objects_.erase(o);
  retired_.clear();
}

void Engine::DiscardStaged(SceneObject* root) {
  std::vector<SceneObject*> subtree;
  CollectSubtree(*root, subtree);
  for (SceneObject* o : subtree)
    for (auto& c : o->components_) c->destroyed_ = true;
  if (root->parent_) {
    std::erase(root->parent_->children_, root);
    if (root->inWatchedPart_) {
      std::erase(root->parent_->watchedChildren_, root);
      root->parent_->CountWatchers(-int64_t{root->watchedBelow_});
    }
  }
  RemoveFromRoots(root);  // moves the hierarchy version too
  SweepOrders();
  for (SceneObject* o : subtree) objects_.erase(o);
}

// ---- Look-ups --------------------------------------------------------------------------------

void Engine::Visit(SceneObject& o, bool activeOnly, const std::function<bool(SceneObject&)>& f,
                   bool& go) {
  // Look-ups of active things treat an object destroyed this frame, and its children, as gone.
  if (!go || (activeOnly && (!o.activeInHierarchy_ || o.destroyPending_)) || o.staged_) return;
  if (!f(o)) {
    go = false;
    return;
  }
  for (size_t i = 0; i < o.children_.size() && go; ++i) Visit(*o.children_[i], activeOnly, f, go);
}

void Engine::VisitActive(const std::function<bool(SceneObject&)>& visit) const {
  bool go = true;
  for (SceneObject* r : Roots()) Visit(*r, true, visit, go);
}

void Engine::VisitAll(const std::function<void(SceneObject&)>& visit) const {
  bool go = true;
  auto f = [&](SceneObject& o) {
    visit(o);
    return true;
  };
  for (SceneObject* r : Roots()) Visit(*r, false, f, go);
}

bool Engine::ComesBefore(const SceneObject& a, const SceneObject& b) const {
  // Each object's place among its siblings, from its root down; depth-first order is the
  // lexicographic order of these.
  auto place = [this](const SceneObject& o) {
    std::vector<size_t> at;
    for (const SceneObject* p = &o; p; p = p->parent_) {
      if (p->parent_) {
        const auto& siblings = p->parent_->children_;
        at.push_back(std::find(siblings.begin(), siblings.end(), p) - siblings.begin());
      } else {
        auto it = std::find(sceneRoots_.begin(), sceneRoots_.end(), p);
        at.push_back(
            it != sceneRoots_.end()
                ? it - sceneRoots_.begin()
                : sceneRoots_.size() +
                      (std::find(keptRoots_.begin(), keptRoots_.end(), p) - keptRoots_.begin()));
      }
    }
    std::reverse(at.begin(), at.end());
    return at;
  };
  return place(a) < place(b);
}

SceneObject* Engine::FindActiveObject(const std::string& name) const {
  SceneObject* found = nullptr;
  VisitActive([&](SceneObject& o) {
    if (o.name == name && !o.destroyPending_) found = &o;
    return found == nullptr;
  });
  return found;
}

SceneObject* Engine::FindByPath(const std::string& path) const {
  std::vector<PathStep> steps;
  if (path.empty() || path[0] != '/' || !SplitObjectPath(path, steps)) return nullptr;
  std::vector<SceneObject*> level = Roots();
  SceneObject* current = nullptr;
  for (const PathStep& step : steps) {
    SceneObject* next = nullptr;
    int seen = 0;
    for (SceneObject* o : level)
      if (o->name == step.name && !o->staged_ && seen++ == step.index) {
        next = o;
        break;
      }
    if (!next) return nullptr;
    current = next;
    level = current->children_;
  }
  return current;
}

std::string Engine::PathOf(const SceneObject* object) const {
  if (!object) return "";
  std::string path;
  for (const SceneObject* o = object; o; o = o->parent_) {
    const std::vector<SceneObject*> siblings = o->parent_ ? o->parent_->children_ : Roots();
    int index = 0;
    for (SceneObject* s : siblings) {
      if (s == o) break;
      if (s->name == o->name) ++index;
    }
    std::string part = "/" + o->name;
    if (index > 0) part += "[" + std::to_string(index) + "]";
    path = part + path;
  }
  return path;
}

// ---- Scenes ----------------------------------------------------------------------------------

void Engine::RequestSceneLoad(const std::string& name, SceneLoadMode) {
  pendingScene_ = name;
  hasPendingScene_ = true;
}

bool Engine::LoadSceneNow(const std::string& name, std::string* error) {
  SceneLoader::Staged s = loader_->StageScene(name);
  if (!s.ok()) {
    if (error) *error = s.error;
    return false;
  }
  // Everything but what survives goes, with its lifecycle calls.
  std::vector<SceneObject*> old = sceneRoots_;
  for (SceneObject* r : old) DestroyNow(r);
  Sweep();
  std::erase_if(pendingDestroy_, [this](SceneObject* o) { return !objects_.count(o); });
  for (SceneObject* r : s.roots) {
    r->parent_ = nullptr;
    sceneRoots_.push_back(r);
  }
  ++hierarchyVersion_;
  currentScene_ = name;
  Activate(s.roots);
  auto listeners = sceneListeners_;
  for (auto& [id, fn] : listeners) fn(name, SceneLoadMode::Single);
  return true;
}

void Engine::LoadPendingScene() {
  if (!hasPendingScene_) return;
  hasPendingScene_ = false;
  std::string name = pendingScene_;
  std::string error;
  if (!LoadSceneNow(name, &error)) Log::Error("scene \"" + name + "\" not loaded: " + error);
}

int Engine::AddSceneLoadedListener(
    std::function<void(const std::string&, SceneLoadMode)> listener) {
  int id = nextListener_++;
  sceneListeners_.emplace_back(id, std::move(listener));
  return id;
}

void Engine::RemoveSceneLoadedListener(int id) {
  std::erase_if(sceneListeners_, [id](const auto& p) { return p.first == id; });
}

// ---- Systems ---------------------------------------------------------------------------------

void Engine::MissingSystem(const std::type_info& type) {
  int status = 0;
  char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && readable ? readable : type.name();
  std::free(readable);
  std::string line = "engine: " + name +
                     " is required but not installed; install every system before the first "
                     "scene (platform/runner/platform_setup.cpp does it for the runner)";
  // Straight to stderr: the log may not echo, and nothing runs after this.
  std::fprintf(stderr, "%s\n", line.c_str());
  std::abort();
}

// ---- Frame loop ------------------------------------------------------------------------------

void Engine::RunPhase(const std::vector<Component*>& list, void (Component::*phase)()) {
  // Components added during the phase wait for the next frame.
  size_t n = list.size();
  for (size_t i = 0; i < n && i < list.size(); ++i) {
    Component* c = list[i];
    if (!c->live_ || c->destroyed_ || !c->started_) continue;
    (c->*phase)();
  }
}

void Engine::RunFirstFrames() {
  // In creation order, as a walk over every component would: one that goes live during the pass
  // still gets its first frame in it when it comes later in that order and existed before.
  uint64_t bound = nextSequence_;
  auto it = awaitingFirstFrame_.begin();
  while (it != awaitingFirstFrame_.end() && it->first < bound) {
    auto [sequence, c] = *it;
    awaitingFirstFrame_.erase(it);
    if (c->live_ && !c->destroyed_ && !c->started_) {
      c->started_ = true;
      if (c->Type().hasFirstFrame) c->OnFirstFrame();
    }
    it = awaitingFirstFrame_.upper_bound(sequence);
  }
}

void Engine::EndOfFrame() {
  // Destroying may call OnDestroyed, which may destroy more: loop until quiet.
  while (!pendingDestroy_.empty()) {
    std::vector<SceneObject*> batch;
    batch.swap(pendingDestroy_);
    for (SceneObject* o : batch)
      if (objects_.count(o) && !o->retired_) DestroyNow(o);
  }
  Sweep();
  LoadPendingScene();
}

void Engine::Step(float realDelta) {
  assert(std::isfinite(realDelta) && realDelta >= 0 && "a frame lasts a finite time");
  time.unscaledDeltaTime = realDelta;
  time.realtimeSinceStartup += realDelta;
  float capped = std::min(realDelta, time.maximumDeltaTime);
  time.deltaTime = capped * time.timeScale;
  time.time += time.deltaTime;
  ++time.frameCount;
  clock_.scaledTime = time.time;
  clock_.realTime = time.realtimeSinceStartup;
  clock_.frame = time.frameCount;

  input.BeginFrame();
  if (beforeFrame) beforeFrame();
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnFrameBegin();

  fixedAccumulator_ += time.deltaTime;
  // A fast time scale must not turn one frame into thousands of physics steps: no more steps than
  // the longest frame needs at time scale 1, one more for the remainder carried in.
  const double longestFrameSteps =
      time.fixedDeltaTime > 0 ? std::ceil(time.maximumDeltaTime / time.fixedDeltaTime) : 0;
  const int maxSteps = static_cast<int>(std::min(longestFrameSteps, 10000.0)) + 1;
  int steps = 0;
  // A little slack so 0.02 s steps in 1/50 s frames do not drift into double steps.
  while (fixedAccumulator_ >= time.fixedDeltaTime - 1e-6f && time.fixedDeltaTime > 0) {
    if (steps == maxSteps) {
      // What the cap leaves is dropped, not owed: later frames would only fall further behind.
      fixedAccumulator_ = std::fmod(fixedAccumulator_, static_cast<double>(time.fixedDeltaTime));
      break;
    }
    ++steps;
    fixedAccumulator_ -= time.fixedDeltaTime;
    time.inFixedStep = true;
    RunPhase(fixedStepOrder_, &Component::OnFixedStep);
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnFixedStepEnd(time.fixedDeltaTime);
    time.inFixedStep = false;
  }

  RunFirstFrames();
  RunPhase(frameOrder_, &Component::OnFrame);
  routines_.Tick();
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnInterpolate();
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnTweens();
  RunPhase(afterFrameOrder_, &Component::OnAfterFrame);
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnRender();
  EndOfFrame();
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnFrameEnd();
}

// ---- Dump ------------------------------------------------------------------------------------

namespace {
class DumpContext : public WriteContext {
 public:
  explicit DumpContext(const Engine& e) : engine_(e) {}
  std::string PathOf(const SceneObject* object) const override { return engine_.PathOf(object); }

 private:
  const Engine& engine_;
};
}  // namespace

Json Engine::DumpHeader() const {
  Json d = Json::object();
  d["frame"] = time.frameCount;
  d["realtime"] =
      FieldCodec<float>::Write(static_cast<float>(time.realtimeSinceStartup), DumpContext(*this));
  d["timeScale"] = FieldCodec<float>::Write(time.timeScale, DumpContext(*this));
  d["scenes"] = currentScene_.empty() ? Json::array() : Json::array({currentScene_});
  return d;
}

Json Engine::DumpComponent(const Component& c) const {
  DumpContext ctx(*this);
  Json fields = Json::object();
  for (const FieldInfo& f : c.Type().fields)
    fields[f.name] = f.secret ? Json("<redacted>") : f.write(&c, ctx);
  c.WriteDumpState(fields, ctx);
  Json j = Json::object();
  j["type"] = c.TypeName();
  j["enabled"] = c.Enabled();
  j["fields"] = std::move(fields);
  return j;
}

Json Engine::DumpObjects() const {
  DumpContext ctx(*this);
  Json list = Json::array();
  VisitAll([&](SceneObject& o) {
    Json j = Json::object();
    j["path"] = PathOf(&o);
    j["active"] = o.ActiveSelf();
    j["activeInHierarchy"] = o.ActiveInHierarchy();
    j["tag"] = o.tag;
    j["layer"] = o.layer;
    j["position"] = FieldCodec<Vec3>::Write(o.Position(), ctx);
    j["rotation"] = FieldCodec<Vec3>::Write(o.Euler(), ctx);
    j["scale"] = FieldCodec<Vec3>::Write(o.LocalScale(), ctx);
    Json comps = Json::array();
    for (auto& c : o.Components())
      if (!c->destroyed_) comps.push_back(DumpComponent(*c));
    j["components"] = std::move(comps);
    list.push_back(std::move(j));
  });
  return list;
}

}  // namespace ls
