/*
 * Drives timed transitions: a factory method builds a core object, queues it and returns a weak
 * handle, and a per-frame pass advances the queued cores until they end. The system's two lists
 * own the cores, and a timeline shares ownership of the tweens appended to it. Handles and the
 * frame pass communicate through flags on the core, so a stop or a link made through a handle is
 * noticed at the next check rather than by a call into the running code. Advance on either kind of
 * core returns -1 while there is more to do, otherwise the unused part of the frame, and timelines
 * rely on that value to pass time from item to item.
 */
#include "platform/tween/tween.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/tween/tween_core.h"

namespace ls {

float Evaluate(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return t * (2 - t);
    case Ease::InOutQuad:
      // The halves meet at t = 0.5, where both formulas give 0.5.
      return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    case Ease::OutCubic: {
      float u = 1 - t;
      return 1 - u * u * u;
    }
    // Passes the end and comes back: at t = 0.5, u is -0.5 and the result is 1 - 0.338 + 0.425,
    // about 1.088. Callers must accept shares above 1.
    case Ease::OutBack: {
      constexpr float kOvershoot = 1.70158f;
      float u = t - 1;
      return 1 + (kOvershoot + 1) * u * u * u + kOvershoot * u * u;
    }
  }
  return t;
}

namespace tween_internal {

// A tween that is gone or stopped still counts its time here and only skips Apply, which is how it
// keeps its slot in a timeline. With duration 0.2, elapsed 0.15 and dt 0.08, need is 0.05, so the
// tween ends and 0.03 is returned.
float TweenCore::Advance(float dt) {
  if (!gone && (LinkGone() || TargetMissing())) gone = true;
  if (!begun) {
    begun = true;
    if (!gone && !stopped && !Begin()) gone = true;
  }
  float need = duration - elapsed;
  bool reaches = dt >= need - kEndSlack;
  float left = -1;
  if (reaches) {
    elapsed = duration;
    left = std::max(0.0f, dt - need);
  } else {
    elapsed += dt;
  }
  if (!gone && !stopped) {
    // The end uses 1 directly, so rounding in elapsed cannot leave the target short, and a tween
    // of zero length never gets to the division.
    float t = reaches ? 1.0f : Evaluate(ease, elapsed / duration);
    if (!Apply(t, reaches)) gone = true;
  }
  return left;
}

// For a 0.04 tween, a 0.02 interval and a callback, a first frame of 0.05 ends the tween and puts
// 0.01 into the interval. A second frame of 0.05 uses the other 0.01, runs the callback and
// returns 0.04. The size is read again on each pass, so items appended by a callback can run in
// the same update.
float TimelineCore::Advance(float dt) {
  begun = true;
  float remaining = dt;
  while (next < items.size()) {
    // A callback may have stopped this timeline or destroyed what it is linked to.
    if (Quit()) return -1;
    TimelineItem& item = items[next];
    switch (item.kind) {
      case TimelineItem::Kind::Callback: {
        // Taken out first: the callback may append to this timeline and move the items.
        std::function<void()> call = std::move(item.callback);
        ++next;
        if (call) call();
        break;
      }
      case TimelineItem::Kind::Interval: {
        float need = item.length - intoItem;
        if (remaining < need - kEndSlack) {
          intoItem += remaining;
          return -1;
        }
        remaining = std::max(0.0f, remaining - need);
        intoItem = 0;
        ++next;
        break;
      }
      case TimelineItem::Kind::Tween: {
        // A copy of the pointer, because an update callback inside Advance may append to this
        // timeline and move the items, leaving `item` dangling.
        std::shared_ptr<TweenCore> tween = item.tween;
        float left = tween->Advance(remaining);
        if (left < 0) return -1;
        ++next;
        // Must be read before `ended` is set below. The flag and `next` are both updated before
        // the callback runs, so the callback sees a finished tween and may append items or stop
        // the timeline.
        bool completes = !tween->Quit() && !tween->ended;
        tween->ended = true;
        if (completes && tween->onComplete) tween->onComplete();
        remaining = left;
        break;
      }
    }
  }
  return remaining;
}

// Item tweens are skipped by the frame pass, so nothing else would mark them ended when their
// timeline stops early, and their handles would still report them alive.
void TimelineCore::EndItems() {
  for (TimelineItem& item : items)
    if (item.tween) item.tween->ended = true;
}

namespace {

// The rotation whose forward is `direction` with world up as up, as SceneObject::LookAt turns;
// `fallback` when there is no direction to face.
Quat LookRotation(Vec3 direction, Quat fallback) {
  // The limit is on the squared length, so a point closer than 1e-6 counts as no direction.
  if (glm::dot(direction, direction) < 1e-12f) return fallback;
  return ls::LookRotation(direction);
}

struct RotationTween : TweenCore {
  ObjectRef target;
  bool lookAt = false;
  Vec3 point{0};
  Quat from{1, 0, 0, 0};
  Quat to{1, 0, 0, 0};
  // The slerp's angle, worked out once: acos per frame is most of a turn's cost.
  Quat toNear{1, 0, 0, 0};  // `to` on the same side as `from`, for the shorter way
  float angle = 0;
  float sinAngle = 0;

