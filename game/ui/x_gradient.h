#pragma once
// A vertical gradient over a UI element: each vertex is recoloured from bottomColor at the lowest
// vertex to topColor at the highest. An XTweenColor on the same object drives the top colour and
// an XTweenAlpha both alphas, read whenever the element's mesh is rebuilt; the gradient itself
// does not ask for a rebuild when those tweens move.
#include <vector>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace lockshot {

class XGradient : public ls::Component, public ls::UiMeshEffect {
 public:
  ls::Color32 topColor{255, 255, 255, 255};
  ls::Color32 bottomColor{0, 0, 0, 255};

  static void Reflect(ls::TypeBuilder<XGradient>& t);
  void ModifyMesh(std::vector<ls::UiVertex>& vertices) override;
};

}  // namespace lockshot
