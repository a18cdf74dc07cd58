/*
 * Holds one frame's touch, key and mouse state. BeginFrame drops what belonged to the previous
 * frame, the feeding calls then record new events, and the look-ups read the result. BeginFrame
 * must therefore run before a frame's events are fed, or it would wipe them.
 */
#include "platform/core/input.h"

#include <algorithm>

namespace ls {

const Touch* Input::FindTouch(int fingerId) const {
  for (const Touch& t : touches_)
    if (t.fingerId == fingerId) return &t;
  return nullptr;
}

float Input::MouseAxis(std::string_view axis) const {
  if (axis == "Mouse X") return mouseDelta_.x;
  if (axis == "Mouse Y") return mouseDelta_.y;
  return 0;
}

float Input::TouchAxis(std::string_view axis) const {
  const Touch* t = FindTouch(0);
  // A finger reads 0 in the frame it lands, even if TouchMove has already added movement to it.
  if (!t || t->phase == TouchPhase::Began) return 0;
  if (axis == "Mouse X") return t->deltaPosition.x * touchAxisScale;
  if (axis == "Mouse Y") return t->deltaPosition.y * touchAxisScale;
  return 0;
}

void Input::BeginFrame() {
  // Ended touches stay readable until here. They must go before the loop below, which would turn
  // them Stationary and keep them.
  std::erase_if(touches_, [](const Touch& t) {
    return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
  });
  for (Touch& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = Vec2(0);
  }
  std::fill(std::begin(keysDown_), std::end(keysDown_), false);
  mouseDelta_ = Vec2(0);
}

// The reference holds only until touches_ next grows or is erased from.
Touch& Input::Slot(int fingerId) {
  for (Touch& t : touches_)
    if (t.fingerId == fingerId) return t;
  touches_.push_back(Touch{fingerId, Vec2(0), Vec2(0), TouchPhase::Began});
  return touches_.back();
}

void Input::TouchDown(int fingerId, Vec2 position) {
  Touch& t = Slot(fingerId);
  t.position = position;
  t.deltaPosition = Vec2(0);
  t.phase = TouchPhase::Began;
}

void Input::TouchMove(int fingerId, Vec2 position) {
  Touch& t = Slot(fingerId);
  // Moves within a frame add up: 100 to 110 to 125 gives 10 + 15 = 25.
  t.deltaPosition += position - t.position;
  t.position = position;
  if (t.phase != TouchPhase::Began) t.phase = TouchPhase::Moved;
}

void Input::TouchUp(int fingerId, Vec2 position) {
  Touch& t = Slot(fingerId);
  t.deltaPosition += position - t.position;
  t.position = position;
  t.phase = TouchPhase::Ended;
}

void Input::SetTouch(const Touch& touch) {
  Touch& t = Slot(touch.fingerId);
  // Replaces the delta instead of adding to it, and needs the old position, so it comes before the
  // assignment below.
  t.deltaPosition = touch.phase == TouchPhase::Began ? Vec2(0) : touch.position - t.position;
  t.position = touch.position;
  t.phase = touch.phase;
}

bool Input::KeyFromName(std::string_view name, Key& out) {
  static constexpr std::pair<std::string_view, Key> kNames[] = {
      {"R", Key::R}, {"Space", Key::Space}, {"Escape", Key::Escape},
      {"P", Key::P}, {"F11", Key::F11},     {"Back", Key::Back},
  };
  for (auto& [n, k] : kNames)
    if (n == name) {
      out = k;
      return true;
    }
  // An unknown name leaves out untouched; matching is case-sensitive.
  return false;
}

}  // namespace ls
