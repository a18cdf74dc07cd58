#pragma once
// Keeps an object (a points pop-up, a marker) turned towards the player every frame.
#include "platform/core/engine.h"

namespace lockshot {

class LookAtTarget : public ls::Component {
 public:
  ls::ObjectRef target;

  static void Reflect(ls::TypeBuilder<LookAtTarget>& t);

  void OnFirstFrame() override;
  void OnFrame() override;

  // Finds the player now unless that was done already. The first frames of one new object's
  // components come in no promised order, so a neighbour that needs `target` on its own first
  // frame calls this instead of hoping ours ran before.
  void ResolveTarget();

 private:
  bool resolved_ = false;
};

}  // namespace lockshot
