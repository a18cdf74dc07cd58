/*
 * Lets tests watch the engine from inside. Recorder writes a line to a journal shared by the whole
 * process when the engine calls one of its hooks, Secretive carries a field marked secret, and
 * TestEngine registers both, empties the journal and points a fresh engine at the small assets. A
 * test steps frames through it and then reads the journal or the component's fields.
 */
#pragma once
// Small components that record what the engine does to them.
#include <string>
#include <vector>

#include "platform/core/camera.h"
#include "platform/core/engine.h"

namespace ls::test {

inline std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

class Recorder : public Component {
 public:
  std::string label;
  int count = 3;
  float speed = 1.5f;
  bool flag = false;
  Vec3 offset{0, 1, 0};
  Quat turn{1, 0, 0, 0};
  Color tint{1, 0, 0, 1};
  std::vector<int> numbers;
  ObjectRef target;
  ComponentRef<Recorder> peer;
  TemplateRef spawn;
  std::vector<ObjectRef> points;

  // Field calls set the order in which a dump lists the fields, and each name is the key that
  // scene files use; a test relies on label coming first and points last.
  static void Reflect(TypeBuilder<Recorder>& t) {
    t.Field("label", &Recorder::label);
    t.Field("count", &Recorder::count);
    t.Field("speed", &Recorder::speed);
    t.Field("flag", &Recorder::flag);
    t.Field("offset", &Recorder::offset);
    t.Field("turn", &Recorder::turn);
    t.Field("tint", &Recorder::tint);
    t.Field("numbers", &Recorder::numbers);
    t.Field("target", &Recorder::target);
    t.Field("peer", &Recorder::peer);
    t.Field("spawn", &Recorder::spawn);
    t.Field("points", &Recorder::points);
    t.Method("Poke", &Recorder::Poke);
  }
  // The label is read at each call, so a line shows the name the component had at that moment.
  void Note(const std::string& what) { Journal().push_back(label + ":" + what); }
  void OnCreated() override { Note("created"); }
  void OnEnabled() override { Note("enabled"); }
  void OnFirstFrame() override { Note("first"); }
  void OnFrame() override { Note("frame"); }
  void OnAfterFrame() override { Note("after"); }
  void OnFixedStep() override { Note("fixed"); }
  void OnDisabled() override { Note("disabled"); }
  void OnDestroyed() override { Note("destroyed"); }
  void Poke() { Note("poke"); }
};

class Secretive : public Component {
 public:
  std::string id;
  std::string visible = "shown";
  static void Reflect(TypeBuilder<Secretive>& t) {
    t.Field("id", &Secretive::id).Secret();
    t.Field("visible", &Secretive::visible);
  }
};

inline void RegisterTestComponents() {
  RegisterCoreComponents();
  ComponentRegistry::Global().Register<Recorder>("Recorder");
  ComponentRegistry::Global().Register<Secretive>("Secretive");
}

// An engine whose assets are the small files under tests/core/assets.
struct TestEngine {
  Engine engine;
  TestEngine() {
    RegisterTestComponents();
    engine.assets.root = std::string(LOCKSHOT_TEST_SOURCE) + "/tests/platform/core/assets";
    // The journal outlives each engine, so lines from an earlier test would otherwise remain.
    Journal().clear();
  }
  void Frames(int n, float dt = 1.0f / 60) {
    for (int i = 0; i < n; ++i) engine.Step(dt);
  }
  Recorder* RecorderAt(const std::string& path) {
    SceneObject* o = engine.FindByPath(path);
    return o ? o->Find<Recorder>() : nullptr;
  }
};

}  // namespace ls::test
