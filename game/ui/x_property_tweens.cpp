/*
 * Connects each tween class to the property it animates. SetValue samples the object's present
 * state into value and prepares the start and end, mostly through RunFromTo; ObjectType writes
 * value back to the object. The alpha and colour tweens record in type which component was
 * sampled, so that the write goes to the same kind. Tweens of UI rectangles go through Rect, which
 * gives null and a single warning when there is nothing to animate.
 */
#include "game/ui/x_property_tweens.h"

#include "platform/core/camera.h"
#include "platform/render/render.h"

namespace lockshot {

namespace {

// The three graphic kinds plus the mesh renderer; the colour tween alone looks at the last.
// World-space and UI rich texts are the engine's one text element, so they need no kind of
// their own.
constexpr const char* kImage = "Image";
// These names are also what the tweens keep in their reflected type field, so a changed spelling
// would no longer match a value stored under the old one.
constexpr const char* kRawImage = "RawImage";
constexpr const char* kText = "TextElement";
constexpr const char* kMeshRenderer = "MeshRenderer";

}  // namespace

// Tries image, raw image and text in that order, so an object with both an image and a text yields
// the image. The kind is written only on success and may be passed as null when the caller does
// not need it.
ls::UiGraphic* FindGraphic(ls::SceneObject& object, std::string* kind) {
  for (const char* k : {kImage, kRawImage, kText})
    if (ls::UiGraphic* g = GraphicOfKind(object, k)) {
      if (kind) *kind = k;
      return g;
    }
  return nullptr;
}

// An unknown kind gives null, and so does "MeshRenderer", which is no UiGraphic; callers then skip
// their write.
ls::UiGraphic* GraphicOfKind(ls::SceneObject& object, const std::string& kind) {
  if (kind == kImage) return object.Find<ls::UiImage>();
  if (kind == kRawImage) return object.Find<ls::RawImage>();
  if (kind == kText) return object.Find<ls::TextElement>();
  return nullptr;
}

std::vector<ls::UiGraphic*> GraphicsBelow(ls::SceneObject& object) {
  std::vector<ls::UiGraphic*> out;
  // The search returns every UiGraphic type, so the casts narrow it to the same three kinds that
  // FindGraphic knows.
  for (ls::UiGraphic* g : object.FindAllInDescendants<ls::UiGraphic>())
    if (dynamic_cast<ls::UiImage*>(g) || dynamic_cast<ls::RawImage*>(g) ||
        dynamic_cast<ls::TextElement*>(g))
      out.push_back(g);
  return out;
}

ls::UiRect* XRectTween::Rect() {
  ls::UiRect* rect = Object().Find<ls::UiRect>();
  // The flag belongs to the tween, so one that runs for many frames without a UiRect logs once and
  // not on every call.
  if (!rect && !warned_) {
    warned_ = true;
    ls::Log::Warning(TypeName() + " on " + Object().name + " has no UiRect to animate");
  }
  return rect;
}

// ---- XTweenAlpha ------------------------------------------------------------------------------

void XTweenAlpha::Reflect(ls::TypeBuilder<XTweenAlpha>& t) {
  ReflectTweener(t);
  t.Field("from", &XTweenAlpha::from);
  t.Field("startAlpha", &XTweenAlpha::startAlpha);
  t.Field("to", &XTweenAlpha::to);
  t.Field("endAlpha", &XTweenAlpha::endAlpha);
  t.Field("includeChildren", &XTweenAlpha::includeChildren);
  t.Field("type", &XTweenAlpha::type);
  t.Field("value", &XTweenAlpha::value);
}

void XTweenAlpha::SetValue() {
  std::string kind;
  if (ls::UiGraphic* g = FindGraphic(Object(), &kind)) {
    value = g->color.a;
    type = kind;
  } else {
    // With no graphic to sample the tween takes full opacity as its present value and leaves type
    // as it was; graphics below the object can still be driven through includeChildren.
    value = 1;
  }
  RunFromTo();
}

void XTweenAlpha::ObjectType() {
  if (ls::UiGraphic* g = GraphicOfKind(Object(), type)) g->color.a = value;
  // Graphics below get the value itself, not a product with their own alpha: at 0.8, one that
  // stood at 0.5 becomes 0.8.
  if (includeChildren)
    for (ls::UiGraphic* g : GraphicsBelow(Object())) g->color.a = value;
}

// ---- XTweenColor ------------------------------------------------------------------------------

void XTweenColor::Reflect(ls::TypeBuilder<XTweenColor>& t) {
  ReflectTweener(t);
  t.Field("from", &XTweenColor::from);
  t.Field("startColor", &XTweenColor::startColor);
  t.Field("to", &XTweenColor::to);
  t.Field("endColor", &XTweenColor::endColor);
  t.Field("includeChildren", &XTweenColor::includeChildren);
  t.Field("type", &XTweenColor::type);
  t.Field("value", &XTweenColor::value);
}

namespace {
// Points into the material, so one helper serves both the sampling and the write. Null when there
// is no mesh renderer or it has no material.
ls::Color* MaterialColour(ls::SceneObject& object) {
  if (auto* renderer = object.Find<ls::MeshRenderer>())
    if (ls::Material* m = renderer->GetMaterial()) return &m->color;
  return nullptr;
}
}  // namespace

void XTweenColor::SetValue() {
  std::string kind;
  if (ls::UiGraphic* g = FindGraphic(Object(), &kind)) {
    value = g->color;
    type = kind;
  } else if (ls::Color* c = MaterialColour(Object())) {
    value = *c;
    type = kMeshRenderer;
  } else {
    value = {1, 1, 1, 1};
  }
  RunFromTo();
}

ls::Color XTweenColor::Mixed(const TweenSlots<ls::Color>& s, float f) const {
  auto mix = [f](float a, float b) { return a + (b - a) * f; };
  return {mix(s.start.r, s.end.r), mix(s.start.g, s.end.g), mix(s.start.b, s.end.b), s.value.a};
}

void XTweenColor::ObjectType() {
  // Leaves the component's own alpha alone, so an XTweenAlpha on the same object can fade it while
  // this tween colours it.
  auto keepAlpha = [this](ls::Color& c) { c = {value.r, value.g, value.b, c.a}; };
  if (type == kMeshRenderer) {
    if (ls::Color* c = MaterialColour(Object())) keepAlpha(*c);
  } else if (ls::UiGraphic* g = GraphicOfKind(Object(), type)) {
    keepAlpha(g->color);
  }
  if (!includeChildren) return;
  // Below the object the full colour is written, alpha included, unlike the write to the object
  // itself.
  for (ls::UiGraphic* g : GraphicsBelow(Object())) g->color = value;
  for (ls::MeshRenderer* r : Object().FindAllInDescendants<ls::MeshRenderer>())
    if (ls::Material* m = r->GetMaterial()) m->color = value;
}

// ---- XTweenFOV --------------------------------------------------------------------------------

void XTweenFOV::Reflect(ls::TypeBuilder<XTweenFOV>& t) {
  ReflectTweener(t);
  t.Field("from", &XTweenFOV::from);
  t.Field("startFOV", &XTweenFOV::startFOV);
  t.Field("to", &XTweenFOV::to);
  t.Field("endFOV", &XTweenFOV::endFOV);
  t.Field("hasCamera", &XTweenFOV::hasCamera);
  t.Field("value", &XTweenFOV::value);
}

void XTweenFOV::SetValue() {
  ls::Camera* camera = Object().Find<ls::Camera>();
  // Without a camera there is nothing to sample, so the return comes before RunFromTo and the
  // start and end keep what they held.
  if (!camera) {
    ls::Log::Error(Object().name +
                   " is missing a Camera, Tween requires Camera component to do it's job.");
    return;
  }
  hasCamera = true;
  value = camera->fieldOfView;
  RunFromTo();
}

void XTweenFOV::ObjectType() {
  // The camera is looked up again for each write, so one that has since been removed is simply
  // skipped.
  if (ls::Camera* camera = Object().Find<ls::Camera>()) camera->fieldOfView = value;
}

// ---- XTweenHeight, XTweenWidth, XTweenSize ----------------------------------------------------

void XTweenHeight::Reflect(ls::TypeBuilder<XTweenHeight>& t) {
  ReflectTweener(t);
  t.Field("from", &XTweenHeight::from);
  t.Field("startHeight", &XTweenHeight::startHeight);
  t.Field("to", &XTweenHeight::to);
  t.Field("endHeight", &XTweenHeight::endHeight);
  t.Field("value", &XTweenHeight::value);
}

void XTweenHeight::SetValue() {
  if (ls::UiRect* rect = Rect()) value = rect->Size().y;
  RunFromTo();
}

void XTweenHeight::ObjectType() {
  // The width is read afresh at each write, so a width tween on the same rectangle keeps its
  // progress.
  if (ls::UiRect* rect = Rect()) rect->SetSize({rect->Size().x, value});
}

void XTweenWidth::Reflect(ls::TypeBuilder<XTweenWidth>& t) {
  ReflectTweener(t);
  t.Field("from", &XTweenWidth::from);
  t.Field("startWidth", &XTweenWidth::startWidth);
  t.Field("to", &XTweenWidth::to);
  t.Field("endWidth", &XTweenWidth::endWidth);
  t.Field("value", &XTweenWidth::value);
}

void XTweenWidth::SetValue() {
  if (ls::UiRect* rect = Rect()) value = rect->Size().x;
  RunFromTo();
}

void XTweenWidth::ObjectType() {
  // The mirror of the height tween: the current height is passed back unchanged.
  if (ls::UiRect* rect = Rect()) rect->SetSize({value, rect->Size().y});
}

void XTweenSize::Reflect(ls::TypeBuilder<XTweenSize>& t) {
  ReflectTweener(t);
  t.Field("from", &XTweenSize::from);
  t.Field("startSize", &XTweenSize::startSize);
  t.Field("to", &XTweenSize::to);
  t.Field("endSize", &XTweenSize::endSize);
  t.Field("value", &XTweenSize::value);
}

void XTweenSize::SetValue() {
  if (ls::UiRect* rect = Rect()) value = rect->Size();
  RunFromTo();
}

void XTweenSize::ObjectType() {
  // Sets both sides together, so it overrides a width or height tween running on the same
  // rectangle.
  if (ls::UiRect* rect = Rect()) rect->SetSize(value);
}

// ---- XTweenPosition, XTweenRectPosition -------------------------------------------------------

void XTweenPosition::Reflect(ls::TypeBuilder<XTweenPosition>& t) {
  ReflectTweener(t);
  t.Field("from", &XTweenPosition::from);
  t.Field("startPosition", &XTweenPosition::startPosition);
  t.Field("to", &XTweenPosition::to);
  t.Field("endPosition", &XTweenPosition::endPosition);
  t.Field("relativeToObject", &XTweenPosition::relativeToObject);
  t.Field("value", &XTweenPosition::value);
}

void XTweenPosition::SetValue() {
  if (Rect()) value = Object().Position();
  // With relativeToObject, from and to are offsets from the sampled position: at x 100, a from of
  // -50 and a to of 20 run from 50 to 120. Otherwise they are used as they stand. Without a UiRect
  // nothing is sampled, and value keeps what it last held.
  startPosition = relativeToObject ? value + from : from;
  endPosition = relativeToObject ? value + to : to;
}

void XTweenPosition::ObjectType() {
  if (ls::UiRect* rect = Rect()) rect->anchoredPosition = {value.x, value.y};
}

void XTweenRectPosition::Reflect(ls::TypeBuilder<XTweenRectPosition>& t) {
  ReflectTweener(t);
  t.Field("minFrom", &XTweenRectPosition::minFrom);
  t.Field("minStartValue", &XTweenRectPosition::minStartValue);
  t.Field("maxFrom", &XTweenRectPosition::maxFrom);
  t.Field("maxStartValue", &XTweenRectPosition::maxStartValue);
  t.Field("minTo", &XTweenRectPosition::minTo);
  t.Field("minEndValue", &XTweenRectPosition::minEndValue);
  t.Field("maxTo", &XTweenRectPosition::maxTo);
  t.Field("maxEndValue", &XTweenRectPosition::maxEndValue);
  t.Field("valueMin", &XTweenRectPosition::valueMin);
  t.Field("valueMax", &XTweenRectPosition::valueMax);
}

void XTweenRectPosition::SetValue() {
  if (ls::UiRect* rect = Rect()) {
    valueMin = rect->anchorMin;
    valueMax = rect->anchorMax;
  }
  RunFromTo();
}

void XTweenRectPosition::ObjectType() {
  ls::UiRect* rect = Rect();
  if (!rect) return;
  rect->anchorMin = valueMin;
  rect->anchorMax = valueMax;
  // No offsets from the anchors: the rectangle fills them.
  rect->anchoredPosition = {0, 0};
  // Position and size delta are zeroed on every write, so an offset that other code gives the
  // rectangle does not outlast the next one.
  rect->sizeDelta = {0, 0};
}

// ---- XTweenRotation, XTweenRotationTransform --------------------------------------------------

void XTweenRotation::Reflect(ls::TypeBuilder<XTweenRotation>& t) {
  ReflectTweener(t);
  t.Field("from", &XTweenRotation::from);
  t.Field("startRotation", &XTweenRotation::startRotation);
  t.Field("to", &XTweenRotation::to);
  t.Field("endRotation", &XTweenRotation::endRotation);
  t.Field("value", &XTweenRotation::value);
}

void XTweenRotation::SetValue() {
  // Rect serves only as a gate here: the angles belong to the object, but without a UiRect they
  // are neither read nor written.
  if (Rect()) value = Object().Euler();
  RunFromTo();
}

void XTweenRotation::ObjectType() {
  if (Rect()) Object().SetEuler(value);
}

void XTweenRotationTransform::Reflect(ls::TypeBuilder<XTweenRotationTransform>& t) {
  ReflectTweener(t);
  t.Field("from", &XTweenRotationTransform::from);
  t.Field("startRotation", &XTweenRotationTransform::startRotation);
  t.Field("to", &XTweenRotationTransform::to);
  t.Field("endRotation", &XTweenRotationTransform::endRotation);
  t.Field("isLocal", &XTweenRotationTransform::isLocal);
  t.Field("value", &XTweenRotationTransform::value);
}

// Needs no UiRect, unlike XTweenRotation, so it also works on objects outside the UI.
void XTweenRotationTransform::SetValue() {
  value = Object().Euler();
  RunFromTo();
}

void XTweenRotationTransform::ObjectType() {
  // The same angles go either to the object's local rotation or to its overall one, so the choice
  // shows only under a parent that is itself turned.
  if (isLocal)
    Object().SetLocalEuler(value);
  else
    Object().SetEuler(value);
}

// ---- XTweenScale, XTweenScaleTransform --------------------------------------------------------

void XTweenScale::Reflect(ls::TypeBuilder<XTweenScale>& t) {
  ReflectTweener(t);
  t.Field("from", &XTweenScale::from);
  t.Field("startScale", &XTweenScale::startScale);
  t.Field("to", &XTweenScale::to);
  t.Field("endScale", &XTweenScale::endScale);
  t.Field("value", &XTweenScale::value);
}

void XTweenScale::SetValue() {
  // As with XTweenRotation, the UiRect is only a condition; the scale is the object's own.
  if (Rect()) value = Object().LocalScale();
  RunFromTo();
}

void XTweenScale::ObjectType() {
  if (Rect()) Object().SetLocalScale(value);
}

void XTweenScaleTransform::Reflect(ls::TypeBuilder<XTweenScaleTransform>& t) {
  ReflectTweener(t);
  t.Field("from", &XTweenScaleTransform::from);
  t.Field("startScale", &XTweenScaleTransform::startScale);
  t.Field("to", &XTweenScaleTransform::to);
  t.Field("endScale", &XTweenScaleTransform::endScale);
  t.Field("value", &XTweenScaleTransform::value);
}

// The counterpart of XTweenScale for objects without a UiRect, with no warning to give.
void XTweenScaleTransform::SetValue() {
  value = Object().LocalScale();
  RunFromTo();
}

void XTweenScaleTransform::ObjectType() {
  Object().SetLocalScale(value);
}

// Looks for the pulse below the object when the owner is Explosive and above it for any other
// owner. Only the one tween that the search returns is switched off; it stays on its object and
// can be enabled again. False means that no pulse was found and nothing changed.
bool StopTargetPulse(ls::SceneObject& npcObject, PulseOwner owner) {
  XTweenScaleTransform* pulse = owner == PulseOwner::Explosive
                                    ? npcObject.FindInDescendants<XTweenScaleTransform>()
                                    : npcObject.FindInAncestors<XTweenScaleTransform>();
  if (!pulse) return false;
  pulse->SetEnabled(false);
  return true;
}

}  // namespace lockshot
