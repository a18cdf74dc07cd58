#pragma once
// The scene button of a HUD: retry, next level, main menu, or any button that loads a fixed
// scene. The three flags take the scene name from the nearest UI_Manager once, on the first
// frame, so the order of the levels is set scene by scene in the HUDs.
#include <string>

#include "platform/core/engine.h"

namespace lockshot {

class SceneLoader : public ls::Component {
 public:
  bool currentScene = false;
  bool nextScene = false;
  bool menuScene = false;
  std::string SceneToLoad;

  static void Reflect(ls::TypeBuilder<SceneLoader>& t);

  void OnFirstFrame() override;
  void OnClick();
};

}  // namespace lockshot
