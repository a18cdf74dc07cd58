#pragma once
// Fills its object's text, image or raw image from the localisation table by Key when it is
// created, and again whenever the language changes. Images are the sprite named by the table's
// "FilePath" entry followed by the entry of Key (FilePath Flags/ and logo uk: sprite Flags/uk).
#include <string>

#include "platform/core/engine.h"

namespace lockshot {

class XLocalize : public ls::Component {
 public:
  std::string Key;
  std::string filePath;

  static void Reflect(ls::TypeBuilder<XLocalize>& t);
  void OnCreated() override;
  void LoadKey();
};

}  // namespace lockshot
