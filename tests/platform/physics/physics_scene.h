#pragma once
// Small physics scenes built in code, on an engine with only the physics module installed.
#include <string>
#include <vector>

#include "platform/physics/physics.h"

namespace ls::test {

// Writes "receiver<-other" for every trigger ("T") and collision ("C") enter it hears about.
class ContactLog : public Component, public ContactListener {
 public:
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void Reflect(TypeBuilder<ContactLog>&) {}
  void OnTriggerEntered(Collider& other) override {
    Lines().push_back("T " + Object().name + "<-" + other.Object().name);
  }
  void OnCollisionEntered(Collider& other) override {
    Lines().push_back("C " + Object().name + "<-" + other.Object().name);
  }
};

class PhysicsScene {
 public:
  PhysicsScene() {
    RegisterPhysicsComponents();
    ComponentRegistry::Global().Register<ContactLog>("ContactLog");
    ContactLog::Lines().clear();
    world = engine.AddSystem(std::make_unique<PhysicsWorld>(engine));
  }

  SceneObject* Object(const std::string& name, Vec3 position, SceneObject* parent = nullptr) {
    SceneObject* o = engine.CreateObject(name, parent);
    o->SetPosition(position);
    return o;
  }
  RigidBody* Body(SceneObject* o, bool kinematic, float mass = 1) {
    auto* rb = o->Add<RigidBody>();
    rb->isKinematic = kinematic;
    rb->mass = mass;
    return rb;
  }
  BoxCollider* Box(SceneObject* o, Vec3 size, bool trigger = false) {
    auto* c = o->Add<BoxCollider>();
    c->size = size;
    c->isTrigger = trigger;
    return c;
  }
  SphereCollider* Sphere(SceneObject* o, float radius, bool trigger = false) {
    auto* c = o->Add<SphereCollider>();
    c->radius = radius;
    c->isTrigger = trigger;
    return c;
  }
  // One frame that holds exactly one fixed step at time scale 1.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) engine.Step(engine.time.fixedDeltaTime);
  }

  Engine engine;
  PhysicsWorld* world = nullptr;
};

}  // namespace ls::test
