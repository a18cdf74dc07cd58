#pragma once
// Small tutorial levels on top of the level fixture: enemies whose "Spine" the screen centre can
// rest on, a canvas of prompts, and fingers on the screen.
#include <string>

#include "game/targets/color_lerp.h"
#include "platform/haptics/haptics_system.h"
#include "platform/render/render.h"
#include "tests/game/level/level_fixture.h"

namespace lockshot::test {

class TutorialTest : public LevelTest {
 protected:
  // An enemy standing at (x, 0, z): its NPC, lock flag and blink on the root, its "Spine" a
  // collider at the camera's height, on the lockable layer unless `layer` says otherwise.
  static std::string Enemy(const std::string& name, float x, float z, int layer = 8) {
    return R"({"name": ")" + name + R"(", "position": [)" + std::to_string(x) + ", 0, " +
           std::to_string(z) + R"(], "components": [
        {"type": "NPC", "isPerson": true}, {"type": "AimedCheck"},
        {"type": "ColorLerp", "speed": 0.5, "startColor": [0.7, 0.12, 0.1, 1],
         "endColor": [1, 0.85, 0.3, 1], "skins": ["material:level_enemy_shirt"]}],
      "children": [{"name": "Spine", "tag": "targets", "layer": )" +
           std::to_string(layer) + R"(, "position": [0, 1.6, 0],
        "components": [{"type": "BoxCollider", "size": [0.6, 0.8, 0.4]}, {"type": "BodyShot"}]}]})";
  }

  // A screen canvas "Prompts" holding one prompt per name, each a panel with a text and a hint
  // image, all `active` or not.
  static std::string Prompts(const std::vector<std::string>& names, bool active) {
    std::string children;
    for (const auto& name : names)
      children += std::string(children.empty() ? "" : ", ") + R"({"name": ")" + name +
                  R"(", "active": )" + (active ? "true" : "false") + R"(, "children": [
          {"name": "Text", "components": [{"type": "UiRect"}, {"type": "TextElement", "text": "?"}]},
          {"name": "Hint", "components": [{"type": "UiRect"}, {"type": "Image"}]}]})";
    return R"({"name": "Prompts", "components": [{"type": "Canvas", "sortOrder": 5}], "children": [)" +
           children + "]}";
  }

  bool Active(const std::string& path) { return engine().FindByPath(path)->ActiveInHierarchy(); }
  // Blinking, or asked to start with the blink's next frame.
  bool Blinking(const std::string& path) {
    ColorLerp* lerp = Find<ColorLerp>(path);
    return lerp->blink || lerp->IsRoutineRunning("ColorFlash");
  }
  ls::Color Shirt() { return ls::FindMaterial(engine(), "level_enemy_shirt")->color; }

  ls::Vec2 ScreenOf(const std::string& path) {
    return ls::Vec2(MainCamera().WorldToScreenPoint(engine().FindByPath(path)->Position()));
  }
  ls::Vec2 Centre() { return ls::Vec2(engine().screen.width, engine().screen.height) * 0.5f; }
  // One frame with finger 0 in `phase` at `at`.
  void Finger(ls::TouchPhase phase, ls::Vec2 at) {
    engine().beforeFrame = [this, phase, at] {
      ls::Touch t;
      t.position = at;
      t.phase = phase;
      engine().input.SetTouch(t);
    };
    Frames(1);
    engine().beforeFrame = nullptr;
  }
  void Tap(const std::string& path) {
    Finger(ls::TouchPhase::Began, ScreenOf(path));
    Finger(ls::TouchPhase::Ended, ScreenOf(path));
  }
  // Turns the view to the object, as the drag look would leave it.
  void Face(const std::string& path) { Face(engine().FindByPath(path)->Position()); }
  void Face(ls::Vec3 point) {
    Player().camHolder->LookAt(point);
    const ls::Vec3 euler = Player().camHolder->Euler();
    Player().targetDirection = ls::Vec2(euler.x, euler.y);
    Player()._mouseAbsolute = ls::Vec2(0);
  }
  // The camera looks up at the sky, where the centre ray meets nothing.
  void FaceAway() { Face(ls::Vec3(0, 50, 1)); }
  float TimeScale() { return engine().time.timeScale; }
};

}  // namespace lockshot::test
