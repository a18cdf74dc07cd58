#pragma once
// A smooth follow camera: trails one of a list of objects from behind and above, easing its
// yaw and height towards the target's; Space switches to the next object of the list.
#include <cstdint>
#include <vector>

#include "platform/core/engine.h"

namespace lockshot {

class CameraFollow : public ls::Component {
 public:
  ls::ObjectRef target;
  std::vector<ls::ObjectRef> targets;
  float distance = 10;
  float height = 5;
  float heightDamping = 2;    // per second
  float rotationDamping = 3;  // per second
  int32_t targetId = 0;

  static void Reflect(ls::TypeBuilder<CameraFollow>& t);

  void OnFirstFrame() override;
  void OnFrame() override;
  void OnAfterFrame() override;

 private:
  void Pick();
};

}  // namespace lockshot
