#pragma once
// Another placement for its object's UiRect on screens taller than wide: the rectangle's own
// fields are the placement for wide screens, these fields the one for tall screens, and the
// placement follows the screen when it turns or is resized.
#include "platform/core/engine.h"

namespace lockshot {

class TallScreenRect : public ls::Component {
 public:
  ls::Vec2 anchorMin{0.5f, 0.5f};
  ls::Vec2 anchorMax{0.5f, 0.5f};
  ls::Vec2 pivot{0.5f, 0.5f};
  ls::Vec2 anchoredPosition{0, 0};
  ls::Vec2 sizeDelta{100, 100};

  static void Reflect(ls::TypeBuilder<TallScreenRect>& t);
  // Placed before anything reads the layout, so the first frame is already right.
  void OnCreated() override;
  void OnFrame() override;

 private:
  struct Placement {
    ls::Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
  };
  void Follow();

  Placement wide_{};
  bool captured_ = false;
  int shownTall_ = -1;  // -1 before the first placement
};

}  // namespace lockshot
