/*
 * Switches a UiRect between two placements by comparing the screen's height with its width, on
 * creation and again every frame. The first pass that finds a rectangle copies its own placement
 * before overwriting anything, since that copy is the only way back to the wide layout.
 */
#include "game/ui/tall_screen_rect.h"

#include "platform/ui/ui.h"

namespace lockshot {

void TallScreenRect::Reflect(ls::TypeBuilder<TallScreenRect>& t) {
  t.Field("anchorMin", &TallScreenRect::anchorMin);
  t.Field("anchorMax", &TallScreenRect::anchorMax);
  t.Field("pivot", &TallScreenRect::pivot);
  t.Field("anchoredPosition", &TallScreenRect::anchoredPosition);
  t.Field("sizeDelta", &TallScreenRect::sizeDelta);
}

void TallScreenRect::OnCreated() {
  Follow();
}

void TallScreenRect::OnFrame() {
  Follow();
}

void TallScreenRect::Follow() {
  auto* rect = Object().Find<ls::UiRect>();
  if (!rect) return;
  if (!captured_) {
    wide_ = {rect->anchorMin, rect->anchorMax, rect->pivot, rect->anchoredPosition,
             rect->sizeDelta};
    captured_ = true;
  }
  const ls::Screen& screen = GetEngine().screen;
  const int tall = screen.height > screen.width ? 1 : 0;
  // The initial -1 matches neither 0 nor 1, so the first pass places the rectangle whatever the
  // screen. A square screen gives 0 and counts as wide.
  if (tall == shownTall_) return;
  // Going back to wide restores the file's placement, not what code may have moved it to since.
  const Placement& p =
      tall ? Placement{anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta} : wide_;
  rect->anchorMin = p.anchorMin;
  rect->anchorMax = p.anchorMax;
  rect->pivot = p.pivot;
  rect->anchoredPosition = p.anchoredPosition;
  rect->sizeDelta = p.sizeDelta;
  shownTall_ = tall;
  rect->Layout();
}

}  // namespace lockshot
