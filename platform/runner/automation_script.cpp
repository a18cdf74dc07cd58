/*
 * Turns a JSON array into a list of timed actions and plays it into the engine's input, frame by
 * frame. Parse checks an entry in full before storing it; what can still fail in RunFrame is the
 * path, camera or UI element looked up at the moment of a press. next_ walks the list once, in
 * order. Taps, clicks and drags share finger 0, so they queue in waitingPresses_ for Press, and
 * pendingReleases_ or drag_ lifts the finger in a later frame. The other kinds act at once, on the
 * input or through a hook.
 */
#include "platform/runner/automation_script.h"

#include <cassert>

#include "platform/core/camera.h"
#include "platform/core/log.h"
#include "platform/core/scene_loader.h"

namespace ls {
namespace {

// Takes exactly two numbers; on anything else out keeps its old value.
bool ReadPoint(const Json& v, Vec2& out) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return false;
  out = {v[0].get<float>(), v[1].get<float>()};
  return true;
}

}  // namespace

bool AutomationScript::Load(const std::string& path, std::string& error) {
  Json j;
  if (!ReadJsonFile(path, path, j, error)) return false;
  if (!Parse(j, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

// Entries are stored one by one, so a failure at action 3 leaves actions 0 to 2 in actions_; a
// script that failed to parse must not be run.
bool AutomationScript::Parse(const Json& script, std::string& error) {
  if (!script.is_array()) {
    error = "a script is a JSON array of actions";
    return false;
  }
  for (size_t i = 0; i < script.size(); ++i) {
    const Json& a = script[i];
    std::string where = "action " + std::to_string(i);
    auto fail = [&](const std::string& why) {
      error = where + " " + Describe(a) + ": " + why;
      return false;
    };
    if (!a.is_object()) return fail("expected an object");
    ScriptAction act{};
    act.description = where + " " + Describe(a);
    bool hasKind = false;
    // The keys may come in any order, so the time and the kind are gathered separately and their
    // presence is checked after the loop.
    for (auto it = a.begin(); it != a.end(); ++it) {
      const std::string& k = it.key();
      const Json& v = it.value();
      if (k == "at") {
        if (!v.is_number() || v.get<double>() < 0) return fail("\"at\" takes seconds");
        act.at = v.get<double>();
        continue;
      }
      if (k == "frame") {
        if (!v.is_number_integer() || v.get<int64_t>() < 0)
          return fail("\"frame\" takes a frame number");
        act.frame = v.get<int64_t>();
        continue;
      }
      // Beside any other action these three are accepted and have no effect.
      if (k == "x" || k == "y" || k == "finger") continue;  // read with "touch"
      if (hasKind) return fail("one action per entry");
      hasKind = true;
      if (k == "tap" || k == "click") {
        if (!v.is_string() || v.get<std::string>().empty() || v.get<std::string>()[0] != '/')
          return fail("expected an object path");
        act.kind = k == "tap" ? ScriptAction::Kind::Tap : ScriptAction::Kind::Click;
        act.path = v.get<std::string>();
      } else if (k == "touch") {
        static const std::pair<const char*, TouchPhase> phases[] = {
            {"began", TouchPhase::Began},
            {"moved", TouchPhase::Moved},
            {"stationary", TouchPhase::Stationary},
            {"ended", TouchPhase::Ended}};
        bool found = false;
        for (auto& [name, phase] : phases)
          if (v.is_string() && v.get<std::string>() == name) {
            act.phase = phase;
            found = true;
          }
        if (!found) return fail("a touch phase is began, moved, stationary or ended");
        if (!a.contains("x") || !a.contains("y") || !a["x"].is_number() || !a["y"].is_number())
          return fail("a touch needs \"x\" and \"y\"");
        act.kind = ScriptAction::Kind::Touch;
        act.point = {a["x"].get<float>(), a["y"].get<float>()};
        if (a.contains("finger")) {
          // Checked before the conversion, because get<int>() would silently narrow a number that
          // does not fit.
          if (!IsIntegerIn(a["finger"], INT32_MIN, INT32_MAX))
            return fail("\"finger\" takes a number");
          act.finger = a["finger"].get<int>();
        }
      } else if (k == "drag") {
        if (!v.is_object() || !ReadPoint(v.value("from", Json()), act.point) ||
            !ReadPoint(v.value("to", Json()), act.to))
          return fail("a drag needs \"from\" and \"to\" points");
        // Without "seconds" a drag lasts half a second; 0 is allowed and ends the drag on the next
        // frame.
        Json s = v.value("seconds", Json(0.5));
        if (!s.is_number() || s.get<float>() < 0) return fail("\"seconds\" takes a duration");
        act.seconds = s.get<float>();
        act.kind = ScriptAction::Kind::Drag;
      } else if (k == "key") {
        if (!v.is_string() || !Input::KeyFromName(v.get<std::string>(), act.key))
          return fail("the keys are R, Space, Escape, P and Back");
        act.kind = ScriptAction::Kind::Key;
      } else if (k == "mouse") {
        if (!ReadPoint(v, act.point)) return fail("\"mouse\" takes [dx, dy]");
        act.kind = ScriptAction::Kind::Mouse;
      } else if (k == "focus") {
        if (!v.is_boolean()) return fail("\"focus\" takes true or false");
        act.focused = v.get<bool>();
        act.kind = ScriptAction::Kind::Focus;
      } else if (k == "link" || k == "dump" || k == "screenshot") {
        if (!v.is_string() || v.get<std::string>().empty()) return fail("expected a text");
        act.text = v.get<std::string>();
        act.kind = k == "link"   ? ScriptAction::Kind::Link
                   : k == "dump" ? ScriptAction::Kind::Dump
                                 : ScriptAction::Kind::Screenshot;
      } else if (k == "quit") {
        act.kind = ScriptAction::Kind::Quit;
      } else {
        // The name as written may hold a line break; the message stays one line.
        return fail("unknown action \"" + Log::Escape(k) + "\"");
      }
    }
    if (!hasKind) return fail("no action");
    // Both start at -1 and a negative value is refused above, so below zero means not given. When
    // both are given, RunFrame goes by the frame.
    if (act.at < 0 && act.frame < 0) return fail("needs \"at\" or \"frame\"");
    actions_.push_back(act);
  }
  return true;
}

bool AutomationScript::Press(const ScriptAction& a, Engine& engine, const ScriptHooks& hooks,
                             std::string& error) {
  Input& input = engine.input;
  switch (a.kind) {
    case ScriptAction::Kind::Tap: {
      SceneObject* o = engine.FindByPath(a.path);
      Camera* cam = Camera::Main(engine);
      if (!o) {
        error = a.description + ": \"" + Log::Escape(a.path) + "\" names nothing";
        return false;
      }
      if (!cam) {
        error = a.description + ": there is no main camera to tap through";
        return false;
      }
      // The object is looked up and projected when the finger goes down, not when the action falls
      // due, so a tap that had to wait hits the place where the object is by then.
      Vec3 s = cam->WorldToScreenPoint(o->Position());
      input.TouchDown(0, {s.x, s.y});
      pendingReleases_.push_back({s.x, s.y});
      return true;
    }
    case ScriptAction::Kind::Click: {
      SceneObject* o = engine.FindByPath(a.path);
      if (!o) {
        error = a.description + ": \"" + Log::Escape(a.path) + "\" names nothing";
        return false;
      }
      // A missing hook counts as no centre, so the click fails with a message instead of calling
      // an empty function.
      std::optional<Vec2> centre = hooks.uiCentre ? hooks.uiCentre(*o) : std::nullopt;
      if (!centre) {
        error = a.description + ": \"" + Log::Escape(a.path) + "\" is not a UI element on a canvas";
        return false;
      }
      input.TouchDown(0, *centre);
      pendingReleases_.push_back(*centre);
      return true;
    }
    case ScriptAction::Kind::Drag:
      input.TouchDown(0, a.point);
      // The clock starts at the actual press, so a drag that waited for the finger still gets its
      // full duration.
      drag_ = Drag{a.point, a.to, engine.time.realtimeSinceStartup, a.seconds, true};
      return true;
    default:
      assert(false && "only taps, clicks and drags press");
      return true;
  }
}

// The order matters: last frame's presses lift, a running drag moves on, due actions run or queue,
// and at most one queued press goes down. False means that press failed; it has already left the
// queue and is not tried again.
bool AutomationScript::RunFrame(Engine& engine, const ScriptHooks& hooks, std::string& error) {
  Input& input = engine.input;
  // Finger 0 lifts or stays down in this frame: no press of it can go down too.
  bool fingerBusy = !pendingReleases_.empty() || drag_.has_value();
  for (Vec2 p : pendingReleases_) input.TouchUp(0, p);
  pendingReleases_.clear();

  if (drag_) {
    double elapsed = engine.time.realtimeSinceStartup - drag_->start;
    // A drag of 0.5 s from (0, 0) to (100, 0) is at t = 0.25 after 0.125 s, which puts the finger
    // at (25, 0). A zero duration goes straight to the end and avoids the division.
    float t = drag_->seconds > 0 ? static_cast<float>(elapsed / drag_->seconds) : 1.0f;
    if (t >= 1.0f) {
      input.TouchUp(0, drag_->to);
      drag_.reset();
    } else {
      input.TouchMove(0, drag_->from + (drag_->to - drag_->from) * t);
    }
  }

  while (next_ < actions_.size()) {
    const ScriptAction& a = actions_[next_];
    // Realtime is a sum of frame times and may land a hair short: 0.9999999999 still counts as 1.0
    // thanks to the 1e-9.
    bool due = a.frame >= 0 ? engine.time.frameCount >= a.frame
                            : engine.time.realtimeSinceStartup + 1e-9 >= a.at;
    // The first action not yet due holds back the ones behind it. If frame 10 is listed before
    // frame 5, both run in frame 10, so a script should be written in time order.
    if (!due) break;
    ++next_;
    switch (a.kind) {
      case ScriptAction::Kind::Tap:
      case ScriptAction::Kind::Click:
      case ScriptAction::Kind::Drag:
        // next_ has already moved on, hence the minus one. The queue keeps indices into actions_,
        // which does not change while the script runs.
        waitingPresses_.push_back(next_ - 1);
        break;
      case ScriptAction::Kind::Touch: {
        Touch t;
        t.fingerId = a.finger;
        t.position = a.point;
        t.phase = a.phase;
        // Raw touches go straight in, without the wait for finger 0 that taps, clicks and drags
        // observe.
        input.SetTouch(t);
        break;
      }
      case ScriptAction::Kind::Key:
        input.PressKey(a.key);
        break;
      case ScriptAction::Kind::Mouse:
        input.MoveMouse(a.point);
        break;
      case ScriptAction::Kind::Link:
        if (hooks.link) hooks.link(a.text);
        break;
      case ScriptAction::Kind::Focus:
        if (hooks.focus) hooks.focus(a.focused);
        break;
      case ScriptAction::Kind::Dump:
        if (hooks.dump) hooks.dump(a.text);
        break;
      case ScriptAction::Kind::Screenshot:
        if (hooks.screenshot) hooks.screenshot(a.text);
        break;
      case ScriptAction::Kind::Quit:
        // Only a flag: later actions due in this same frame still run, and the caller ends the
        // run.
        quit_ = true;
        break;
    }
  }

  // Two taps due in frame 10 go like this: the first goes down in 10 and lifts in 11, where the
  // finger counts as busy, and the second goes down in 12.
  if (!fingerBusy && !waitingPresses_.empty()) {
    const ScriptAction& a = actions_[waitingPresses_.front()];
    waitingPresses_.erase(waitingPresses_.begin());
    if (!Press(a, engine, hooks, error)) return false;
  }
  return true;
}

}  // namespace ls
