#pragma once
// A kill camera that widens its view when its object first becomes active, starting from the
// main camera's field of view so the cut does not jump.
#include "platform/core/engine.h"

namespace lockshot {

class DeathCamEnabled : public ls::Component {
 public:
  static void Reflect(ls::TypeBuilder<DeathCamEnabled>&) {}

  void OnFirstFrame() override;

  // The field of view of the camera on this object (not the main camera).
  void CameraZoom(float x);
};

}  // namespace lockshot
