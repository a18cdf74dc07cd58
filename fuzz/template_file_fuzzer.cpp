// A template file: placed by a scene (with keys, components and overrides on the instance) and
// copied while the scene runs, as the game copies its effects and targets.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_world.h"
#include "platform/core/scene_object.h"

namespace {

constexpr const char* kScene = R"({"name": "FuzzTemplate", "objects": [
  {"name": "Camera", "tag": "MainCamera", "position": [0, 1, -5],
   "components": [{"type": "Camera"}]},
  {"name": "Placed", "template": "Fuzz", "position": [0, 0, 3]},
  {"name": "Copier", "components": [{"type": "FuzzCopier"}]}]})";

// Copies the template on its first frame, through the same staging as a running game's copies.
class FuzzCopier : public ls::Component {
 public:
  static void Reflect(ls::TypeBuilder<FuzzCopier>&) {}
  void OnFirstFrame() override { GetEngine().Copy(ls::TemplateRef{"Fuzz"}); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool written = [] {
    ls::fuzz::Prepare();
    ls::ComponentRegistry::Global().Register<FuzzCopier>("FuzzCopier");
    ls::fuzz::FuzzFolder::Get().WriteAsset("scenes/FuzzTemplate.json", kScene);
    return true;
  }();
  (void)written;
  ls::fuzz::FuzzFolder::Get().WriteAsset(
      "templates/Fuzz.json", std::string_view(reinterpret_cast<const char*>(data), size));
  ls::fuzz::FuzzEngine game;
  if (game.Load("FuzzTemplate")) game.Frames(3);
  return 0;
}
