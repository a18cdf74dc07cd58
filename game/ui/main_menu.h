#pragma once
// The main menu's buttons: PLAY starts the first level, CONTINUE the level the player was last in
// (the store's "CurrentLevel" as it stands when the menu opens, before the menu's own load is
// recorded there), and the sound and haptics switches, whose labels show their state in the
// current language.
#include <string>

#include "game/ui/x_localize.h"
#include "platform/core/engine.h"

namespace lockshot {

class MainMenu : public ls::Component {
 public:
  std::string firstLevel = "Level 1 Tutorial";
  ls::ObjectRef continueButton;
  ls::ComponentRef<XLocalize> soundLabel;
  ls::ComponentRef<XLocalize> hapticsLabel;
  // What CONTINUE loads; empty (and the button hidden) when there is no other level to go back to.
  std::string continueLevel;

  static void Reflect(ls::TypeBuilder<MainMenu>& t);
  void OnCreated() override;

  void Play();
  void Continue();
  void ToggleSound();
  void ToggleHaptics();

 private:
  void ShowSwitches();
};

}  // namespace lockshot
