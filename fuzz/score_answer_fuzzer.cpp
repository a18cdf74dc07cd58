// The score server's answer as the upload hands it on: redacted as the score service raises it,
// read by the submission screen (success, failure, or the 500 that offers a retry), and shown:
// its texts laid out and rasterised.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_world.h"
#include "game/score_service/submit_score_ui.h"
#include "game/score_service/web_manager.h"
#include "platform/events/events_system.h"
#include "platform/ui/ui.h"

namespace {

constexpr const char* kApiKey = "fuzz-api-key";
constexpr const char* kScene = R"({"name": "FuzzScore", "objects": [
  {"name": "WebManager", "components": [{"type": "WebManager",
    "ScorePostSuccessResponse": "event:ScorePostSuccessResponse",
    "ScorePostFailResponse": "event:ScorePostFailResponse",
    "isSandbox": true, "sandboxID": "fuzz-api-key", "sandboxGameID": 12, "PlayerID": "Ann"}]},
  {"name": "Screen", "template": "SubmitScoreScreen"}]})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool written = [] {
    ls::fuzz::Prepare();
    ls::fuzz::FuzzFolder::Get().WriteAsset("scenes/FuzzScore.json", kScene);
    return true;
  }();
  (void)written;
  if (size == 0) return 0;
  // The first byte picks how the upload ended; the rest is what the server said.
  const bool succeeded = data[0] & 1;
  const std::string answer(reinterpret_cast<const char*>(data) + 1, size - 1);
  ls::fuzz::FuzzEngine game;
  if (!game.Load("FuzzScore")) __builtin_trap();
  lockshot::WebManager::Instance(game.engine)->Initialize();
  auto* screen = game.engine.FindFirstActive<lockshot::SubmitScoreUI>();
  if (!screen) __builtin_trap();
  screen->Initialize("1500");
  game.Frames(1);
  game.engine.Require<ls::EventsSystem>()
      .Get(succeeded ? "ScorePostSuccessResponse" : "ScorePostFailResponse")
      .Raise(ls::Log::Redact(answer));
  game.Frames(2);
  auto& ui = game.engine.Require<ls::UiSystem>();
  ui.LayoutAll();
  for (const auto& text : {screen->firstLineMessage, screen->secondLineMessage}) {
    ls::TextElement* element = text.Get();
    if (!element) continue;
    // A server that quotes the key back must not put it on the screen.
    if (element->text.find(kApiKey) != std::string::npos) __builtin_trap();
    ui.TextImage(*element);
  }
  return 0;
}
