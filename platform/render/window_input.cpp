/*
 * Turns window events into touches and key presses, with the mouse's left button acting as one
 * more finger. Feed runs once per frame and gives each finger at most one begin or end in that
 * frame; an event that comes too early waits in waiting_ for the next call. A down and an up
 * arriving together therefore become a touch that begins in one frame and ends in the next.
 */
#include <algorithm>

#include "platform/render/render.h"

namespace ls {

WindowInput::Finger* WindowInput::FindFinger(int64_t source) {
  for (Finger& f : fingers_)
    if (f.source == source) return &f;
  return nullptr;
}

int WindowInput::FreeId() const {
  // Takes the lowest id not in use: with 0 and 2 taken, the answer is 1.
  for (int id = 0;; ++id)
    if (std::none_of(fingers_.begin(), fingers_.end(),
                     [id](const Finger& f) { return f.id == id; }))
      return id;
}

void WindowInput::Reset() {
  fingers_.clear();
  waiting_.clear();
}

void WindowInput::Feed(std::span<const WindowEvent> events, Input& input) {
  // Fingers that ended last frame give their ids back; this frame starts with no phases set.
  std::erase_if(fingers_, [](const Finger& f) { return f.phase == Phase::Ended; });
  for (Finger& f : fingers_) f.phase = Phase::None;

  std::vector<WindowEvent> all;
  // Events held back earlier go ahead of the new ones to keep their order, and the swap leaves
  // waiting_ empty to be refilled below.
  all.swap(waiting_);
  all.insert(all.end(), events.begin(), events.end());
  std::vector<int64_t> held;  // sources whose later events wait for the next frame

  using K = WindowEvent::Kind;
  for (const WindowEvent& e : all) {
    int64_t source = 0;
    switch (e.kind) {
      case K::MouseDown:
      case K::MouseUp:
        source = kMouse;
        break;
      case K::MouseMove:
        input.MoveMouse(e.delta * mouseAxisPerPixel);
        source = kMouse;
        break;
      case K::FingerDown:
      case K::FingerMove:
      case K::FingerUp:
        source = e.finger;
        break;
      case K::Key:
        input.PressKey(e.key);
        continue;
      default:
        continue;  // window events are the render system's
    }
    if (std::find(held.begin(), held.end(), source) != held.end()) {
      // A mouse move is not kept, because its delta has already gone to MoveMouse and would count
      // twice.
      if (e.kind != K::MouseMove) waiting_.push_back(e);
      continue;
    }
    Finger* f = FindFinger(source);
    auto hold = [&] {
      held.push_back(source);
      waiting_.push_back(e);
    };
    switch (e.kind) {
      case K::MouseDown:
      case K::FingerDown:
        if (f && f->phase != Phase::None) {
          hold();
        } else {
          if (!f) {
            fingers_.push_back({source, FreeId(), Phase::None});
            f = &fingers_.back();
          }
          f->phase = Phase::Began;
          input.TouchDown(f->id, e.position);
        }
        break;
      case K::MouseMove:
      case K::FingerMove:
        if (!f) break;  // a mouse moving with the button up is no touch
        if (f->phase == Phase::Ended) {
          if (e.kind == K::FingerMove) hold();
          break;
        }
        if (f->phase == Phase::None) f->phase = Phase::Moved;
        input.TouchMove(f->id, e.position);
        break;
      case K::MouseUp:
      case K::FingerUp:
        if (!f) break;
        if (f->phase == Phase::Began || f->phase == Phase::Ended) {
          // Two quick taps in one batch spread over four frames: down, up, down, up.
          hold();
        } else {
          f->phase = Phase::Ended;
          input.TouchUp(f->id, e.position);
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace ls
