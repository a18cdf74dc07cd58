#pragma once
// The input layer: touches with finger ids and phases, the keys that went down this frame, the
// engine's own mouse axes and the touch controls' virtual axes. The automation script and the
// window backend feed the same layer.
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace ls {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vec2 position{0};       // pixels, origin bottom-left
  Vec2 deltaPosition{0};  // movement since the last frame
  TouchPhase phase = TouchPhase::Began;
};

// Back is the platform's back key (a phone's back button or gesture).
enum class Key { R, Space, Escape, P, F11, Back, Count };

class Input {
 public:
  // Virtual axes "Mouse X"/"Mouse Y" of the touch controls are finger 0's movement in pixels this
  // frame times this factor (a drag across a 1280-pixel screen reads as 64 units in total).
  float touchAxisScale = 0.05f;

  int TouchCount() const { return static_cast<int>(touches_.size()); }
  const Touch& GetTouch(int index) const { return touches_[index]; }
  const std::vector<Touch>& Touches() const { return touches_; }
  const Touch* FindTouch(int fingerId) const;
  bool KeyDown(Key key) const { return keysDown_[static_cast<int>(key)]; }
  // "Mouse X" / "Mouse Y": the engine's own mouse axes (mouse movement this frame).
  float MouseAxis(std::string_view axis) const;
  // "Mouse X" / "Mouse Y" of the touch-input controls.
  float TouchAxis(std::string_view axis) const;

  // Feeding, by the runner's script and the window backend.
  void BeginFrame();  // ended touches go, the rest become stationary; keys and axes clear
  void TouchDown(int fingerId, Vec2 position);
  void TouchMove(int fingerId, Vec2 position);
  void TouchUp(int fingerId, Vec2 position);
  void SetTouch(const Touch& touch);  // an explicit phase, from the script
  void PressKey(Key key) { keysDown_[static_cast<int>(key)] = true; }
  void MoveMouse(Vec2 delta) { mouseDelta_ += delta; }
  static bool KeyFromName(std::string_view name, Key& out);

 private:
  Touch& Slot(int fingerId);
  std::vector<Touch> touches_;
  bool keysDown_[static_cast<int>(Key::Count)] = {};
  Vec2 mouseDelta_{0};
};

}  // namespace ls
