#pragma once
// A minimal start-up component for scenes that may open first: it only initialises analytics.
#include "platform/core/engine.h"

namespace lockshot {

class Loader : public ls::Component {
 public:
  static void Reflect(ls::TypeBuilder<Loader>&) {}
  void OnFirstFrame() override;
};

}  // namespace lockshot
