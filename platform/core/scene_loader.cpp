/*
 * Turns scene and template JSON files into trees of staged objects. StageScene and StageTemplate
 * each open a LoadSession, whose BuildObject creates objects recursively, expands templates in
 * place and fills component fields; references met on the way are queued and bound by ResolveAll
 * once the whole tree exists. Errors travel as a Failure exception to the two Stage methods, which
 * discard what was built and return the message. Template files and the outcome of template checks
 * are cached in SceneLoader until ClearCache.
 */
#include "platform/core/scene_loader.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/core/engine_internal.h"
#include "platform/core/scene_object.h"
#include "platform/json/json_reader.h"

namespace ls {

// The path is used for opening, while error messages carry the display name. A false return means
// that error has been set.
bool ReadJsonFile(const std::string& path, const std::string& display, Json& out,
                  std::string& error, int maxDepth) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = display + ": cannot be read";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string problem;
  if (!ParseJson(text.str(), out, problem, maxDepth)) {
    error = display + ": " + problem;
    return false;
  }
  return true;
}

namespace {

// Where references of one file resolve: a scene's roots, or a template copy's root.
struct Scope {
  // At most one of the two is set. Both null means that a template is being opened and its root is
  // not built yet; BuildObject relies on this to recognize the root.
  std::vector<SceneObject*>* roots = nullptr;
  SceneObject* root = nullptr;
};

}  // namespace

// Splits "Wall/Lamp[2]" into the steps Wall and Lamp, the latter with index 2. Leading, doubled
// and trailing slashes are skipped, and an empty path gives no steps but still succeeds, which
// callers take as the starting object itself or refuse.
bool SplitObjectPath(const std::string& path, std::vector<PathStep>& steps) {
  steps.clear();
  size_t i = 0;
  while (i < path.size()) {
    if (path[i] == '/') {
      ++i;
      continue;
    }
    size_t end = path.find('/', i);
    std::string part = path.substr(i, end == std::string::npos ? std::string::npos : end - i);
    PathStep step;
    if (!part.empty() && part.back() == ']') {
      // Searching from the end lets a name contain brackets of its own: "a[b][3]" is index 3 of
      // "a[b]".
      size_t open = part.rfind('[');
      if (open == std::string::npos) return false;
      const char* first = part.data() + open + 1;
      const char* last = part.data() + part.size() - 1;
      // Digits only (no sign, no space), and no index beyond an int: no scene has that many
      // siblings of one name.
      if (first == last || *first == '-' || *first == '+') return false;
      auto [stop, ec] = std::from_chars(first, last, step.index);
      // Catches an index too large for an int as well as trailing characters, as in "Lamp[2x]".
      if (ec != std::errc() || stop != last) return false;
      part = part.substr(0, open);
    }
    step.name = part;
    steps.push_back(step);
    if (end == std::string::npos) break;
    i = end + 1;
  }
  return true;
}

namespace {

// The index counts living siblings of the same name, from 0. Among A, B, A the step A[1] gives the
// third object; if the first A is destroyed, that object becomes A[0].
SceneObject* Pick(const std::vector<SceneObject*>& list, const PathStep& step) {
  int seen = 0;
  for (SceneObject* o : list)
    if (o->name == step.name && !o->IsDestroyed()) {
      if (seen == step.index) return o;
      ++seen;
    }
  return nullptr;
}

// With no steps left the result is the starting object. A step that matches nothing turns the
// result null and ends the loop.
SceneObject* Walk(SceneObject* from, const std::vector<PathStep>& steps, size_t first) {
  SceneObject* o = from;
  for (size_t i = first; o && i < steps.size(); ++i) o = Pick(o->Children(), steps[i]);
  return o;
}

// A message that starts with an index continues the location, so "objects[0].position" and "[1]:
// bad" read as "objects[0].position[1]: bad".
std::string Join(const std::string& location, const std::string& message) {
  if (!message.empty() && message[0] == '[') return location + message;
  return location + ": " + message;
}

}  // namespace