  bool TargetMissing() const override { return !target; }
  bool Begin() override {
    SceneObject* o = target.Get();
    if (!o) return false;
    from = o->Rotation();
    if (lookAt) to = LookRotation(point - o->Position(), from);
    float cosAngle = glm::dot(from, to);
    // A quaternion and its negation are the same rotation, but blending towards the one with a
    // negative dot takes the long way. With a dot of -0.5 the flip gives a 120 degree turn instead
    // of 240.
    toNear = cosAngle < 0 ? -to : to;
    // Rounding can push the dot of two unit quaternions just above 1, where acos returns NaN.
    angle = std::acos(std::min(std::abs(cosAngle), 1.0f));
    sinAngle = std::sin(angle);
    return true;
  }
  bool Apply(float t, bool atEnd) override {
    SceneObject* o = target.Get();
    // Returning false makes Advance mark the tween gone, so losing the object during play is not
    // treated as completion.
    if (!o) return false;
    if (atEnd) {
      o->SetRotation(to);
    } else if (sinAngle < 1e-4f) {
      o->SetRotation(glm::normalize(from + (toNear - from) * t));
    } else {
      o->SetRotation((std::sin((1 - t) * angle) * from + std::sin(t * angle) * toNear) / sinAngle);
    }
    return true;
  }
};

struct ScaleTween : TweenCore {
  ObjectRef target;
  Vec3 from{1};
  Vec3 to{1};

  bool TargetMissing() const override { return !target; }
  bool Begin() override {
    SceneObject* o = target.Get();
    if (!o) return false;
    from = o->LocalScale();
    return true;
  }
  bool Apply(float t, bool atEnd) override {
    SceneObject* o = target.Get();
    if (!o) return false;
    o->SetLocalScale(atEnd ? to : glm::mix(from, to, t));
    return true;
  }
};

// Not clamped, so an overshooting ease carries through: 93 to 56 at a share of 1.088 gives about
// 52.8.
float Mix(float a, float b, float t) {
  return a + (b - a) * t;
}
Vec3 Mix(Vec3 a, Vec3 b, float t) {
  return glm::mix(a, b, t);
}
Color Mix(Color a, Color b, float t) {
  return Lerp(a, b, t);
}

// The start value is given at creation, so Begin has nothing to read. The first onUpdate call
// already shows the first frame's progress, not `from`.
template <class V>
struct ValueTween : TweenCore {
  V from{};
  V to{};
  std::function<void(V)> onUpdate;

  bool Begin() override { return true; }
  bool Apply(float t, bool atEnd) override {
    if (onUpdate) onUpdate(atEnd ? to : Mix(from, to, t));
    return true;
  }
};

}  // namespace
}  // namespace tween_internal

using tween_internal::TimelineCore;
using tween_internal::TimelineItem;
using tween_internal::TweenCore;

// ---- Tween -----------------------------------------------------------------------------------

bool Tween::IsAlive() const {
  auto core = core_.lock();
  return core && !core->ended;
}

// In a timeline, a stopped tween still uses up its duration, but moves nothing and does not call
// its OnComplete.
void Tween::Stop() {
  if (auto core = core_.lock()) {
    core->stopped = true;
    core->ended = true;
  }
}

