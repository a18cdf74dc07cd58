#pragma once
// The points pop-up of a hit-effect template: shows "+" and the points of its hit kind, read
// from the level controller that the player controller holds. It only shows them; the shot adds
// them to the score.
#include <cstdint>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace lockshot {

class GameManager;
class LookAtTarget;

class PointsPopUpAssign : public ls::Component {
 public:
  bool isHead = false;
  bool isBody = false;
  bool isLimb = false;
  bool isPistol = false;
  bool isTrap = false;
  bool isProp = false;
  ls::ComponentRef<LookAtTarget> targetScript;
  ls::ComponentRef<GameManager> GM;
  int32_t points = 0;
  ls::ComponentRef<ls::TextElement> pointsPopUpText;

  static void Reflect(ls::TypeBuilder<PointsPopUpAssign>& t);

  void OnFirstFrame() override;
};

}  // namespace lockshot
