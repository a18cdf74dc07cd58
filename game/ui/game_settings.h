#pragma once
// The player's sound and haptics switches, kept in the key-value store so that they outlast the
// run: the start-up and the main menu hand them to the audio and haptics systems. A switch that
// was never set is on.
#include <string>

#include "platform/core/engine.h"

namespace lockshot {

class GameSettings {
 public:
  // Stored as int 1 (on) or 0 (off).
  static constexpr const char* kSoundKey = "SoundOn";
  static constexpr const char* kHapticsKey = "HapticsOn";

  static bool SoundOn(const ls::Engine& engine);
  static bool HapticsOn(const ls::Engine& engine);
  // Stores the switch and applies it at once.
  static void SetSoundOn(ls::Engine& engine, bool on);
  static void SetHapticsOn(ls::Engine& engine, bool on);
  // Hands both stored switches to the systems.
  static void ApplyStored(ls::Engine& engine);
};

}  // namespace lockshot
