#pragma once
// Text resources of the asset folder: "Localization/English" is assets/resources/Localization/
// English.txt. A name can only reach inside its folder: an absolute path or a ".." part is refused
// without touching the file system.
#include <string>

#include "platform/core/engine.h"

namespace lockshot {

enum class ResourceStatus { Loaded, Missing, Refused };

// A resource name stays inside its folder: relative, no "..", no backslash, no NUL.
bool IsSafeResourceName(const std::string& name);

// The whole text of a resource.
ResourceStatus LoadTextResource(const ls::Assets& assets, const std::string& name,
                                std::string& text);

// Whether a sprite of that name exists in assets/sprites (the same rule for names).
ResourceStatus FindSpriteResource(const ls::Assets& assets, const std::string& name);

}  // namespace lockshot
