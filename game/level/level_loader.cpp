#include "game/level/level_loader.h"

#include "game/score_service/web_manager.h"
#include "game/ui/game_settings.h"
#include "platform/analytics/analytics_system.h"
#include "platform/store/key_value_store.h"

namespace lockshot {

void LevelLoader::Reflect(ls::TypeBuilder<LevelLoader>& t) {
  t.Field("gameInitialized", &LevelLoader::gameInitialized);
  t.Field("currentLevelName", &LevelLoader::currentLevelName);
}

void LevelLoader::OnFirstFrame() {
  if (gameInitialized) return;
  ls::Engine& engine = GetEngine();
  auto* analytics = engine.GetSystem<ls::AnalyticsSystem>();
  if (analytics) analytics->Initialize();
  gameInitialized = true;
  engine.KeepAcrossLoads(&Object());
  // The player's sound and haptics switches hold from the first level on.
  GameSettings::ApplyStored(engine);

  currentLevelName = kFirstLevel;
  ls::KeyValueStore* store = engine.store;
  if (store) store->SetText("CurrentLevel", currentLevelName);

  // Nothing in the game writes "LevelNumber"; the level progress key "levelNumber" is what tells
  // a returning player from a new one.
  const bool returning = store && (store->HasKey("LevelNumber") || store->HasKey("levelNumber"));
  if (analytics) analytics->analytics.DesignEvent(returning ? "AppLaunch" : "FirstAppLaunch");

  WebManager::Instance(engine)->Initialize();

  // Registered before the load below, so that the first level's load is recorded too.
  sceneListener_ = engine.AddSceneLoadedListener(
      [this](const std::string& scene, ls::SceneLoadMode mode) { OnSceneLoaded(scene, mode); });
  engine.RequestSceneLoad(currentLevelName, ls::SceneLoadMode::Single);
}

void LevelLoader::OnDestroyed() {
  // The loader normally lives as long as the engine; an engine torn down early (a test) must not
  // keep calling into a destroyed component.
  if (sceneListener_) GetEngine().RemoveSceneLoadedListener(sceneListener_);
  sceneListener_ = 0;
}

void LevelLoader::OnSceneLoaded(const std::string& scene, ls::SceneLoadMode) {
  if (scene == kStartupScene) return;
  ls::Log::Info(scene);
  if (ls::KeyValueStore* store = GetEngine().store) store->SetText("CurrentLevel", scene);
}

}  // namespace lockshot
