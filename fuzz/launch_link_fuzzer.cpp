// A launch link on its whole way in: delivered as --link, the script or a second instance
// deliver it, parsed, heard by the score service, which takes the player's name from it and may
// restart the level, and the frames after it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_world.h"
#include "game/score_service/web_manager.h"

namespace {

constexpr const char* kScene = R"({"name": "FuzzLinks", "objects": [
  {"name": "WebManager", "components": [{"type": "WebManager",
    "ScorePostSuccessResponse": "event:ScorePostSuccessResponse",
    "ScorePostFailResponse": "event:ScorePostFailResponse",
    "isSandbox": true, "sandboxID": "fuzz-api-key", "firstSceneName": "FuzzLinks"}]},
  {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]}]})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool written = [] {
    ls::fuzz::Prepare();
    ls::fuzz::FuzzFolder::Get().WriteAsset("scenes/FuzzLinks.json", kScene);
    return true;
  }();
  (void)written;
  const std::string url(reinterpret_cast<const char*>(data), size);
  ls::fuzz::FuzzEngine game;
  if (!game.Load("FuzzLinks")) __builtin_trap();
  auto* web = lockshot::WebManager::Instance(game.engine);
  web->Initialize();
  // A score in hand: a competition link then restarts the level, the longest way a link goes.
  web->PrimaryScoreInt = 120;
  game.platform.DeliverLink(url);
  game.Frames(2);
  return 0;
}
