#pragma once
// The application's start-up: on its first frame it initialises analytics and the score
// service, reports the launch, starts recording every loaded scene's name under "CurrentLevel",
// and loads the first level. It then stays, unseen, until the application ends.
#include <string>

#include "platform/core/engine.h"

namespace lockshot {

class LevelLoader : public ls::Component {
 public:
  bool gameInitialized = false;
  std::string currentLevelName;

  static constexpr const char* kFirstLevel = "Level 1 Tutorial";
  static constexpr const char* kStartupScene = "Loader";

  static void Reflect(ls::TypeBuilder<LevelLoader>& t);
  void OnFirstFrame() override;
  void OnDestroyed() override;

  void OnSceneLoaded(const std::string& scene, ls::SceneLoadMode mode);

 private:
  int sceneListener_ = 0;
};

}  // namespace lockshot
