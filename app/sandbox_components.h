#pragma once
// Two small components for the Sandbox scene, where engine features are tried out: one turns
// its object, one moves it back and forth.
#include "platform/core/engine.h"

namespace lockshot {

class Spinner : public ls::Component {
 public:
  ls::Vec3 degreesPerSecond{0, 90, 0};
  static void Reflect(ls::TypeBuilder<Spinner>& t) {
    t.Field("degreesPerSecond", &Spinner::degreesPerSecond);
  }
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

inline void RegisterSandboxComponents() {
  ls::ComponentRegistry::Global().Register<Spinner>("Spinner");
  ls::ComponentRegistry::Global().Register<Shuttle>("Shuttle");
}

}  // namespace lockshot