// On a handle whose core is gone, the setters do nothing and still chain. Progress is recomputed
// from elapsed time, so changing the ease midway jumps: halfway, Linear shows 0.5 and OutQuad
// 0.75.
Tween& Tween::SetEase(Ease ease) {
  if (auto core = core_.lock()) core->ease = ease;
  return *this;
}

Tween& Tween::IgnoreTimeScale(bool ignore) {
  if (auto core = core_.lock()) core->ignoreTimeScale = ignore;
  return *this;
}

Tween& Tween::OnComplete(std::function<void()> done) {
  if (auto core = core_.lock()) core->onComplete = std::move(done);
  return *this;
}

// One link is kept, so a second LinkTo replaces the first.
Tween& Tween::LinkTo(const Component& component) {
  if (auto core = core_.lock()) {
    core->linked = true;
    core->link = component.Life();
  }
  return *this;
}

Tween& Tween::LinkTo(const SceneObject& object) {
  if (auto core = core_.lock()) {
    core->linked = true;
    core->link = object.Life();
  }
  return *this;
}

float Tween::Duration() const {
  auto core = core_.lock();
  return core ? core->duration : 0.0f;
}

// ---- Timeline --------------------------------------------------------------------------------

bool Timeline::IsAlive() const {
  auto core = core_.lock();
  return core && !core->ended;
}

void Timeline::Stop() {
  if (auto core = core_.lock(); core && !core->ended) {
    core->stopped = true;
    core->ended = true;
    core->EndItems();
  }
}

Timeline& Timeline::Append(const Tween& tween) {
  auto core = core_.lock();
  auto item = tween.core_.lock();
  assert(core && !core->ended && "appending to a timeline that has ended");
  assert(item && !item->begun && !item->inTimeline &&
         "only a tween that has not advanced yet and is in no timeline can be appended");
  // Repeats the asserted conditions so that builds without asserts leave the timeline unchanged.
  if (!core || core->ended || !item || item->begun || item->inTimeline) return *this;
  // From here the frame pass skips the tween and drops its own reference, leaving the timeline's
  // pointer to keep it alive.
  item->inTimeline = true;
  TimelineItem entry;
  entry.kind = TimelineItem::Kind::Tween;
  entry.tween = std::move(item);
  core->items.push_back(std::move(entry));
  return *this;
}

Timeline& Timeline::AppendInterval(float seconds) {
  auto core = core_.lock();
  assert(core && !core->ended && "appending to a timeline that has ended");
  if (!core || core->ended) return *this;
  TimelineItem entry;
  entry.kind = TimelineItem::Kind::Interval;
  entry.length = std::max(0.0f, seconds);
  core->items.push_back(std::move(entry));
  return *this;
}

Timeline& Timeline::AppendCallback(std::function<void()> callback) {
  auto core = core_.lock();
  assert(core && !core->ended && "appending to a timeline that has ended");
  if (!core || core->ended) return *this;
  TimelineItem entry;
  entry.kind = TimelineItem::Kind::Callback;
  entry.callback = std::move(callback);
  core->items.push_back(std::move(entry));
  return *this;
}

Timeline& Timeline::IgnoreTimeScale(bool ignore) {
  if (auto core = core_.lock()) core->ignoreTimeScale = ignore;
  return *this;
}

Timeline& Timeline::OnComplete(std::function<void()> done) {
  if (auto core = core_.lock()) core->onComplete = std::move(done);
  return *this;
}

Timeline& Timeline::LinkTo(const Component& component) {
  if (auto core = core_.lock()) {
    core->linked = true;
    core->link = component.Life();
  }
  return *this;
}

Timeline& Timeline::LinkTo(const SceneObject& object) {
  if (auto core = core_.lock()) {
    core->linked = true;
    core->link = object.Life();
  }
  return *this;
}

// Counts items already played as well, so this is the total and not the time left.
float Timeline::Duration() const {
  auto core = core_.lock();
  if (!core) return 0.0f;
  float sum = 0;
  for (const TimelineItem& item : core->items) {
    if (item.kind == TimelineItem::Kind::Tween) sum += item.tween->duration;
    if (item.kind == TimelineItem::Kind::Interval) sum += item.length;
  }
  return sum;
}

// ---- TweenSystem -----------------------------------------------------------------------------

TweenSystem::TweenSystem(Engine& engine) : engine_(engine) {}
TweenSystem::~TweenSystem() = default;

