#pragma once
// The base of every tween component: the clock, the easing curve and the playback styles. A
// subclass supplies five operations that capture, interpolate and write its one property; the
// base decides when and with which factor they run.
//
//   {"type": "XTweenScale", "playStyle": "PingPong", "duration": 0.6,
//    "from": [1, 1, 1], "to": [1.15, 1.15, 1.15]}
//
// The clock runs on real time, at most 0.2 s per frame, so a loading hitch never jumps a tween to
// its end. Scene buttons may call Play, PlayForward, ResetToBegin, PlayReverse, PlayBack and Stop.
#include <string>

#include "game/ui/easing_curve.h"
#include "platform/core/engine.h"

namespace lockshot {

class XTweener : public ls::Component {
 public:
  enum class Style { Once = 0, Loop = 1, PingPong = 2 };

  bool tweenerVisible = true;
  Style playStyle = Style::Once;
  EasingCurve animationCurve;
  float duration = 1;
  float startDelay = 0;
  bool ignoreTimescale = true;
  float tweenTimer = 0;
  int reverse = 0;
  bool playing = true;
  bool resetAndPlayOnEnable = true;

  // The five operations of a tween, in their slot order.
  virtual void SetValue() {}
  virtual void ChangeValue(float factor) { (void)factor; }
  virtual void ObjectType() {}
  virtual void SetStartValue() {}
  virtual void SetEndValue() {}

  void Play();
  void PlayForward();
  void ResetToBegin();
  void PlayReverse();
  void PlayBack();
  void Stop();
  void Sample(float factor);
  void SetPlayStyle(Style style);
  void SetActive(bool aBool);

  void OnEnabled() override;
  void OnFirstFrame() override;
  void OnFrame() override;

  // The longest real time one frame may advance the clock by.
  static constexpr float kMaxStep = 0.2f;

 protected:
  // Every tween's Reflect starts with the base's fields and playback operations.
  template <class T>
  static void ReflectTweener(ls::TypeBuilder<T>& t) {
    t.Field("tweenerVisible", &XTweener::tweenerVisible);
    t.Enum("playStyle", &XTweener::playStyle, {"Once", "Loop", "PingPong"});
    t.Field("animationCurve", &XTweener::animationCurve);
    t.Field("duration", &XTweener::duration);
    t.Field("startDelay", &XTweener::startDelay);
    t.Field("ignoreTimescale", &XTweener::ignoreTimescale);
    t.Field("tweenTimer", &XTweener::tweenTimer);
    t.Field("reverse", &XTweener::reverse);
    t.Field("playing", &XTweener::playing);
    t.Field("resetAndPlayOnEnable", &XTweener::resetAndPlayOnEnable);
    t.Method("Play", &XTweener::Play);
    t.Method("PlayForward", &XTweener::PlayForward);
    t.Method("ResetToBegin", &XTweener::ResetToBegin);
    t.Method("PlayReverse", &XTweener::PlayReverse);
    t.Method("PlayBack", &XTweener::PlayBack);
    t.Method("Stop", &XTweener::Stop);
  }
};

// 0..1 to 0..255: clamped, nearest integer, exact halves to the even one (0.5 gives 128).
uint8_t ToByte(float channel);
ls::Color32 ToColor32(const ls::Color& c);

}  // namespace lockshot
