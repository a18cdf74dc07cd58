#pragma once
// One heavy haptic pulse when its object first becomes active: hit-effect templates carry it so
// that a hit is felt as well as seen.
#include "platform/core/engine.h"

namespace lockshot {

class SimpleTaptic : public ls::Component {
 public:
  static void Reflect(ls::TypeBuilder<SimpleTaptic>&) {}

  void OnFirstFrame() override;
};

}  // namespace lockshot