// One load: a scene, or one copy of a template, with all the templates it expands.
class LoadSession : public ReadContext {
 public:
  LoadSession(SceneLoader& loader, Engine& engine, const Assets& assets)
      : loader_(loader), engine_(engine), assets_(assets) {}

  // Carries a complete message, file name included, from any depth of the build to the Stage
  // method that opened the session.
  struct Failure {
    std::string message;
  };

  // `depth` counts the builds open, template roots included, so it bounds the recursion.
  SceneObject* BuildObject(const Json& j, const std::string& loc, SceneObject* parent,
                           int depth = 1);
  void ResolveAll();
  // Does not return, and the code after a failed check counts on that. The prefix is the file
  // being read at that moment, so mistakes in a template's content name the template's file.
  void Fail(const std::string& loc, const std::string& message) {
    throw Failure{file_ + ": " + Join(loc, message)};
  }

  std::string file_;
  Scope scope_;
  std::vector<SceneObject*> built_;  // every root built, for discarding on failure
  // Names of the templates being expanded right now, outermost first, used to detect one that
  // contains itself.
  std::vector<std::string> templateStack_;

  // ReadContext
  void DeferObject(const std::string& reference, ObjectRef* out) override {
    // The scope, file and location are copied because they will have moved on by the time
    // ResolveAll runs. The target is kept as a pointer and must stay where it is until then.
    pending_.push_back({scope_, file_, location_, reference, {}, nullptr, out, nullptr});
  }
  void DeferComponent(const std::string& reference, const std::string& typeName,
                      std::function<bool(Component*)> accepts, ComponentRefBase* out) override {
    pending_.push_back(
        {scope_, file_, location_, reference, typeName, std::move(accepts), nullptr, out});
  }
  void CheckTemplate(const std::string& name) override {
    // Looked up first so that a missing file gets a plain message; a file that exists but does not
    // build is reported with its own error.
    const SceneLoader::TemplateFile& tf = loader_.LoadTemplateFile(name);
    if (tf.status == SceneLoader::FileStatus::Missing)
      throw DataError("no template \"" + name + "\"");
    std::string error;
    if (!loader_.CheckTemplate(name, &error))
      throw DataError("template \"" + name + "\" is refused: " + error);
  }
  void CheckAsset(const AssetKindInfo& kind, const std::string& name) override;

 private:
  // One reference waiting to be bound. Either object or component is set, and that choice tells
  // ResolveAll what to look for.
  struct Pending {
    Scope scope;
    std::string file;
    std::string location;
    std::string reference;
    std::string typeName;
    std::function<bool(Component*)> accepts;
    ObjectRef* object;
    ComponentRefBase* component;
  };

  void ReadComponentFields(Component& c, const Json& entry, const std::string& loc);
  void ApplyInstanceKeys(SceneObject& o, const Json& j, const std::string& loc);
  SceneObject* Resolve(const Scope& scope, const std::string& reference);

  SceneLoader& loader_;
  Engine& engine_;
  const Assets& assets_;
  // Where the value being read stands. It must be set before each read, since both the Defer
  // methods and the error handlers take it from here.
  std::string location_;
  std::vector<Pending> pending_;
};

void LoadSession::CheckAsset(const AssetKindInfo& kind, const std::string& name) {
  if (name.empty()) throw DataError("an asset needs a name");
  // The empty name was refused above, so the first character can be looked at.
  if (name.find("..") != std::string::npos || name[0] == '/')
    throw DataError("asset names stay inside the asset folder: \"" + name + "\"");
  if (!assets_.Has(kind, name))
    throw DataError(std::string("no ") + kind.prefix + " asset \"" + name + "\"");
  assets_.ReportUse(kind, name);
}

