// A language file: read into the table, its texts shown by a localised element and by a text
// element that lays them out and rasterises them, so a text that stalls the renderer is found too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_world.h"
#include "game/ui/x_localization.h"
#include "platform/ui/ui.h"

namespace {

constexpr const char* kScene = R"({"name": "FuzzText", "objects": [
  {"name": "Hud", "components": [{"type": "Canvas"}], "children": [
    {"name": "Wrapped", "components": [{"type": "UiRect", "sizeDelta": [400, 100]},
                                       {"type": "TextElement", "fontSize": 32}]},
    {"name": "Line", "components": [{"type": "UiRect", "sizeDelta": [0, 60]},
                                    {"type": "TextElement", "fontSize": 48}]}]}]})";

// The first texts of a file are enough to meet every kind of line it can hold.
constexpr size_t kShownTexts = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool written = [] {
    ls::fuzz::Prepare();
    ls::fuzz::FuzzFolder::Get().WriteAsset("scenes/FuzzText.json", kScene);
    return true;
  }();
  (void)written;
  ls::fuzz::FuzzFolder::Get().WriteAsset(
      "resources/Localization/Fuzz.txt",
      std::string_view(reinterpret_cast<const char*>(data), size));
  ls::fuzz::FuzzEngine game;
  if (!game.Load("FuzzText")) __builtin_trap();
  lockshot::XLocalization::Reset();
  lockshot::XLocalization::UseAssets(game.engine.assets);
  lockshot::XLocalization::SetLanguage("Fuzz");
  auto& ui = game.engine.Require<ls::UiSystem>();
  ls::TextElement* texts[] = {game.engine.FindByPath("/Hud/Wrapped")->Find<ls::TextElement>(),
                              game.engine.FindByPath("/Hud/Line")->Find<ls::TextElement>()};
  size_t shown = 0;
  for (const auto& [key, value] : lockshot::XLocalization::dictionary) {
    if (shown++ == kShownTexts) break;
    for (ls::TextElement* text : texts) {
      text->text = lockshot::XLocalization::Get(key);
      ui.LayoutAll();
      ui.TextImage(*text);
    }
  }
  lockshot::XLocalization::Reset();
  return 0;
}
