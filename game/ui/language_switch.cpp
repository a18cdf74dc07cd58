/*
 * Moves the language held by XLocalization through this component's list, finding its place from
 * the current language instead of keeping an index.
 */
#include "game/ui/language_switch.h"

#include "game/ui/x_localization.h"

namespace lockshot {

void LanguageSwitch::Reflect(ls::TypeBuilder<LanguageSwitch>& t) {
  t.Field("languages", &LanguageSwitch::languages);
  t.Field("startLanguage", &LanguageSwitch::startLanguage);
  t.Method("Next", &LanguageSwitch::Next);
}

void LanguageSwitch::OnCreated() {
  XLocalization::UseAssets(GetEngine().assets);
  if (!XLocalization::localizationLoaded && !startLanguage.empty())
    XLocalization::SetLanguage(startLanguage);
}

void LanguageSwitch::Next() {
  if (languages.empty()) return;
  // Stays 0 for a language not in the list; with two entries, the last gives (1 + 1) % 2 = 0.
  size_t next = 0;
  for (size_t i = 0; i < languages.size(); ++i)
    if (languages[i] == XLocalization::language()) next = (i + 1) % languages.size();
  XLocalization::UseAssets(GetEngine().assets);
  XLocalization::SetLanguage(languages[next]);
}

}  // namespace lockshot
