// An automation script: read from its file as --input reads it and, when it is taken, run
// through the frames of a small scene with a button, a world object and a canvas.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_world.h"
#include "platform/runner/automation_script.h"

namespace {

constexpr const char* kScene = R"({"name": "FuzzScript", "objects": [
  {"name": "Camera", "tag": "MainCamera", "position": [0, 1, -5],
   "components": [{"type": "Camera"}]},
  {"name": "Cube", "position": [0, 1, 2], "components": [{"type": "MeshRenderer"},
    {"type": "BoxCollider"}]},
  {"name": "Hud", "components": [{"type": "Canvas"}], "children": [
    {"name": "Button", "components": [{"type": "UiRect", "sizeDelta": [200, 80]},
                                      {"type": "Image"}, {"type": "Button"}]}]}]})";

constexpr int kFrames = 40;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool written = [] {
    ls::fuzz::Prepare();
    ls::fuzz::FuzzFolder::Get().WriteAsset("scenes/FuzzScript.json", kScene);
    return true;
  }();
  (void)written;
  ls::fuzz::FuzzFolder& folder = ls::fuzz::FuzzFolder::Get();
  folder.WriteAsset("scripts/fuzz.json",
                    std::string_view(reinterpret_cast<const char*>(data), size));
  ls::AutomationScript script;
  std::string error;
  if (!script.Load(folder.Assets() + "/scripts/fuzz.json", error)) {
    if (error.find('\n') != std::string::npos) __builtin_trap();  // one line, always
    return 0;
  }
  ls::fuzz::FuzzEngine game;
  if (!game.Load("FuzzScript")) __builtin_trap();
  ls::ScriptHooks hooks;
  hooks.uiCentre = [&](ls::SceneObject& o) { return game.platform.UiCentre(o); };
  hooks.link = [&](const std::string& url) { game.platform.DeliverLink(url); };
  // A dump is built as the runner builds it; files stay unwritten, the fuzzer names none.
  hooks.dump = [&](const std::string&) { (void)ls::BuildDump(game.engine, *game.store); };
  hooks.screenshot = [](const std::string&) {};
  bool failed = false;
  game.engine.beforeFrame = [&] {
    if (!failed && !script.RunFrame(game.engine, hooks, error)) failed = true;
  };
  for (int frame = 0; frame < kFrames && !failed && !script.QuitRequested(); ++frame)
    game.Frames(1);
  if (failed && error.find('\n') != std::string::npos) __builtin_trap();
  return 0;
}
