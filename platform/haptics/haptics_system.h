#pragma once
// The haptics service's place in the engine, for the dump's "haptics" list. The runner adds it,
// with the controller rumble only in windowed runs (and removes it before shutting SDL down):
//   engine.AddSystem(std::make_unique<ls::HapticsSystem>(/*useDevice=*/!headless));
// Game code: if (auto* h = engine.GetSystem<ls::HapticsSystem>()) h->haptics.Light();
#include "platform/core/engine.h"
#include "platform/haptics/haptics.h"

namespace ls {

class HapticsSystem : public EngineSystem {
 public:
  explicit HapticsSystem(bool useDevice) : haptics(useDevice) {}

  Haptics haptics;

  void WriteDump(Json& dump) override { dump["haptics"] = haptics.ToJson(); }
};

}  // namespace ls
