#pragma once
// A bottle target that shatters into shards when its NPC is shot.
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/render.h"

namespace lockshot {

class BottleBreak : public ls::Component {
 public:
  std::vector<ls::ObjectRef> Chunks;
  float ExplosionForce = 200;
  float ChunksRotation = 20;
  ls::ComponentRef<ls::MeshRenderer> bottleMesh;

  static void Reflect(ls::TypeBuilder<BottleBreak>& t);

  // Each bottle sounds a little different from the next.
  void OnFirstFrame() override;
  void Crushing();
};

}  // namespace lockshot
