#include "game/level/scene_loader.h"

#include "game/level/game_manager.h"
#include "game/level/ui_manager.h"

namespace lockshot {

void SceneLoader::Reflect(ls::TypeBuilder<SceneLoader>& t) {
  t.Field("currentScene", &SceneLoader::currentScene);
  t.Field("nextScene", &SceneLoader::nextScene);
  t.Field("menuScene", &SceneLoader::menuScene);
  t.Field("SceneToLoad", &SceneLoader::SceneToLoad);
  t.Method("OnClick", &SceneLoader::OnClick);
}

void SceneLoader::OnFirstFrame() {
  if (!currentScene && !nextScene && !menuScene) return;
  UI_Manager* ui = Object().FindInAncestors<UI_Manager>();
  if (!ui) {
    ls::Log::Error("SceneLoader on " + GetEngine().PathOf(&Object()) +
                   ": no UI_Manager on this object or above it to name the scene; it loads \"" +
                   SceneToLoad + "\"");
    return;
  }
  // In this order, so that menu wins over next and next over current.
  if (currentScene) SceneToLoad = ui->CurrentSceneToLoad;
  if (nextScene) SceneToLoad = ui->NextSceneToLoad;
  if (menuScene) SceneToLoad = ui->MainMenuSceneToLoad;
}

void SceneLoader::OnClick() {
  ls::Engine& engine = GetEngine();
  // A name that is no scene is the engine's to refuse; the current scene then stays.
  engine.RequestSceneLoad(SceneToLoad);
  if (!menuScene) return;
  // The menu is left at normal speed, even from a paused or slowed level.
  UI_Manager* ui = Object().FindInAncestors<UI_Manager>();
  if (ui && ui->GM) engine.time.timeScale = ui->GM->TimeScale;
}

}  // namespace lockshot
