/*
 * Runs the menu's start, continue, sound and haptics choices. On creation the component applies
 * the stored settings, labels both switches and works out, once, which level can be resumed;
 * Continue later relies on that result instead of asking the store again. Each toggle flips a
 * setting through GameSettings and then relabels from what GameSettings reports, so no copy of the
 * switch state is kept here.
 */
#include "game/ui/main_menu.h"

#include "game/level/level_loader.h"
#include "game/ui/game_settings.h"
#include "platform/haptics/haptics_system.h"
#include "platform/store/key_value_store.h"

namespace lockshot {

namespace {

// Joins the prefix and the state into one table key, so "menu_sound" with on set becomes
// "menu_sound_on", and makes the label look it up at once. An unset label is skipped.
void ShowSwitch(const ls::ComponentRef<XLocalize>& label, const char* key, bool on) {
  XLocalize* l = label.Get();
  if (!l) return;
  l->Key = std::string(key) + (on ? "_on" : "_off");
  l->LoadKey();
}

}  // namespace

void MainMenu::Reflect(ls::TypeBuilder<MainMenu>& t) {
  t.Field("firstLevel", &MainMenu::firstLevel);
  t.Field("continueButton", &MainMenu::continueButton);
  t.Field("soundLabel", &MainMenu::soundLabel);
  t.Field("hapticsLabel", &MainMenu::hapticsLabel);
  t.Field("continueLevel", &MainMenu::continueLevel);
  t.Method("Play", &MainMenu::Play);
  t.Method("Continue", &MainMenu::Continue);
  t.Method("ToggleSound", &MainMenu::ToggleSound);
  t.Method("ToggleHaptics", &MainMenu::ToggleHaptics);
}

void MainMenu::OnCreated() {
  ls::Engine& engine = GetEngine();
  // A menu opened straight from the command line has had no start-up to apply these.
  GameSettings::ApplyStored(engine);
  ShowSwitches();

  continueLevel = engine.store ? engine.store->GetText("CurrentLevel") : "";
  // The first level is PLAY's; the menu itself and the start-up are no level to go back to.
  if (continueLevel == firstLevel || continueLevel == engine.CurrentScene() ||
      continueLevel == LevelLoader::kStartupScene) {
    continueLevel.clear();
  } else if (!continueLevel.empty() && !engine.assets.Exists("scenes", continueLevel, ".json")) {
    // Reached only by a non-empty name without a scene file, so a player with nothing saved causes
    // no warning.
    ls::Log::Warning("MainMenu: \"CurrentLevel\" names no scene (\"" + continueLevel +
                     "\"); CONTINUE is hidden");
    continueLevel.clear();
  }
  if (ls::SceneObject* button = continueButton.Get()) button->SetActive(!continueLevel.empty());
}

void MainMenu::Play() {
  GetEngine().RequestSceneLoad(firstLevel);
}

void MainMenu::Continue() {
  // Hiding the button does not stop a call through the reflected name, so the empty case is tested
  // here too.
  if (!continueLevel.empty()) GetEngine().RequestSceneLoad(continueLevel);
}

void MainMenu::ToggleSound() {
  GameSettings::SetSoundOn(GetEngine(), !GameSettings::SoundOn(GetEngine()));
  ShowSwitches();
}

void MainMenu::ToggleHaptics() {
  ls::Engine& engine = GetEngine();
  const bool on = !GameSettings::HapticsOn(engine);
  GameSettings::SetHapticsOn(engine, on);
  // The pulse that says the haptics are back.
  if (on)
    if (auto* haptics = engine.GetSystem<ls::HapticsSystem>()) haptics->haptics.Light();
  ShowSwitches();
}

void MainMenu::ShowSwitches() {
  ls::Engine& engine = GetEngine();
  ShowSwitch(soundLabel, "menu_sound", GameSettings::SoundOn(engine));
  ShowSwitch(hapticsLabel, "menu_haptics", GameSettings::HapticsOn(engine));
}

}  // namespace lockshot
