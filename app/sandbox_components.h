#pragma once
// Two small components for the Sandbox scene, where engine features are tried out: one turns
// its object, one moves it back and forth.
#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace lockshot {

class Spinner : public ls::Component {
 public:
  ls::Vec3 degreesPerSecond{0, 90, 0};
  static void Reflect(ls::TypeBuilder<Spinner>& t) {
    t.Field("degreesPerSecond", &Spinner::degreesPerSecond);
    t.Method("Reverse", &Spinner::Reverse);
  }
  void Reverse() { degreesPerSecond = -degreesPerSecond; }
  void OnFrame() override {
    Object().Rotate(degreesPerSecond * GetEngine().time.deltaTime);
  }
};

class Shuttle : public ls::Component {
 public:
  ls::Vec3 offset{2, 0, 0};
  float period = 2;
  static void Reflect(ls::TypeBuilder<Shuttle>& t) {
    t.Field("offset", &Shuttle::offset);
    t.Field("period", &Shuttle::period);
  }
  void OnFirstFrame() override { start_ = Object().LocalPosition(); }
  void OnFrame() override {
    phase_ += GetEngine().time.deltaTime / (period > 0 ? period : 1);
    float s = std::sin(phase_ * 6.2831853f);
    Object().SetLocalPosition(start_ + offset * s);
  }

 private:
  ls::Vec3 start_{0};
  float phase_ = 0;
};

// Turns a standing figure's bodies over to physics and throws it by its first body, a moment
// after the scene starts (the ragdoll try-out scene).
class Launcher : public ls::Component {
 public:
  ls::ObjectRef figure;
  ls::Vec3 impulse{0, 60, 120};
  float delay = 0.5f;
  static void Reflect(ls::TypeBuilder<Launcher>& t) {
    t.Field("figure", &Launcher::figure);
    t.Field("impulse", &Launcher::impulse);
    t.Field("delay", &Launcher::delay);
  }
  void OnFirstFrame() override { StartRoutine(Launch(), "Launch"); }

 private:
  ls::Routine Launch() {
    co_await ls::WaitSeconds(delay);
    if (!figure) co_return;
    std::vector<ls::RigidBody*> bodies = figure->FindAllInDescendants<ls::RigidBody>();
    for (ls::RigidBody* b : bodies) b->SetKinematic(false);
    if (!bodies.empty()) bodies.front()->AddForce(impulse, ls::ForceMode::Impulse);
  }
};

inline void RegisterSandboxComponents() {
  ls::ComponentRegistry::Global().Register<Spinner>("Spinner");
  ls::ComponentRegistry::Global().Register<Shuttle>("Shuttle");
  ls::ComponentRegistry::Global().Register<Launcher>("Launcher");
}

}  // namespace lockshot
