// An animator file driving a body: loaded when a scene names it, its triggers fired, its clips
// played over the bones for a second of frames.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_world.h"
#include "platform/animation/animation_state_machine.h"
#include "platform/animation/animator_asset.h"
#include "platform/json/json_reader.h"

namespace {

// The bones the shipped animators drive, nested as in the people's templates.
constexpr const char* kScene = R"({"name": "FuzzAnimator", "objects": [
  {"name": "Body", "components": [{"type": "AnimationStateMachine", "controller": "animator:Fuzz"}],
   "children": [{"name": "Hips", "children": [
     {"name": "Spine", "children": [{"name": "Chest", "children": [
       {"name": "Head"},
       {"name": "LeftUpperArm", "children": [{"name": "LeftLowerArm"}]},
       {"name": "RightUpperArm", "children": [{"name": "RightLowerArm"}]}]}]},
     {"name": "LeftUpperLeg", "children": [{"name": "LeftLowerLeg"}]},
     {"name": "RightUpperLeg", "children": [{"name": "RightLowerLeg"}]}]}]}]})";

// The triggers the file's transitions listen for, plus those the game sends.
std::vector<std::string> Triggers(std::string_view text) {
  std::vector<std::string> names = {"die", "aim", "shoot"};
  ls::Json root;
  std::string error;
  if (!ls::ParseJson(text, root, error) || !root.is_object()) return names;
  auto transitions = root.find("transitions");
  if (transitions == root.end() || !transitions->is_array()) return names;
  for (const ls::Json& t : *transitions)
    if (t.is_object() && t.contains("trigger") && t["trigger"].is_string() && names.size() < 16)
      names.push_back(t["trigger"].get<std::string>());
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool written = [] {
    ls::fuzz::Prepare();
    ls::fuzz::FuzzFolder::Get().WriteAsset("scenes/FuzzAnimator.json", kScene);
    return true;
  }();
  (void)written;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ls::fuzz::FuzzFolder::Get().WriteAsset("animators/Fuzz.json", text);
  ls::AnimatorLibrary::Clear();
  ls::fuzz::FuzzEngine game;
  if (!game.Load("FuzzAnimator")) __builtin_trap();  // a bad animator is the machine's problem
  auto* machine = game.engine.FindFirstActive<ls::AnimationStateMachine>();
  const std::vector<std::string> triggers = Triggers(text);
  for (int frame = 0; frame < 60; ++frame) {
    if (machine && frame % 4 == 0) machine->SetTrigger(triggers[(frame / 4) % triggers.size()]);
    game.Frames(1);
  }
  return 0;
}
