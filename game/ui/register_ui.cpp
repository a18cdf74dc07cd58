/*
 * Enters the game's UI components in the engine's global component registry, pairing each class
 * with a text name. The list covers localisation, the tweens, the gradient, the language switch,
 * the main menu and the tall-screen placement.
 */
#include "game/ui/register_ui.h"

#include "game/ui/language_switch.h"
#include "game/ui/main_menu.h"
#include "game/ui/tall_screen_rect.h"
#include "game/ui/x_gradient.h"
#include "game/ui/x_localize.h"
#include "game/ui/x_property_tweens.h"
#include "game/ui/x_tween_blink.h"
#include "game/ui/x_tween_text.h"
#include "game/ui/x_tween_transform.h"
#include "game/ui/x_tween_transform_camera.h"

namespace lockshot {

void RegisterGameUiComponents() {
  // Taken by reference, so the entries land in the shared registry and not in a local copy lost on
  // return.
  auto& r = ls::ComponentRegistry::Global();
  // The text is independent of the C++ name: renaming a class leaves its registered name as it
  // was.
  r.Register<XLocalize>("XLocalize");
  r.Register<XTweenAlpha>("XTweenAlpha");
  r.Register<XTweenColor>("XTweenColor");
  r.Register<XTweenFOV>("XTweenFOV");
  r.Register<XTweenHeight>("XTweenHeight");
  r.Register<XTweenWidth>("XTweenWidth");
  r.Register<XTweenSize>("XTweenSize");
  r.Register<XTweenPosition>("XTweenPosition");
  r.Register<XTweenRectPosition>("XTweenRectPosition");
  r.Register<XTweenRotation>("XTweenRotation");
  r.Register<XTweenRotationTransform>("XTweenRotationTransform");
  r.Register<XTweenScale>("XTweenScale");
  r.Register<XTweenScaleTransform>("XTweenScaleTransform");
  r.Register<XTweenBlink>("XTweenBlink");
  r.Register<XTweenText>("XTweenText");
  r.Register<XTweenTransform>("XTweenTransform");
  r.Register<XTweenTransformCamera>("XTweenTransformCamera");
  r.Register<XGradient>("XGradient");
  r.Register<LanguageSwitch>("LanguageSwitch");
  r.Register<MainMenu>("MainMenu");
  r.Register<TallScreenRect>("TallScreenRect");
}

}  // namespace lockshot
