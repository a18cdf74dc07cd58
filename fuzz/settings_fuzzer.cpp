// settings.json in the data dir, read as the runner reads it, and its --set texts applied to the
// objects of a scene as it loads, which then runs a few frames.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_world.h"
#include "platform/runner/runner.h"

namespace {

// A few of each kind of field: numbers, texts, vectors, colours, enumerations, references,
// assets, lists.
constexpr const char* kScene = R"({"name": "FuzzSettings", "objects": [
  {"name": "Camera", "tag": "MainCamera", "position": [0, 1, -5],
   "components": [{"type": "Camera"}, {"type": "AudioSource"}]},
  {"name": "Crate", "position": [0, 2, 3], "components": [{"type": "MeshRenderer"},
    {"type": "BoxCollider"}, {"type": "RigidBody"}, {"type": "ParticleBurst"}]},
  {"name": "Hud", "components": [{"type": "Canvas"}], "children": [
    {"name": "Text", "components": [{"type": "UiRect"}, {"type": "TextElement", "text": "x"}]},
    {"name": "Button", "components": [{"type": "UiRect"}, {"type": "Image"},
      {"type": "Button"}]}]}]})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool written = [] {
    ls::fuzz::Prepare();
    ls::fuzz::FuzzFolder::Get().WriteAsset("scenes/FuzzSettings.json", kScene);
    return true;
  }();
  (void)written;
  const ls::fuzz::FuzzFolder& folder = ls::fuzz::FuzzFolder::Get();
  {
    std::ofstream out(folder.Data() + "/settings.json", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::vector<std::string> settings;
  ls::ReadSettingsFile(folder.Data(), settings);
  ls::fuzz::FuzzEngine game;
  for (const std::string& text : settings) {
    ls::SettingOverride o;
    std::string error;
    if (ls::SettingOverride::Parse(text, o, error))
      game.engine.overrides.push_back(std::move(o));
    else if (error.find('\n') != std::string::npos && text.find('\n') == std::string::npos)
      __builtin_trap();  // one line, always
  }
  if (game.Load("FuzzSettings")) game.Frames(2);
  return 0;
}
