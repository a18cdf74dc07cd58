#include "platform/core/engine.h"

#include <algorithm>
#include <cassert>
#include <filesystem>

#include "platform/core/scene_loader.h"

namespace ls {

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

// ---- Assets ----------------------------------------------------------------------------------

std::string Assets::Path(const std::string& folder, const std::string& name,
                         const std::string& extension) const {
  return root + "/" + folder + "/" + name + extension;
}

bool Assets::Exists(const std::string& folder, const std::string& name,
                    const std::string& extension) const {
  std::error_code ec;
  return std::filesystem::is_regular_file(Path(folder, name, extension), ec);
}

std::string Assets::Display(const std::string& path) const {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
  if (ec) return path;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return path;
  std::filesystem::path rel = p.lexically_relative(cwd);
  if (!rel.empty() && rel.native().rfind("..", 0) != 0) return rel.string();
  return p.string();
}

// ---- Setting overrides -----------------------------------------------------------------------

bool SettingOverride::Parse(const std::string& text, SettingOverride& out, std::string& error) {
  size_t hash = text.find('#');
  size_t eq = text.find('=', hash == std::string::npos ? 0 : hash);
  if (hash == std::string::npos || eq == std::string::npos) {
    error = "a setting is PATH#Type.field=JSON: " + text;
    return false;
  }
  size_t dot = text.find('.', hash);
  if (dot == std::string::npos || dot > eq) {
    error = "a setting is PATH#Type.field=JSON: " + text;
    return false;
  }
  out.path = text.substr(0, hash);
  out.type = text.substr(hash + 1, dot - hash - 1);
  out.field = text.substr(dot + 1, eq - dot - 1);
  std::string value = text.substr(eq + 1);
  out.value = Json::parse(value, nullptr, false);
  if (out.value.is_discarded()) {
    // A bare word is taken as a text, so --set 'X#WebManager.PlayerID=Ann' works in a shell.
    out.value = value;
  }
  if (out.path.empty() || out.path[0] != '/' || out.type.empty() || out.field.empty()) {
    error = "a setting is PATH#Type.field=JSON: " + text;
    return false;
  }
  return true;
}

// ---- Engine ----------------------------------------------------------------------------------

Engine::Engine() : loader_(std::make_unique<SceneLoader>(*this)) {}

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
  } else {
    RemoveFromRoots(&object);
  }
  object.parent_ = parent;
  if (parent) {
    parent->children_.push_back(&object);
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
  explicit OverrideContext(Engine& e) : engine_(e) {}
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
    if (!engine_.Loader().CheckTemplate(name)) throw DataError("no template \"" + name + "\"");
  }
  void CheckAsset(AssetKind, const std::string&) override {}

 private:
  Engine& engine_;
};
}  // namespace

void Engine::ApplyOverrides(SceneObject& root) {
  if (overrides.empty()) return;
  std::vector<SceneObject*> all;
  CollectSubtree(root, all);
  OverrideContext ctx(*this);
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
          f->read(c.get(), s.value, ctx);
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
  if (root->parent_) std::erase(root->parent_->children_, root);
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
  if (path.empty() || path[0] != '/') return nullptr;
  std::vector<SceneObject*> level = Roots();
  SceneObject* current = nullptr;
  size_t i = 1;
  while (i <= path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(i, end - i);
    i = end + 1;
    if (part.empty()) continue;
    int index = 0;
    if (part.back() == ']') {
      size_t open = part.rfind('[');
      if (open == std::string::npos) return nullptr;
      std::string digits = part.substr(open + 1, part.size() - open - 2);
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return nullptr;
      index = std::stoi(digits);
      part = part.substr(0, open);
    }
    SceneObject* next = nullptr;
    int seen = 0;
    for (SceneObject* o : level)
      if (o->name == part && !o->staged_ && seen++ == index) {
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
  // A little slack so 0.02 s steps in 1/50 s frames do not drift into double steps.
  while (fixedAccumulator_ >= time.fixedDeltaTime - 1e-6f && time.fixedDeltaTime > 0) {
    fixedAccumulator_ -= time.fixedDeltaTime;
    time.inFixedStep = true;
    RunPhase(fixedStepOrder_, &Component::OnFixedStep);
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnFixedStepEnd(time.fixedDeltaTime);
    time.inFixedStep = false;
  }

  RunFirstFrames();
  RunPhase(frameOrder_, &Component::OnFrame);
  routines_.Tick();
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
  d["realtime"] = FieldCodec<float>::Write(static_cast<float>(time.realtimeSinceStartup),
                                           DumpContext(*this));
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