// Fields that the entry leaves out keep their present value. That lets the same method fill a new
// component and change a few fields of one that came from a template.
void LoadSession::ReadComponentFields(Component& c, const Json& entry, const std::string& loc) {
  for (auto it = entry.begin(); it != entry.end(); ++it) {
    const std::string& key = it.key();
    // This key is the caller's: it chose the component and is not a field.
    if (key == "type") continue;
    std::string fieldLoc = loc + "." + key;
    if (key == "enabled") {
      if (!it.value().is_boolean())
        Fail(fieldLoc, "expected true or false, got " + Describe(it.value()));
      c.enabled_ = it.value().get<bool>();
      continue;
    }
    const FieldInfo* f = c.Type().FindField(key);
    if (!f) Fail(fieldLoc, "unknown field of " + c.TypeName());
    location_ = fieldLoc;
    try {
      f->Read(&c, it.value(), *this);
    } catch (const DataError& e) {
      // Field readers know what is wrong but not where; the location is added here.
      Fail(fieldLoc, e.what());
    }
  }
}

// Touches just the keys that are present, so an instance keeps its template's values for the rest.
// It serves plain objects too.
void LoadSession::ApplyInstanceKeys(SceneObject& o, const Json& j, const std::string& loc) {
  auto key = [&](const char* k) { return loc + "." + k; };
  if (j.contains("name")) {
    if (!j["name"].is_string()) Fail(key("name"), "expected a text, got " + Describe(j["name"]));
    o.name = j["name"].get<std::string>();
  }
  if (j.contains("active")) {
    if (!j["active"].is_boolean())
      Fail(key("active"), "expected true or false, got " + Describe(j["active"]));
    o.activeSelf_ = j["active"].get<bool>();
  }
  if (j.contains("tag")) {
    if (!j["tag"].is_string()) Fail(key("tag"), "expected a text, got " + Describe(j["tag"]));
    o.tag = j["tag"].get<std::string>();
  }
  if (j.contains("layer")) {
    const Json& l = j["layer"];
    if (!IsIntegerIn(l, 0, 31))
      Fail(key("layer"), "expected a layer from 0 to 31, got " + Describe(l));
    o.layer = static_cast<int>(l.get<int64_t>());
  }
  // One handler covers the three reads, which is why location_ is set ahead of each. ReadFloats
  // gets the address of x and fills three floats from there, so x, y and z must lie next to each
  // other.
  try {
    if (j.contains("position")) {
      location_ = key("position");
      Vec3 p;
      ReadFloats(j["position"], &p.x, 3, "3");
      o.localPosition_ = p;
    }
    if (j.contains("rotation")) {
      location_ = key("rotation");
      Vec3 e;
      ReadFloats(j["rotation"], &e.x, 3, "3");
      o.localRotation_ = EulerToQuat(e);
    }
    if (j.contains("scale")) {
      location_ = key("scale");
      Vec3 s;
      ReadFloats(j["scale"], &s.x, 3, "3");
      o.localScale_ = s;
    }
  } catch (const DataError& e) {
    Fail(location_, e.what());
  }
  // The transform members were written directly, so the object has to be told that they changed.
  o.MarkDirty();
}

