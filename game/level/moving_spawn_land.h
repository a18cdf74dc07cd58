#pragma once
// A piece of the scene (ground that carries spawn points, say) that travels at a constant speed
// in scaled time and jumps back to its start once its x has passed a given value, so that it
// loops for the life of the scene.
#include "platform/core/engine.h"

namespace lockshot {

class MovingSpawnLand : public ls::Component {
 public:
  float Speed = 0;
  ls::Vec3 Direction{-1, 0, 0};
  ls::Vec3 _movement{0};
  ls::Vec3 initialTransform{0};
  // Only x counts: at or below it the object jumps back to `initialTransform`.
  ls::Vec3 returnTransform{0};

  static void Reflect(ls::TypeBuilder<MovingSpawnLand>& t);

  void OnFrame() override;
  // One frame's travel; a kind of platform that moves otherwise overrides it.
  virtual void Move();
};

}  // namespace lockshot