Tween TweenSystem::Add(std::shared_ptr<TweenCore> core, float duration) {
  core->duration = std::max(0.0f, duration);
  // This list holds the owning reference; the returned handle is weak and would expire at once
  // without it.
  joining_.push_back(core);
  return Tween(std::move(core));
}

Tween TweenSystem::LookAt(SceneObject& object, Vec3 worldPoint, float duration) {
  auto core = std::make_shared<tween_internal::RotationTween>();
  core->target = &object;
  core->lookAt = true;
  core->point = worldPoint;
  return Add(std::move(core), duration);
}

Tween TweenSystem::RotateTo(SceneObject& object, Quat worldRotation, float duration) {
  auto core = std::make_shared<tween_internal::RotationTween>();
  core->target = &object;
  // Begin reads the dot product as a cosine, which holds only for unit quaternions.
  core->to = glm::normalize(worldRotation);
  return Add(std::move(core), duration);
}

Tween TweenSystem::ScaleTo(SceneObject& object, Vec3 localScale, float duration) {
  auto core = std::make_shared<tween_internal::ScaleTween>();
  core->target = &object;
  core->to = localScale;
  return Add(std::move(core), duration);
}

namespace {
template <class V>
std::shared_ptr<TweenCore> MakeValue(V from, V to, std::function<void(V)> onUpdate) {
  auto core = std::make_shared<tween_internal::ValueTween<V>>();
  core->from = from;
  core->to = to;
  core->onUpdate = std::move(onUpdate);
  return core;
}
}  // namespace

Tween TweenSystem::Value(float from, float to, float duration,
                         std::function<void(float)> onUpdate) {
  return Add(MakeValue(from, to, std::move(onUpdate)), duration);
}

Tween TweenSystem::Value(Vec3 from, Vec3 to, float duration, std::function<void(Vec3)> onUpdate) {
  return Add(MakeValue(from, to, std::move(onUpdate)), duration);
}

Tween TweenSystem::Value(Color from, Color to, float duration,
                         std::function<void(Color)> onUpdate) {
  return Add(MakeValue(from, to, std::move(onUpdate)), duration);
}

// A timeline still empty at its first advance returns its whole dt, which counts as completion and
// calls OnComplete.
Timeline TweenSystem::CreateTimeline() {
  auto core = std::make_shared<TimelineCore>();
  joining_.push_back(core);
  return Timeline(std::move(core));
}

size_t TweenSystem::PlayingCount() const {
  size_t n = 0;
  for (const auto* list : {&playing_, &joining_})
    for (const auto& p : *list)
      if (!p->ended && !p->inTimeline) ++n;
  return n;
}

namespace {
void EndQuietly(tween_internal::Playable& p) {
  p.ended = true;
  if (auto* timeline = dynamic_cast<TimelineCore*>(&p)) timeline->EndItems();
}
}  // namespace

void TweenSystem::OnTweens() {
  for (auto& p : joining_) playing_.push_back(std::move(p));
  joining_.clear();
  const float scaled = engine_.time.deltaTime;
  const float real = engine_.time.unscaledDeltaTime;
  // Callbacks run in here create only into joining_, so playing_ holds still during the loop.
  const size_t count = playing_.size();
  for (size_t i = 0; i < count; ++i) {
    tween_internal::Playable& p = *playing_[i];
    if (p.ended || p.inTimeline) continue;
    // Checked before the time step, so a lost link ends the item even while its clock stands
    // still.
    if (p.Quit()) {
      EndQuietly(p);
      continue;
    }
    float dt = p.ignoreTimeScale ? real : scaled;
    if (!(dt > 0)) continue;
    float left = p.Advance(dt);
    if (p.ended) continue;  // stopped by one of its own callbacks
    // Checked again because Advance may have found the target gone, or a callback may have
    // destroyed what the item is linked to. Otherwise it could be reported as completed.
    if (p.Quit()) {
      EndQuietly(p);
      continue;
    }
    if (left >= 0) {
      // Set before the callback, so its handle already reads as not alive inside OnComplete.
      p.ended = true;
      if (p.onComplete) p.onComplete();
    }
  }
  // Removal waits until the loop is over because the loop walks by index and holds references into
  // the cores.
  std::erase_if(playing_, [](const auto& p) { return p->ended || p->inTimeline; });
}

}  // namespace ls
