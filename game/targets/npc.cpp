#include "game/targets/npc.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "game/player/player_dead_zone_aim.h"
#include "game/player/target_manager.h"
#include "game/targets/activate_ragdoll.h"
#include "game/targets/bottle_break.h"
#include "game/targets/explosion.h"
#include "game/targets/falling_trap.h"
#include "game/ui/x_property_tweens.h"
#include "platform/core/camera.h"
#include "platform/ui/ui.h"

namespace lockshot {

void NPC::Reflect(ls::TypeBuilder<NPC>& t) {
  t.Field("isAnimatedDeath", &NPC::isAnimatedDeath);
  t.Field("isSimpleCol", &NPC::isSimpleCol);
  t.Field("lookAtTarget", &NPC::lookAtTarget);
  t.Field("isPerson", &NPC::isPerson);
  t.Field("isExplosive", &NPC::isExplosive);
  t.Field("isTrap", &NPC::isTrap);
  t.Field("isBottle", &NPC::isBottle);
  t.Field("isCivilian", &NPC::isCivilian);
  t.Field("Trap", &NPC::Trap);
  t.Field("enemyToFallOn", &NPC::enemyToFallOn);
  t.Field("anim", &NPC::anim);
  t.Field("player", &NPC::player);
  t.Field("target", &NPC::target);
  t.Field("ragDol", &NPC::ragDol);
  t.Field("HeadCol", &NPC::HeadCol);
  t.Field("BodyCol", &NPC::BodyCol);
  t.Field("ShootFX", &NPC::ShootFX);
  t.Field("flashPoint", &NPC::flashPoint);
  t.Field("ExplodeFX", &NPC::ExplodeFX);
  t.Field("explosiveMesh", &NPC::explosiveMesh);
  t.Field("explosiveTrigger", &NPC::explosiveTrigger);
  t.Field("exploded", &NPC::exploded);
  t.Field("mockText", &NPC::mockText);
  t.Field("dead", &NPC::dead);
  t.Field("shootin", &NPC::shootin);
  t.Field("hasComicCam", &NPC::hasComicCam);
  t.Field("ComicCamNumber", &NPC::ComicCamNumber);
  t.Field("fireSound", &NPC::fireSound);
}

namespace {
// A full look-at (a target above or below tilts towards it) that leaves the transform alone
// when it already looks there: a turned root would move every collider below it, and with a
// still player nothing needs to move at all.
void Face(ls::SceneObject& self, ls::Vec3 point) {
  ls::Vec3 forward = point - self.Position();
  if (glm::dot(forward, forward) < 1e-12f) return;
  ls::Quat q = ls::LookRotation(forward);
  if (std::abs(glm::dot(q, self.Rotation())) > 1 - 1e-7f) return;
  self.SetRotation(q);
}
}  // namespace

void NPC::OnCreated() {
  // A person's blast catcher (layer 11) sits inside its own lockable bones (layer 8), which
  // would make Bullet weigh that overlap on every step; blasts look for layer 11 alone, so the
  // two layers never need to meet. Set before this target's colliders enter the world.
  if (auto* physics = GetEngine().GetSystem<ls::PhysicsWorld>())
    physics->SetLayerCollision(kBlastLayer, TargetManager::kTapLockLayer, false);
}

void NPC::OnFirstFrame() {
  if (lookAtTarget && player) target = &player->Object();
  if (isSimpleCol) ragDol = Object().FindInDescendants<ActivateRagdoll>();
}

void NPC::FaceTarget(ls::SceneObject& to) {
  ls::SceneObject& self = Object();
  if (&to == facedTarget_ && self.TransformVersion() == facedSelfVersion_ &&
      to.TransformVersion() == facedTargetVersion_)
    return;
  Face(self, to.Position());
  facedTarget_ = &to;
  facedSelfVersion_ = self.TransformVersion();
  facedTargetVersion_ = to.TransformVersion();
}

void NPC::OnFrame() {
  if (lookAtTarget)
    if (ls::SceneObject* to = target.Get()) FaceTarget(*to);
  if (isPerson && shootin) Fire();
  if (isExplosive && dead && !exploded) GoOff();
  if (isTrap && dead && !exploded) Release();
  if (isBottle && dead && !exploded) {
    if (auto* bottle = Object().Find<BottleBreak>()) bottle->Crushing();
    exploded = true;
  }
  // Every frame, so a shot civilian keeps the player unsaved to the end of the level.
  if (isCivilian && dead && player) player->saved = false;
}

void NPC::OnAfterFrame() {
  if (mockText && mockText->ActiveInHierarchy()) KeepTauntInView();
}

namespace {

// A rectangle in screen pixels: its lowest and highest corner.
struct ScreenBox {
  ls::Vec2 lo, hi;
};

// A world canvas's rectangle as the camera shows it; empty when a corner is behind the near
// plane, where the projection says nothing.
std::optional<ScreenBox> OnScreen(const ls::Camera& camera, const ls::Canvas& canvas,
                                  const ls::UiRect& rect) {
  const ls::Vec2 size = rect.sizeDelta;
  const ls::Vec2 low = -rect.pivot * size;
  const ls::Vec2 high = low + size;
  const ls::Mat4 toWorld = canvas.CanvasToWorld();
  ScreenBox box{ls::Vec2(std::numeric_limits<float>::max()),
                ls::Vec2(std::numeric_limits<float>::lowest())};
  for (ls::Vec2 corner : {low, ls::Vec2(low.x, high.y), high, ls::Vec2(high.x, low.y)}) {
    const ls::Vec3 screen = camera.WorldToScreenPoint(ls::Vec3(toWorld * ls::Vec4(corner, 0, 1)));
    if (screen.z < camera.nearClip) return std::nullopt;
    box.lo = glm::min(box.lo, ls::Vec2(screen));
    box.hi = glm::max(box.hi, ls::Vec2(screen));
  }
  return box;
}

bool OutsideView(const ScreenBox& box, const ls::Vec4& view) {
  const ls::Vec2 edgeLow(view.x, view.y), edgeHigh(view.x + view.z, view.y + view.w);
  return glm::any(glm::lessThanEqual(box.hi, edgeLow)) ||
         glm::any(glm::greaterThanEqual(box.lo, edgeHigh));
}

// How far a world canvas's rectangle, as the camera shows it, must move in screen pixels to lie
// inside the view less `margin`; centred on the view when it is wider or taller than that.
// Nothing for a rectangle wholly outside the view: pulled in, it would float over whoever stands
// there rather than over its off-screen speaker. Empty when the projection says nothing.
std::optional<ls::Vec2> ShiftIntoView(const ls::Camera& camera, const ls::Canvas& canvas,
                                      const ls::UiRect& rect, float margin) {
  const std::optional<ScreenBox> box = OnScreen(camera, canvas, rect);
  if (!box) return std::nullopt;
  const auto [lo, hi] = *box;
  const ls::Vec4 view = camera.PixelRect();
  if (OutsideView(*box, view)) return ls::Vec2(0);
  const ls::Vec2 viewLow = ls::Vec2(view.x, view.y) + margin;
  const ls::Vec2 viewHigh = ls::Vec2(view.x + view.z, view.y + view.w) - margin;
  ls::Vec2 shift(0);
  for (int axis = 0; axis < 2; ++axis) {
    if (hi[axis] - lo[axis] > viewHigh[axis] - viewLow[axis])
      shift[axis] = (viewLow[axis] + viewHigh[axis] - lo[axis] - hi[axis]) * 0.5f;
    else if (lo[axis] < viewLow[axis])
      shift[axis] = viewLow[axis] - lo[axis];
    else if (hi[axis] > viewHigh[axis])
      shift[axis] = viewHigh[axis] - hi[axis];
  }
  return shift;
}

bool Meet(const ScreenBox& a, const ScreenBox& b, float gap) {
  return a.lo.x < b.hi.x + gap && b.lo.x < a.hi.x + gap && a.lo.y < b.hi.y + gap &&
         b.lo.y < a.hi.y + gap;
}

// The least move up the screen that takes `box` clear of every one of `placed` by `gap` and
// leaves it between `bottom` and `top`, or else the least such move down: a taunt pushed down
// would sink over the heads of those standing in front. Nothing when it is clear already or no
// such move exists (it then stays where it is, in view).
float StackClear(const ScreenBox& box, const std::vector<ScreenBox>& placed, float gap,
                 float bottom, float top) {
  auto clearAt = [&](float dy) {
    const ScreenBox moved{box.lo + ls::Vec2(0, dy), box.hi + ls::Vec2(0, dy)};
    if (moved.lo.y < bottom - 0.5f || moved.hi.y > top + 0.5f) return false;
    for (const ScreenBox& other : placed)
      if (Meet(moved, other, gap)) return false;
    return true;
  };
  if (clearAt(0)) return 0;
  std::vector<float> moves;
  for (const ScreenBox& other : placed) {
    moves.push_back(other.hi.y + gap - box.lo.y);
    moves.push_back(other.lo.y - gap - box.hi.y);
  }
  std::sort(moves.begin(), moves.end(), [](float a, float b) {
    return (a > 0) != (b > 0) ? a > 0 : std::abs(a) < std::abs(b);
  });
  for (float dy : moves)
    if (clearAt(dy)) return dy;
  return 0;
}

}  // namespace

void NPC::KeepTauntInView() {
  ls::SceneObject& taunt = *mockText;
  if (!tauntHomeKept_) {
    tauntHome_ = taunt.LocalPosition();
    tauntHomeKept_ = true;
  }
  // From the home place each frame, so the nudge follows the view and never adds up.
  if (taunt.LocalPosition() != tauntHome_) taunt.SetLocalPosition(tauntHome_);
  const ls::Camera* camera = ls::Camera::Main(GetEngine());
  const ls::Canvas* canvas = taunt.Find<ls::Canvas>();
  const ls::UiRect* rect = taunt.Find<ls::UiRect>();
  if (!camera || !canvas || !canvas->InWorld() || !rect) return;
  const ls::Vec4 view = camera->PixelRect();
  const float margin = kTauntMargin * std::min(view.z, view.w);
  const float tanHalf = std::tan(glm::radians(camera->fieldOfView) * 0.5f);
  if (view.w <= 0 || !std::isfinite(tanHalf)) return;
  // A screen move of the taunt, made across the camera's own plane at the taunt's depth.
  auto move = [&](ls::Vec2 pixels) {
    const float depth = camera->WorldToScreenPoint(taunt.Position()).z;
    const float perPixel = 2 * depth * tanHalf / view.w;
    taunt.SetPosition(taunt.Position() +
                      camera->Object().Rotation() * ls::Vec3(pixels * perPixel, 0));
  };
  // A rectangle seen at a slant changes its screen size as it moves, so a second look settles it.
  for (int pass = 0; pass < 2; ++pass) {
    const std::optional<ls::Vec2> shift = ShiftIntoView(*camera, *canvas, *rect, margin);
    if (!shift) return;
    if (*shift == ls::Vec2(0)) break;
    move(*shift);
  }
  std::optional<ScreenBox> box = OnScreen(*camera, *canvas, *rect);
  if (!box || OutsideView(*box, view)) return;

  // Neighbours about to fire show their taunts at once, side by side at one height, where the
  // wide rectangles would cover each other's words: each taunt steps up the screen (down when
  // there is no room above) clear of those placed before it in this frame, which stay put, so
  // the stack holds still from frame to frame.
  const int64_t frame = GetEngine().time.frameCount;
  std::vector<ScreenBox> placed;
  for (const NPC* other : GetEngine().FindAllActive<NPC>())
    if (other != this && other->tauntPlacedFrame_ == frame)
      placed.push_back({other->tauntLow_, other->tauntHigh_});
  if (!placed.empty()) {
    const float gap = kTauntGap * std::min(view.z, view.w);
    const float dy = StackClear(*box, placed, gap, view.y + margin, view.y + view.w - margin);
    if (dy != 0) {
      move(ls::Vec2(0, dy));
      box = OnScreen(*camera, *canvas, *rect);
      if (!box) return;
    }
  }
  tauntPlacedFrame_ = frame;
  tauntLow_ = box->lo;
  tauntHigh_ = box->hi;
}

// The return fire asks only the living to fire; a request is honoured whatever `dead` says.
void NPC::Fire() {
  ls::Engine& engine = GetEngine();
  if (anim) anim->SetTrigger("shoot");
  if (ShootFX.IsSet() && flashPoint)
    engine.Copy(ShootFX, flashPoint->Position(), Object().Rotation());
  shootin = false;
  if (!player) return;
  if (player->aHandler)
    player->aHandler->PlayAudio(fireSound.IsSet() ? fireSound : player->shootSound);
  player->saved = false;
}

void NPC::GoOff() {
  // Looked up before the body is hidden: the pulse may sit on the body itself.
  auto* pulse = Object().FindInDescendants<XTweenScaleTransform>();
  if (explosiveMesh) explosiveMesh->SetActive(false);
  if (explosiveTrigger) explosiveTrigger->SetActive(true);
  if (BodyCol) BodyCol->SetEnabled(false);
  exploded = true;
  if (player) player->saved = true;
  // A barrel that pulsed to draw the eye stops where the pulse left it.
  if (pulse) pulse->SetEnabled(false);
}

void NPC::Release() {
  ls::Engine& engine = GetEngine();
  if (ExplodeFX.IsSet()) {
    // The effect keeps the rotation it was made with.
    if (ls::SceneObject* fx = engine.Copy(ExplodeFX)) fx->SetPosition(Object().Position());
  }
  if (explosiveMesh) explosiveMesh->SetActive(false);
  if (FallingTrap* load = Trap ? Trap->Find<FallingTrap>() : nullptr) {
    ls::RigidBody* body = load->rb ? load->rb.Get() : Trap->Find<ls::RigidBody>();
    if (body) body->SetKinematic(false);
  }
  exploded = true;
  if (player) player->saved = true;
  // The trap's pulse sits on the trap or on the group that holds it.
  if (auto* pulse = Object().FindInAncestors<XTweenScaleTransform>()) pulse->SetEnabled(false);
}

void ExplosiveAI::OnFrame() {
  if (lookAtTarget && target) Face(Object(), target->Position());
}

void ExplosiveAI::Reflect(ls::TypeBuilder<ExplosiveAI>& t) {
  t.Field("explosiveBarrel", &ExplosiveAI::explosiveBarrel);
  t.Field("AIsToShoot", &ExplosiveAI::AIsToShoot);
  t.Field("lookAtTarget", &ExplosiveAI::lookAtTarget);
  t.Field("target", &ExplosiveAI::target);
}

}  // namespace lockshot
