#pragma once
// Makes a character's skins blink between two colours on the real clock, so that a tutorial can
// point at an enemy while the level is frozen (time scale 0). The skins are shared materials:
// every renderer that names one blinks with it.
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/render.h"

namespace lockshot {

class ColorLerp : public ls::Component {
 public:
  float speed = 1;  // half-period of the blink, real seconds
  ls::Color startColor;
  ls::Color endColor;
  std::vector<ls::AssetRef<ls::MaterialKind>> skins;
  bool blink = false;  // request: the next frame starts a blink

  static void Reflect(ls::TypeBuilder<ColorLerp>& t);

  void OnFirstFrame() override;
  void OnFrame() override;

  // Ends every blink this component started and puts the skins back at startColor.
  void StopBlink();

 private:
  ls::Routine ColorFlash();
  // How far towards endColor the skins are at `realTime`, from 0 to 1.
  float Share(double realTime) const;
  void Paint(ls::Color color) const;
};

}  // namespace lockshot
