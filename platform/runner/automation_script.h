#pragma once
// The automation script: a JSON array of actions that drive a run as a player would (taps,
// drags, keys, clicks on UI elements, launch links, the window's focus) and take dumps and
// screenshots on the way.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace ls {

struct ScriptAction {
  enum class Kind { Tap, Touch, Drag, Key, Mouse, Click, Link, Focus, Dump, Screenshot, Quit };
  Kind kind;
  double at = -1;      // real seconds since the start, or
  int64_t frame = -1;  // a frame number
  std::string path;    // tap, click
  std::string text;    // link URL, file name
  TouchPhase phase = TouchPhase::Began;
  Vec2 point{0}, to{0};
  int finger = 0;
  float seconds = 0;
  Key key = Key::R;
  bool focused = true;      // focus: gained or lost
  std::string description;  // the action as written, for messages
};

// What the script needs from the rest of the platform, supplied by the runner.
struct ScriptHooks {
  std::function<std::optional<Vec2>(SceneObject&)> uiCentre;  // a UI element's centre, or none
  std::function<void(const std::string&)> link;
  std::function<void(bool focused)> focus;  // the window gains or loses focus in this frame
  std::function<void(const std::string&)> dump;
  std::function<void(const std::string&)> screenshot;
};

class AutomationScript {
 public:
  // False with a one-line message naming the action and the problem.
  bool Parse(const Json& script, std::string& error);
  bool Load(const std::string& path, std::string& error);

  // Runs the actions that are due at the start of this frame; false with a message on a script
  // error (a path that names nothing).
  bool RunFrame(Engine& engine, const ScriptHooks& hooks, std::string& error);
  bool QuitRequested() const { return quit_; }

 private:
  struct Drag {
    Vec2 from, to;
    double start = 0;
    float seconds = 0;
    bool begun = false;
  };
  // Puts finger 0 down for a tap, a click or a drag.
  bool Press(const ScriptAction& a, Engine& engine, const ScriptHooks& hooks, std::string& error);

  std::vector<ScriptAction> actions_;
  size_t next_ = 0;
  std::vector<Vec2> pendingReleases_;  // taps lift their finger on the next frame
  // Presses due while finger 0 is still down or lifts in this frame: the input layer keeps one
  // phase per finger and frame, so a press there would overwrite the lift, and the UI, which
  // clicks on the lift, would never see the earlier click. They go down one per frame, in order,
  // once the finger is free.
  std::vector<size_t> waitingPresses_;
  std::optional<Drag> drag_;
  bool quit_ = false;
};

}  // namespace ls
