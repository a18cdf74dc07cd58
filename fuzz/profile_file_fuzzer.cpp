// A post-processing profile file: loaded when a camera's volume names it, shared through the
// render assets, and read by the frames that follow.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_world.h"
#include "platform/render/render.h"

namespace {

constexpr const char* kScene = R"({"name": "FuzzProfile", "objects": [
  {"name": "Camera", "tag": "MainCamera",
   "components": [{"type": "Camera"}, {"type": "PostProcessVolume", "profile": "profile:Fuzz"}]}]})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool written = [] {
    ls::fuzz::Prepare();
    ls::fuzz::FuzzFolder::Get().WriteAsset("scenes/FuzzProfile.json", kScene);
    return true;
  }();
  (void)written;
  ls::fuzz::FuzzFolder::Get().WriteAsset(
      "profiles/Fuzz.json", std::string_view(reinterpret_cast<const char*>(data), size));
  ls::fuzz::FuzzEngine game;
  if (!game.Load("FuzzProfile")) __builtin_trap();
  game.Frames(2);
  if (auto* volume = game.engine.FindFirstActive<ls::PostProcessVolume>()) {
    // What the renderer takes from the profile: a value it cannot use never gets that far.
    if (const ls::PostProfile* p = volume->GetProfile()) {
      for (float v : {p->chromaticAberration, p->vignette})
        if (!(v >= 0 && v <= 1)) __builtin_trap();
      for (float c : {p->colorFilter.r, p->colorFilter.g, p->colorFilter.b, p->colorFilter.a})
        if (!std::isfinite(c)) __builtin_trap();
    }
  }
  return 0;
}
