#pragma once
// Tweens and timelines: the one header that game code includes for timed transitions.
//
//   engine.AddSystem(std::make_unique<ls::TweenSystem>(engine));   // once, by the runner
//
//   ls::TweenSystem& tweens = engine.Require<ls::TweenSystem>();
//   tweens.LookAt(*pivot, target->Position(), 0.2f);               // default ease: out quad
//   tweens.Value(93.0f, 56.0f, 0.1f, [this](float v) { SetZoom(v); }).LinkTo(*this);
//   ls::Tween pan = tweens.RotateTo(*pivot, rest, 1.0f).SetEase(ls::Ease::Linear);
//   pan.Stop();                                                      // stays where it is
//
//   ls::Timeline seq = tweens.CreateTimeline().LinkTo(*this);
//   seq.Append(tweens.LookAt(*pivot, point, 0.04f))                  // on the timeline's clock
//      .AppendInterval(0.02f)
//      .AppendCallback([this] { Fire(); });
//
// Clocks. A tween or timeline advances once per frame, in the engine's tween phase (after the
// routines), by the frame's scaled time (engine.time.deltaTime), so it stands still at a time
// scale of 0; marked with IgnoreTimeScale() it advances by the frame's real, unscaled time
// instead. Whatever is created before a frame's tween phase (between frames, in per-frame steps,
// in routines) first advances in that frame's tween phase; whatever a tween callback creates
// starts in the next frame. Start values (the object's rotation or scale) are taken when the
// tween first advances, so a timeline item starts from wherever the items before it left off.
//
// Easing. The default is Ease::OutQuad, for every tween that names none.
//
// Timelines play their items in order, once, and are then discarded: a tween occupies its
// duration, an interval its length, a callback no time. A frame that passes an item's end puts
// that item at exactly its end and carries the rest of the frame into the following items, so a
// timeline takes the sum of its items' times however the frames fall, and consecutive callbacks
// (or callbacks right after an item that ended) run in the same update, in the order appended.
// A frame that advances by no time (time scale 0 on a scaled timeline) runs nothing, callbacks
// included. A tween appended to a timeline runs on the timeline's clock: its own IgnoreTimeScale
// counts only while it plays alone. A timeline that is empty when it first advances just ends.
//
// Ends. A tween completes when it reaches its end, and then calls its OnComplete. Stop() leaves it
// where it is and calls nothing; stopping it again, or after it has ended, does nothing. A tween
// whose object (or linked component, LinkTo) is destroyed ends quietly, without completion; inside
// a timeline it still occupies its duration, moving nothing, so later items keep their times.
// A timeline whose linked component or object is destroyed ends quietly at once (its callbacks
// would reach into the dead component): link timelines whose callbacks capture `this`.
// Handles are weak: IsAlive() turns false once the tween or timeline has ended in any way.
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/engine.h"

namespace ls {

// How a tween's progress (0 to 1 over its duration) maps to the share of the change it shows.
enum class Ease { OutQuad, Linear, InQuad, InOutQuad, OutCubic, OutBack };
inline constexpr Ease kDefaultEase = Ease::OutQuad;
// The eased share for a progress t in [0, 1]; 0 at 0 and exactly 1 at 1 for every ease (out back
// passes beyond 1 on the way).
float Evaluate(Ease ease, float t);

namespace tween_internal {
struct Playable;
struct TweenCore;
struct TimelineCore;
}  // namespace tween_internal

class TweenSystem;

// A handle to one tween; copies refer to the same tween. A default handle refers to none.
class Tween {
 public:
  Tween() = default;
  bool IsAlive() const;
  void Stop();
  // Settings; meant right after creation, before the tween first advances.
  Tween& SetEase(Ease ease);
  Tween& IgnoreTimeScale(bool ignore = true);
  Tween& OnComplete(std::function<void()> done);
  // Ends quietly once this component or object is gone (transform tweens already watch their own
  // object); for value tweens whose callback reaches into a component.
  Tween& LinkTo(const Component& component);
  Tween& LinkTo(const SceneObject& object);
  float Duration() const;  // 0 for a handle to none

 private:
  friend class TweenSystem;
  friend class Timeline;
  explicit Tween(std::shared_ptr<tween_internal::TweenCore> core) : core_(std::move(core)) {}
  std::weak_ptr<tween_internal::TweenCore> core_;
};

// A tween field of a component is a live handle, not scene data: files may only leave it empty
// (null), and the dump shows "playing" while it plays and null once it has ended.
template <>
struct FieldCodec<Tween> {
  static void Read(const Json& v, Tween&, ReadContext&) {
    if (!v.is_null())
      throw DataError("expected null (a tween is made while playing), got " + Describe(v));
  }
  static Json Write(const Tween& v, const WriteContext&) {
    return v.IsAlive() ? Json("playing") : Json(nullptr);
  }
};

// A handle to one timeline; copies refer to the same timeline.
class Timeline {
 public:
  Timeline() = default;
  bool IsAlive() const;
  // Stops where it is: no further items, no completion; a tween it is playing stays where it is.
  void Stop();
  // The tween leaves free play for this timeline. Appending a tween that has already advanced or
  // sits in a timeline, or appending to a timeline that has ended, is a programming mistake.
  Timeline& Append(const Tween& tween);
  Timeline& AppendInterval(float seconds);
  Timeline& AppendCallback(std::function<void()> callback);
  Timeline& IgnoreTimeScale(bool ignore = true);
  Timeline& OnComplete(std::function<void()> done);
  Timeline& LinkTo(const Component& component);
  Timeline& LinkTo(const SceneObject& object);
  float Duration() const;  // the sum of its items' times

 private:
  friend class TweenSystem;
  explicit Timeline(std::shared_ptr<tween_internal::TimelineCore> core) : core_(std::move(core)) {}
  std::weak_ptr<tween_internal::TimelineCore> core_;
};

class TweenSystem : public EngineSystem {
 public:
  explicit TweenSystem(Engine& engine);
  ~TweenSystem() override;
  TweenSystem(const TweenSystem&) = delete;
  TweenSystem& operator=(const TweenSystem&) = delete;

  // Turns the object (its world rotation) to face a world point: forward towards the point, world
  // up as up, no axis held. The point is fixed; the turn's end is worked out from where the object
  // stands when the tween first advances.
  Tween LookAt(SceneObject& object, Vec3 worldPoint, float duration);
  // Turns the object's world rotation to `worldRotation` by the shorter way.
  Tween RotateTo(SceneObject& object, Quat worldRotation, float duration);
  Tween ScaleTo(SceneObject& object, Vec3 localScale, float duration);
  // From `from` to `to`, handing every new value (the last one exactly `to`) to `onUpdate`.
  Tween Value(float from, float to, float duration, std::function<void(float)> onUpdate);
  Tween Value(Vec3 from, Vec3 to, float duration, std::function<void(Vec3)> onUpdate);
  Tween Value(Color from, Color to, float duration, std::function<void(Color)> onUpdate);
  Timeline CreateTimeline();

  // Tweens and timelines playing on their own (not counting the items inside timelines).
  size_t PlayingCount() const;

  void OnTweens() override;

 private:
  Tween Add(std::shared_ptr<tween_internal::TweenCore> core, float duration);

  Engine& engine_;
  std::vector<std::shared_ptr<tween_internal::Playable>> playing_;
  // Created since the last tween phase began; they join at the start of the next one.
  std::vector<std::shared_ptr<tween_internal::Playable>> joining_;
};

// The engine's tween system; installing it is the runner's job, so a missing one asserts.

}  // namespace ls
