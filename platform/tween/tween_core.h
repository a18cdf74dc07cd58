#pragma once
// Inside the tween system: what a tween and a timeline hold and how they advance. Only
// platform/tween includes this.
#include <functional>
#include <memory>
#include <vector>

#include "platform/tween/tween.h"

namespace ls::tween_internal {

// Frame times summed in float fall a hair short of durations written in float (three frames of
// 0.1 make 0.29999998, not 0.3); without this slack such an item would take one frame more.
inline constexpr float kEndSlack = 1e-5f;

// What the system plays: a tween on its own or a timeline.
struct Playable {
  virtual ~Playable() = default;

  // Advances by `dt` (> 0). Returns the part of `dt` left over once it has reached its end, or a
  // negative number while it plays on.
  virtual float Advance(float dt) = 0;
  // Ended without completing: stopped, or what it moves (or is linked to) is gone.
  virtual bool Quit() const = 0;

  bool LinkGone() const { return linked && link.expired(); }

  bool ignoreTimeScale = false;
  bool stopped = false;
  bool ended = false;       // in any way; the handle reads as dead
  bool inTimeline = false;  // left free play for a timeline
  std::function<void()> onComplete;
  bool linked = false;
  std::weak_ptr<const int> link;
};

struct TweenCore : Playable {
  float Advance(float dt) override;
  bool Quit() const override { return stopped || gone || LinkGone() || TargetMissing(); }

  virtual bool TargetMissing() const { return false; }
  // Takes the start values; false when the target is gone.
  virtual bool Begin() = 0;
  // Shows the eased share `t`; `atEnd` asks for the exact end value. False when the target is gone.
  virtual bool Apply(float t, bool atEnd) = 0;

  float duration = 0;
  float elapsed = 0;
  Ease ease = kDefaultEase;
  bool begun = false;
  bool gone = false;  // target or link destroyed: moves nothing more
};

struct TimelineItem {
  enum class Kind { Tween, Interval, Callback };
  Kind kind = Kind::Interval;
  std::shared_ptr<TweenCore> tween;
  float length = 0;
  std::function<void()> callback;
};

struct TimelineCore : Playable {
  float Advance(float dt) override;
  bool Quit() const override { return stopped || LinkGone(); }
  // Marks every item tween as ended, so their handles read as dead with the timeline.
  void EndItems();

  std::vector<TimelineItem> items;
  size_t next = 0;
  float intoItem = 0;  // time already spent in the current interval
  bool begun = false;
};

}  // namespace ls::tween_internal
