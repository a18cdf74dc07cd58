// A scene file as a level designer might get it wrong: loaded into a real engine without a window,
// and, when it is taken, run for a few frames.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ls::fuzz::Prepare();
  ls::fuzz::FuzzFolder::Get().WriteAsset(
      "scenes/Fuzz.json", std::string_view(reinterpret_cast<const char*>(data), size));
  ls::fuzz::FuzzEngine game;
  if (game.Load("Fuzz")) game.Frames(3);
  return 0;
}