// Builds one object with everything below it. The order matters: the object or template copy comes
// first, then its own keys, components and children, and overrides last, so that their paths can
// also reach children added by this same entry.
SceneObject* LoadSession::BuildObject(const Json& j, const std::string& loc, SceneObject* parent,
                                      int depth) {
  if (depth > kMaxObjectDepth) {
    // The location is a few kilobytes of "children[0]" by now; its ends say enough.
    std::string where =
        loc.size() <= 120 ? loc : loc.substr(0, 60) + "..." + loc.substr(loc.size() - 60);
    Fail(where, "objects nested deeper than " + std::to_string(kMaxObjectDepth) + " levels");
  }
  if (!j.is_object()) Fail(loc, "expected an object, got " + Describe(j));
  static const std::set<std::string> kKeys = {"name",       "template", "active",   "tag",
                                              "layer",      "position", "rotation", "scale",
                                              "components", "children", "overrides"};
  for (auto it = j.begin(); it != j.end(); ++it)
    if (!kKeys.count(it.key())) Fail(loc + "." + it.key(), "unknown key");
  if (!j.contains("name") && !j.contains("template")) Fail(loc, "an object needs a \"name\"");

  SceneObject* o = nullptr;
  if (j.contains("template")) {
    const Json& t = j["template"];
    if (!t.is_string()) Fail(loc + ".template", "expected a template name, got " + Describe(t));
    std::string name = t.get<std::string>();
    // Accepts "template:lamp" as well as "lamp"; the prefix is 9 characters long.
    if (name.rfind("template:", 0) == 0) name = name.substr(9);
    // If A contains B and B contains A, the stack holds A and B when A turns up again, and the
    // load fails here rather than recursing until the depth limit.
    for (const std::string& open : templateStack_)
      if (open == name) Fail(loc + ".template", "template \"" + name + "\" contains itself");
    const SceneLoader::TemplateFile& tf = loader_.LoadTemplateFile(name);
    if (tf.status == SceneLoader::FileStatus::Missing)
      Fail(loc + ".template", "no template \"" + name + "\"");
    // This error already begins with the file name, so it bypasses Fail, which would add another.
    if (tf.status == SceneLoader::FileStatus::Unreadable) throw Failure{tf.error};
    // The template's own content resolves and reports against the template file.
    std::string outerFile = file_;
    Scope outerScope = scope_;
    file_ = tf.file;
    templateStack_.push_back(name);
    if (!tf.root.is_object() || !tf.root.contains("root"))
      Fail("root", "a template needs a \"root\" object");
    // An empty scope makes the next object built the root for the template's references. The outer
    // file and scope return below; a Failure skips that step, but it also ends the session.
    scope_ = Scope{};
    o = BuildObject(tf.root["root"], "root", parent, depth + 1);
    templateStack_.pop_back();
    file_ = outerFile;
    scope_ = outerScope;
    // The inner build ran without a roots list and could not register the object, so the scene's
    // list receives it here.
    if (!parent && scope_.roots) scope_.roots->push_back(o);
    if (!scope_.roots && !scope_.root) scope_.root = o;  // a template whose root is an instance
    // Applied after the template's content so that the instance's values win, and after file_ is
    // restored so that errors name the file holding the instance.
    ApplyInstanceKeys(*o, j, loc);
  } else {
    if (!j["name"].is_string()) Fail(loc + ".name", "expected a text, got " + Describe(j["name"]));
    o = EngineInternal::NewObject(engine_, j["name"].get<std::string>());
    if (parent) {
      o->parent_ = parent;
      parent->children_.push_back(o);
    } else {
      // Objects with a parent are left out, since they hang below a root that is already listed.
      built_.push_back(o);
      if (scope_.roots) scope_.roots->push_back(o);
    }
    if (!scope_.roots && !scope_.root) scope_.root = o;  // a template's root
    ApplyInstanceKeys(*o, j, loc);
  }

  if (j.contains("components")) {
    const Json& list = j["components"];
    if (!list.is_array()) Fail(loc + ".components", "expected a list, got " + Describe(list));
    std::map<std::string, int> matched;  // per type: how many of the root's were matched
    for (size_t i = 0; i < list.size(); ++i) {
      std::string cloc = loc + ".components[" + std::to_string(i) + "]";
      const Json& entry = list[i];
      if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string())
        Fail(cloc, "a component needs a \"type\"");
      std::string typeName = entry["type"].get<std::string>();
      const TypeInfo* type = ComponentRegistry::Global().Find(typeName);
      if (!type) Fail(cloc + ".type", "unknown component type \"" + typeName + "\"");
      Component* c = nullptr;
      if (j.contains("template")) {
        // Entries of an instance set the fields of the root's components of that type, in order.
        int want = matched[typeName]++;
        int seen = 0;
        for (auto& existing : o->components_)
          if (existing->TypeName() == typeName && seen++ == want) {
            c = existing.get();
            break;
          }
      }
      if (!c) c = o->AddComponent(*type);
      ReadComponentFields(*c, entry, cloc);
    }
  }

  if (j.contains("children")) {
    const Json& list = j["children"];
    if (!list.is_array()) Fail(loc + ".children", "expected a list, got " + Describe(list));
    for (size_t i = 0; i < list.size(); ++i)
      BuildObject(list[i], loc + ".children[" + std::to_string(i) + "]", o, depth + 1);
  }

  if (j.contains("overrides")) {
    const Json& ov = j["overrides"];
    if (!j.contains("template")) Fail(loc + ".overrides", "only a template instance has overrides");
    if (!ov.is_object()) Fail(loc + ".overrides", "expected an object, got " + Describe(ov));
    for (auto it = ov.begin(); it != ov.end(); ++it) {
      std::string oloc = loc + ".overrides." + it.key();
      // "Arm/Hand#Light" means the Light on Hand below Arm. With nothing before the mark, as in
      // "#Light", the path has no steps and Walk returns the instance itself.
      size_t hash = it.key().find('#');
      if (hash == std::string::npos) Fail(oloc, "expected \"relative/path#Type\"");
      std::string rel = it.key().substr(0, hash);
      std::string typeName = it.key().substr(hash + 1);
      std::vector<PathStep> steps;
      if (!SplitObjectPath(rel, steps)) Fail(oloc, "bad path \"" + rel + "\"");
      SceneObject* target = Walk(o, steps, 0);
      if (!target) Fail(oloc, "\"" + rel + "\" names no object of the template");
      Component* c = nullptr;
      // The first component with exactly this type name is taken. Unlike the components list, an
      // override does not add one that is absent.
      for (auto& existing : target->components_)
        if (existing->TypeName() == typeName) {
          c = existing.get();
          break;
        }
      if (!c) Fail(oloc, "\"" + rel + "\" has no component " + typeName);
      if (!it.value().is_object()) Fail(oloc, "expected an object, got " + Describe(it.value()));
      ReadComponentFields(*c, it.value(), oloc);
    }
  }
  return o;
}

