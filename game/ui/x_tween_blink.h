#pragma once
// Switches the object's graphics on and off in phases of `from` seconds visible and `to` seconds
// hidden, on real time, for `count` hidden phases (negative: without end).
#include <string>

#include "game/ui/x_tweener.h"

namespace lockshot {

class XTweenBlink : public XTweener {
 public:
  float from = 0.5f;
  float onTime = 0;
  float to = 0.75f;
  float offTime = 0;
  int count = -1;
  int blinkTimes = 0;
  bool deactivateWhenDone = false;
  bool includeChildren = true;
  std::string type;
  bool value = false;

  static void Reflect(ls::TypeBuilder<XTweenBlink>& t);
  void SetValue() override;
  // Counts real frame time itself: the factor of the base clock means nothing to a blink.
  void ChangeValue(float factor) override;
  void ObjectType() override;
  void SetStartValue() override;
  void SetEndValue() override;
};

}  // namespace lockshot
