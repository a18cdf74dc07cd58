#pragma once
// A scene component that destroys its object after a while of scaled time: muzzle flashes,
// bursts and floating points that clean up after themselves. A time scale of 0 holds it.
#include "platform/core/engine.h"

namespace ls {

class Lifetime : public Component {
 public:
  float seconds = 1;

  static void Reflect(TypeBuilder<Lifetime>& t);
  void OnFrame() override;

  // Scaled seconds lived so far.
  double Elapsed() const { return elapsed_; }

 private:
  double elapsed_ = 0;
  bool expired_ = false;
};

}  // namespace ls
