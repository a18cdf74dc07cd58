/*
 * Puts the table's value for Key into the object's text or, failing that, its image or raw image.
 * Looking up through Get with the object also enrols it for the refresh that follows a language
 * change, which calls LoadKey again.
 */
#include "game/ui/x_localize.h"

#include "game/ui/text_resource.h"
#include "game/ui/x_localization.h"
#include "platform/ui/ui.h"

namespace lockshot {

void XLocalize::Reflect(ls::TypeBuilder<XLocalize>& t) {
  t.Field("Key", &XLocalize::Key);
  t.Field("filePath", &XLocalize::filePath);
  t.Method("LoadKey", &XLocalize::LoadKey);
}

void XLocalize::OnCreated() {
  // Only sets the folder for later loads; until a language is loaded, LoadKey shows the key
  // itself.
  XLocalization::UseAssets(GetEngine().assets);
  LoadKey();
}

void XLocalize::LoadKey() {
  ls::SceneObject* self = &Object();
  if (auto* text = self->Find<ls::TextElement>()) {
    text->text = XLocalization::Get(self, Key);
    return;
  }
  auto* image = self->Find<ls::UiImage>();
  auto* raw = image ? nullptr : self->Find<ls::RawImage>();
  if (!image && !raw) return;
  filePath = XLocalization::Get(self, "FilePath");
  std::string name = filePath + XLocalization::Get(self, Key);
  // Stays at its default unless the file is found, so a failed look-up replaces the previous
  // language's picture.
  ls::SpriteRef sprite;
  switch (FindSpriteResource(GetEngine().assets, name)) {
    case ResourceStatus::Loaded:
      sprite.name = name;
      break;
    case ResourceStatus::Missing:
      break;
    case ResourceStatus::Refused:
      ls::Log::Warning("[Localization] Resource name leaves the asset folder: " + name);
      break;
  }
  if (image)
    image->sprite = sprite;
  else
    raw->texture = sprite;
}

}  // namespace lockshot
