// Rectangle layout: anchors, pivot and size in the parent rectangle, kept in step with the
// object's transform in both directions.
#include <algorithm>
#include <cmath>

#include "platform/ui/ui_internal.h"

namespace ls {

Canvas* RootCanvasOf(const SceneObject& object) {
  Canvas* root = nullptr;
  for (const SceneObject* o = &object; o; o = o->Parent())
    if (Canvas* c = o->Find<Canvas>()) root = c;
  return root;
}

bool IsRootCanvasObject(const SceneObject& object) {
  if (!object.Find<Canvas>()) return false;
  for (const SceneObject* o = object.Parent(); o; o = o->Parent())
    if (o->Find<Canvas>()) return false;
  return true;
}

float CanvasScale(const Canvas* canvas, Vec2 screen) {
  if (!canvas || canvas->InWorld()) return 1;
  const float reference = canvas->referenceShortSide;
  const float shortSide = std::min(screen.x, screen.y);
  // Bad data (a negative, huge or non-number reference) and an empty screen keep screen pixels.
  if (!std::isfinite(reference) || reference <= 0 || shortSide <= 0) return 1;
  return std::clamp(shortSide / reference, 1.0f / 64, 64.0f);
}

Vec2 PlaceCanvas(SceneObject& object, Vec2 screen) {
  UiRect* rect = object.Find<UiRect>();
  if (const Canvas* canvas = object.Find<Canvas>(); canvas && canvas->InWorld()) {
    // The scene places a world canvas; only its rectangle is ours to keep.
    Vec2 size = rect ? rect->sizeDelta : Vec2(0);
    if (rect) {
      rect->size_ = size;
      rect->syncedLocal_ = object.LocalPosition();
      rect->syncedAnchored_ = rect->anchoredPosition;
      rect->synced_ = true;
      rect->captured_ = true;
    }
    return size;
  }
  Vec2 pivot = rect ? rect->pivot : Vec2(0.5f);
  Vec3 want(pivot * screen, object.Position().z);
  // Written only on a change: every write makes the whole overlay rebuild its meshes.
  if (object.Position() != want) object.SetPosition(want);
  if (object.Rotation() != Quat(1, 0, 0, 0)) object.SetRotation(Quat(1, 0, 0, 0));
  Vec2 size = screen;
  const Canvas* canvas = object.Find<Canvas>();
  if (float scale = CanvasScale(canvas, screen); canvas && canvas->referenceShortSide != 0) {
    size = screen / scale;
    Vec3 wantScale(scale, scale, 1);
    if (object.LocalScale() != wantScale) object.SetLocalScale(wantScale);
  }
  if (rect) {
    rect->size_ = size;
    rect->syncedLocal_ = object.LocalPosition();
    rect->syncedAnchored_ = rect->anchoredPosition;
    rect->synced_ = true;
    rect->captured_ = true;
  }
  return size;
}

Canvas::~Canvas() {
  if (listedIn_) listedIn_->Unlist(*this);
}

void Canvas::OnDestroyed() {
  if (listedIn_) listedIn_->Unlist(*this);
}

void Canvas::OnCreated() {
  if (UiSystem* ui = GetEngine().GetSystem<UiSystem>()) ui->List(*this);
  if (IsRootCanvasObject(Object()))
    PlaceCanvas(Object(), Vec2(GetEngine().screen.width, GetEngine().screen.height));
}

void UiRect::OnCreated() {
  if (captured_) return;
  createdLocal_ = Object().LocalPosition();
  preferTransform_ = createdLocal_.x != 0 || createdLocal_.y != 0;
  captured_ = true;
}

UiRect::Parent UiRect::FindParent() {
  Vec2 screen(GetEngine().screen.width, GetEngine().screen.height);
  for (SceneObject* o = Object().Parent(); o; o = o->Parent()) {
    if (IsRootCanvasObject(*o)) {
      Vec2 size = PlaceCanvas(*o, screen);
      UiRect* r = o->Find<UiRect>();
      return {o, size, r ? r->pivot : Vec2(0.5f)};
    }
    if (UiRect* r = o->Find<UiRect>()) {
      r->Layout();
      return {o, r->size_, r->pivot};
    }
  }
  return {};
}

void UiRect::Layout() {
  SceneObject& o = Object();
  if (IsRootCanvasObject(o)) {
    PlaceCanvas(o, Vec2(GetEngine().screen.width, GetEngine().screen.height));
    return;
  }
  Parent parent = FindParent();
  if (!parent.object) {
    // Outside any canvas there is no parent rectangle: the anchors stretch over nothing.
    size_ = sizeDelta;
    return;
  }
  LayoutIn(parent);
}

void UiRect::LayoutIn(const Parent& parent) {
  SceneObject& o = Object();
  Vec2 ps = parent.size;
  size_ = (anchorMax - anchorMin) * ps + sizeDelta;
  Vec2 lower = -parent.pivot * ps;
  Vec2 aMin = lower + anchorMin * ps;
  Vec2 aMax = lower + anchorMax * ps;
  Vec2 reference = aMin + (aMax - aMin) * pivot;

  // The parent rectangle may sit further up than the object's own parent (plain objects between
  // them); then positions pass through the transforms in between.
  bool direct = o.Parent() == parent.object;
  auto toRect = [&](Vec3 local) {
    return direct ? local : parent.object->InverseTransformPoint(o.Parent()->TransformPoint(local));
  };
  auto fromRect = [&](Vec3 inRect) {
    return direct ? inRect
                  : o.Parent()->InverseTransformPoint(parent.object->TransformPoint(inRect));
  };

  Vec3 local = o.LocalPosition();
  if (!captured_) OnCreated();
  bool transformWins = synced_ ? local != syncedLocal_ && anchoredPosition == syncedAnchored_
                               : preferTransform_ || local != createdLocal_;
  Vec3 inRect = toRect(local);
  if (transformWins) {
    anchoredPosition = Vec2(inRect) - reference;
  } else {
    Vec3 want = fromRect(Vec3(reference + anchoredPosition, inRect.z));
    if (want != local) o.SetLocalPosition(want);
  }
  syncedLocal_ = o.LocalPosition();
  syncedAnchored_ = anchoredPosition;
  synced_ = true;
}

Vec2 UiRect::Size() {
  Layout();
  return size_;
}

void UiRect::SetSize(Vec2 size) {
  Parent parent = FindParent();
  sizeDelta = size - (anchorMax - anchorMin) * parent.size;
  if (parent.object)
    LayoutIn(parent);
  else
    size_ = sizeDelta;
}

void UiRect::SetOffsets(Vec2 offsetMin, Vec2 offsetMax) {
  sizeDelta = offsetMax - offsetMin;
  anchoredPosition = offsetMin + sizeDelta * pivot;
}

std::array<Vec2, 4> UiRect::CornersAsLaidOut() const {
  const SceneObject& o = Object();
  Vec2 lo = -pivot * size_;
  Vec2 hi = lo + size_;
  auto at = [&](float x, float y) { return Vec2(o.TransformPoint(Vec3(x, y, 0))); };
  return {at(lo.x, lo.y), at(lo.x, hi.y), at(hi.x, hi.y), at(hi.x, lo.y)};
}

std::array<Vec2, 4> UiRect::ScreenCorners() {
  Layout();
  return CornersAsLaidOut();
}

Vec2 UiRect::ScreenCentre() {
  std::array<Vec2, 4> c = ScreenCorners();
  return (c[0] + c[1] + c[2] + c[3]) * 0.25f;
}

bool UiRect::Contains(Vec2 screenPoint) {
  Layout();
  return QuadContains(CornersAsLaidOut(), screenPoint);
}

bool QuadContains(const std::array<Vec2, 4>& quad, Vec2 p) {
  // Inside a convex quad when p is on the same side of every edge; a mirrored (negatively scaled)
  // rectangle turns the other way round, so either consistent sign counts.
  bool anyPositive = false, anyNegative = false;
  for (int i = 0; i < 4; ++i) {
    Vec2 a = quad[i], b = quad[(i + 1) % 4];
    float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    anyPositive |= cross > 0;
    anyNegative |= cross < 0;
  }
  // A rectangle of no area contains nothing.
  Vec2 d1 = quad[2] - quad[0], d2 = quad[3] - quad[1];
  if (d1.x * d2.y - d1.y * d2.x == 0) return false;
  return !(anyPositive && anyNegative);
}

Canvas* UiRect::OwningCanvas() const {
  return RootCanvasOf(Object());
}

}  // namespace ls