// In a scene "@/Door/Knob" starts among the roots, so Door is a root. In a template it starts
// below the root, so Door is the root's child. A bare "@/" therefore names a template's root but
// nothing in a scene.
SceneObject* LoadSession::Resolve(const Scope& scope, const std::string& reference) {
  // reference is "@/..." here
  std::vector<PathStep> steps;
  if (!SplitObjectPath(reference.substr(2), steps)) return nullptr;
  if (scope.roots) {
    if (steps.empty()) return nullptr;
    SceneObject* first = Pick(*scope.roots, steps[0]);
    return first ? Walk(first, steps, 1) : nullptr;
  }
  return scope.root ? Walk(scope.root, steps, 0) : nullptr;
}

// Must run after the last BuildObject, since a reference may point to an object that comes later
// in the file. The first one that cannot be bound ends the load.
void LoadSession::ResolveAll() {
  for (Pending& p : pending_) {
    SceneObject* o = Resolve(p.scope, p.reference);
    if (!o)
      throw Failure{p.file + ": " + p.location + ": \"" + p.reference + "\" resolves to nothing"};
    if (p.object) {
      *p.object = ObjectRef(o);
      continue;
    }
    const TypeInfo* named =
        p.typeName.empty() ? nullptr : ComponentRegistry::Global().Find(p.typeName);
    Component* found = nullptr;
    // Components are tried in order and the first that passes wins, so with several fitting ones
    // the earliest is bound.
    for (auto& c : o->Components()) {
      if (named && !named->isInstance(c.get())) continue;
      if (p.accepts && !p.accepts(c.get())) continue;
      found = c.get();
      break;
    }
    if (!found) {
      std::string what = p.typeName.empty() ? "a component of the field's type" : p.typeName;
      throw Failure{p.file + ": " + p.location + ": \"" + p.reference + "\" has no " + what};
    }
    p.component->SetComponent(found);
  }
}

// Failures are cached like successes, so a file that was missing or unreadable is not tried again
// until ClearCache.
const SceneLoader::TemplateFile& SceneLoader::LoadTemplateFile(const std::string& name) {
  auto it = templates_.find(name);
  if (it != templates_.end()) return it->second;
  TemplateFile tf;
  std::string path = assets_.Path("templates", name, ".json");
  tf.file = assets_.Display(path);
  // The name is checked before Exists is asked, and a name that fails here does not reach
  // ReadJsonFile.
  if (name.empty() || name.find("..") != std::string::npos ||
      !assets_.Exists("templates", name, ".json")) {
    tf.status = FileStatus::Missing;
    tf.error = tf.file + ": no such template";
  } else if (!ReadJsonFile(path, tf.file, tf.root, tf.error, kSceneFileMaxDepth)) {
    tf.status = FileStatus::Unreadable;
  }
  return templates_.emplace(name, std::move(tf)).first->second;
}

