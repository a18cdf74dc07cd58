/*
 * Sets up a headless engine over a temporary data directory, so a test can load a scene, step it
 * frame by frame and dump its state. The destructor deletes that directory.
 */
#include "tests/support/game_test_engine.h"

#include <unistd.h>

#include "game/register_game.h"

namespace ls::test {

GameTestEngine::GameTestEngine(const std::string& assetsRoot, uint64_t seed) {
  static int counter = 0;
  options.headless = true;
  options.assetsDir = assetsRoot.empty() ? std::string(LOCKSHOT_TEST_SOURCE) + "/assets" : assetsRoot;
  // Process id plus counter keeps engines apart within one run and across parallel runs: process
  // 4242 gets lockshot-game-4242-0, then lockshot-game-4242-1.
  options.dataDir = (std::filesystem::temp_directory_path() /
                     ("lockshot-game-" + std::to_string(::getpid()) + "-" +
                      std::to_string(counter++)))
                        .string();
  std::filesystem::create_directories(options.dataDir);
  RegisterPlatformComponents();
  lockshot::RegisterGameComponents();
  engine.assets.root = options.assetsDir;
  engine.random.Seed(seed);
  store = KeyValueStore::Open(options.dataDir);
  // The engine gets a raw pointer; the store member keeps ownership.
  engine.store = store.get();
  std::string error;
  InstallPlatform(engine, options, platform, error);
}

GameTestEngine::~GameTestEngine() {
  std::error_code ec;
  // With ec, a failed removal does not throw, which would terminate the program from a destructor.
  std::filesystem::remove_all(options.dataDir, ec);
}

bool GameTestEngine::Load(const std::string& scene) {
  std::string error;
  if (!engine.LoadSceneNow(scene, &error)) {
    Log::Error(error);
    return false;
  }
  return true;
}

void GameTestEngine::Frames(int count, float dt) {
  for (int i = 0; i < count; ++i) engine.Step(dt);
}

Json GameTestEngine::Dump() const { return BuildDump(engine, *store); }

}  // namespace ls::test
