#pragma once
// An engine put together the way the runner puts it together (every platform system, the
// platform's and the game's component types), headless, on a fresh data dir, for game tests
// that load a scene and step frames.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/runner/platform_setup.h"
#include "platform/store/key_value_store.h"

namespace ls::test {

class GameTestEngine {
 public:
  // `assetsRoot` defaults to the repository's assets/.
  explicit GameTestEngine(const std::string& assetsRoot = "", uint64_t seed = 1);
  ~GameTestEngine();

  Engine engine;
  Platform platform;
  RunOptions options;
  std::unique_ptr<KeyValueStore> store;

  // Loads a scene; fails the test with the loader's line when it is refused.
  bool Load(const std::string& scene);
  void Frames(int count, float dt = 1.0f / 60.0f);
  // Steps until `done` or `maxFrames`; true when done.
  template <class F>
  bool StepUntil(F done, int maxFrames, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      engine.Step(dt);
    }
    return done();
  }
  // The state dump as the runner writes it.
  Json Dump() const;
  const std::string& DataDir() const { return options.dataDir; }
};

}  // namespace ls::test