// Checks a template by building a full copy and discarding it. The result is kept as its error
// text, where empty means that the template is good.
bool SceneLoader::CheckTemplate(const std::string& name, std::string* error) {
  auto done = checked_.find(name);
  if (done != checked_.end()) {
    if (error) *error = done->second;
    return done->second.empty();
  }
  // A template whose fields name itself (a bullet that fires bullets) is fine.
  if (checking_.count(name)) return true;
  checking_.insert(name);
  // Reading the copy's fields can call CheckTemplate again for other templates. The name is in
  // checking_ during that time, so a Gun naming a Bullet that names the Gun comes to an end.
  Staged s = StageTemplate(name);
  checking_.erase(name);
  for (SceneObject* r : s.roots) EngineInternal::DiscardStaged(engine_, r);
  checked_[name] = s.error;
  if (error) *error = s.error;
  return s.ok();
}

// Must not run during a load, because BuildObject holds references into templates_ while it
// expands a template.
void SceneLoader::ClearCache() {
  templates_.clear();
  checked_.clear();
}

bool SceneLoader::SceneExists(const std::string& name) const {
  return !name.empty() && name.find("..") == std::string::npos &&
         assets_.Exists("scenes", name, ".json");
}

SceneLoader::Staged SceneLoader::StageScene(const std::string& name) {
  Staged result;
  std::string path = assets_.Path("scenes", name, ".json");
  std::string display = assets_.Display(path);
  if (!SceneExists(name)) {
    result.error = display + ": no such scene";
    return result;
  }
  Json j;
  if (!ReadJsonFile(path, display, j, result.error, kSceneFileMaxDepth)) return result;
  LoadSession session(*this, engine_, assets_);
  session.file_ = display;
  std::vector<SceneObject*> roots;
  // Each queued reference copies this pointer, so the list must live until ResolveAll is done.
  session.scope_.roots = &roots;
  try {
    if (!j.is_object()) session.Fail("(top)", "expected an object with \"objects\"");
    for (auto it = j.begin(); it != j.end(); ++it)
      if (it.key() != "name" && it.key() != "objects") session.Fail(it.key(), "unknown key");
    if (!j.contains("objects") || !j["objects"].is_array())
      session.Fail("objects", "expected a list of objects");
    const Json& objects = j["objects"];
    for (size_t i = 0; i < objects.size(); ++i)
      session.BuildObject(objects[i], "objects[" + std::to_string(i) + "]", nullptr);
    session.ResolveAll();
  } catch (const LoadSession::Failure& f) {
    // The local roots are not copied to the result on this path, so a failed load hands out no
    // objects that were discarded.
    for (SceneObject* r : session.built_) EngineInternal::DiscardStaged(engine_, r);
    result.error = f.message;
    return result;
  }
  result.roots = roots;
  return result;
}

// Wraps the name in a small instance entry, so a copy takes the same path as an instance in a
// scene. The scope starts empty and the copy's root fills it.
SceneLoader::Staged SceneLoader::StageTemplate(const std::string& name) {
  Staged result;
  LoadSession session(*this, engine_, assets_);
  // Shown for errors in the wrapper itself: an unknown Lamp gives "(copy): template.template: no
  // template "Lamp"".
  session.file_ = "(copy)";
  Json instance = {{"template", name}};
  try {
    SceneObject* root = session.BuildObject(instance, "template", nullptr);
    session.ResolveAll();
    result.roots.push_back(root);
  } catch (const LoadSession::Failure& f) {
    for (SceneObject* r : session.built_) EngineInternal::DiscardStaged(engine_, r);
    result.error = f.message;
  }
  return result;
}

}  // namespace ls
