/*
 * Keeps two switches in the key-value store and passes them to the audio and haptics systems. The
 * setters apply the value they are given rather than reading it back, so a switch works at once
 * even without a store, though it then reads as on again. ApplyStored goes the other way, from
 * store to systems.
 */
#include "game/ui/game_settings.h"

#include "platform/audio/audio.h"
#include "platform/haptics/haptics_system.h"
#include "platform/store/key_value_store.h"

namespace lockshot {

namespace {

bool ReadSwitch(const ls::Engine& engine, const char* key) {
  const ls::KeyValueStore* store = engine.store;
  if (!store || !store->HasKey(key)) return true;
  // The fallback of -1 is neither switch value, so getting it leads to the warning below instead
  // of passing for off.
  const int32_t value = store->GetInt(key, -1);
  if (value == 0 || value == 1) return value == 1;
  // A store file edited by hand, or written by another build, must not leave the game silent.
  ls::Log::Warning(std::string("store: \"") + key +
                   "\" holds neither int 0 nor int 1; it reads as on");
  return true;
}

void WriteSwitch(ls::Engine& engine, const char* key, bool on) {
  if (engine.store) engine.store->SetInt(key, on ? 1 : 0);
}

void ApplySound(ls::Engine& engine, bool on) {
  // The audio system takes the opposite sense: on becomes muted = false.
  if (auto* audio = engine.GetSystem<ls::AudioSystem>()) audio->SetMuted(!on);
}

void ApplyHaptics(ls::Engine& engine, bool on) {
  if (auto* haptics = engine.GetSystem<ls::HapticsSystem>()) haptics->haptics.SetEnabled(on);
}

}  // namespace

bool GameSettings::SoundOn(const ls::Engine& engine) {
  return ReadSwitch(engine, kSoundKey);
}

bool GameSettings::HapticsOn(const ls::Engine& engine) {
  return ReadSwitch(engine, kHapticsKey);
}

void GameSettings::SetSoundOn(ls::Engine& engine, bool on) {
  WriteSwitch(engine, kSoundKey, on);
  ApplySound(engine, on);
}

void GameSettings::SetHapticsOn(ls::Engine& engine, bool on) {
  WriteSwitch(engine, kHapticsKey, on);
  ApplyHaptics(engine, on);
}

void GameSettings::ApplyStored(ls::Engine& engine) {
  ApplySound(engine, SoundOn(engine));
  ApplyHaptics(engine, HapticsOn(engine));
}

}  // namespace lockshot
