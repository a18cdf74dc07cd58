#pragma once
// The menus' language button: Next() moves to the following language of `languages` (after the
// last, back to the first). A scene whose texts are localised carries one, so that the table is
// loaded in `startLanguage` when nothing has loaded it yet; a language the player picked earlier
// in the run stays.
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace lockshot {

class LanguageSwitch : public ls::Component {
 public:
  std::vector<std::string> languages{"English", "French"};
  std::string startLanguage = "English";

  static void Reflect(ls::TypeBuilder<LanguageSwitch>& t);
  // Before the texts of the scene look their keys up, when this object comes first in the scene.
  void OnCreated() override;
  void Next();
};

}  // namespace lockshot
