/*
 * Runs the clock that turns frame time into a factor for a subclass's ChangeValue. Play and its
 * variants set the playing flag, timer and direction (-1 is backwards, 0 or 1 forwards) and pick
 * the ends of the run. OnFrame then advances the timer, waiting while it is negative, and the play
 * style decides what follows once it leaves the run.
 */
#include "game/ui/x_tweener.h"

#include <algorithm>
#include <cmath>

namespace lockshot {

void XTweener::Play() {
  playing = true;
  SetStartValue();
}

void XTweener::PlayForward() {
  tweenTimer = 0;
  reverse = 0;
  playing = true;
  SetStartValue();
}

void XTweener::ResetToBegin() {
  PlayForward();
}

void XTweener::PlayReverse() {
  // OnFrame skips a timer at or past duration, so a reverse run starts just inside it: 0.99 for a
  // duration of 1.
  tweenTimer = duration - 0.01f;
  reverse = -1;
  playing = true;
  SetEndValue();
}

void XTweener::PlayBack() {
  playing = true;
  if (reverse == -1) {
    tweenTimer = 0;
    reverse = 0;
    SetStartValue();
  } else {
    reverse = -1;
    tweenTimer = duration - 0.01f;
    SetEndValue();
  }
}

void XTweener::Stop() {
  playing = false;
}

void XTweener::Sample(float factor) {
  playing = false;
  ChangeValue(factor);
}

void XTweener::SetPlayStyle(Style style) {
  playStyle = style;
}

void XTweener::SetActive(bool aBool) {
  SetEnabled(aBool);
}

void XTweener::OnEnabled() {
  if (!resetAndPlayOnEnable) return;
  SetValue();
  playing = false;
  ChangeValue(0);
  playing = true;
  tweenTimer = -startDelay;
}

void XTweener::OnFirstFrame() {
  SetValue();
  if (reverse == -1) return;
  if (startDelay < 0) startDelay = std::fabs(startDelay);
  tweenTimer = -startDelay;
}

void XTweener::OnFrame() {
  const ls::Time& time = GetEngine().time;
  if (!ignoreTimescale && time.timeScale < 1) return;
  if (!playing) return;
  float dt = std::min(time.unscaledDeltaTime, kMaxStep);
  if (tweenTimer < 0) {
    tweenTimer += dt;
    return;
  }
  if (duration == 0) ChangeValue(reverse == -1 ? 0.0f : 1.0f);
  // This also stops a zero duration from reaching the division below.
  if (tweenTimer >= duration) return;
  tweenTimer += reverse == -1 ? -dt : dt;
  // Equals tweenTimer / duration: 0.3 of 0.6 gives 0.5. The last step may overshoot, 0.65 of 0.6
  // giving about 1.08.
  ChangeValue(animationCurve.Evaluate((tweenTimer / (duration / 100)) / 100));
  if (tweenTimer >= 0 && tweenTimer < duration) return;
  switch (playStyle) {
    case Style::Once:
      playing = false;
      tweenTimer = duration;
      SetEnabled(false);
      break;
    case Style::Loop:
      tweenTimer = reverse == -1 ? duration - 0.01f : 0.0f;
      break;
    case Style::PingPong:
      // 0 has no opposite, so the first bounce makes it 1 before negating; later bounces alternate
      // between -1 and 1.
      if (reverse == 0) reverse = 1;
      reverse = -reverse;
      // A timer below 0 is left alone: the overshoot is waited out as a short delay.
      if (tweenTimer >= duration) tweenTimer = duration - 0.01f;
      break;
  }
}

uint8_t ToByte(float channel) {
  // Clamped before scaling so that the cast fits a byte: 1.2 gives 255.
  float c = std::clamp(channel, 0.0f, 1.0f) * 255.0f;
  // The default rounding mode sends exact halves to the even neighbour.
  return static_cast<uint8_t>(std::nearbyint(c));
}

ls::Color32 ToColor32(const ls::Color& c) {
  return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
}

}  // namespace lockshot
