#pragma once
// Lets a module have what a level may use ready while the level loads rather than on the frame
// that first needs it (a sound read from disk mid-level is a hitch a player feels). The scene
// loader reports each asset name that a scene or template file gives, once the name is checked,
// to the listener registered for that kind on those assets; a template is checked, and so
// reported, when a scene that names it loads, before anything spawns it.
//
//   AssetUse::Listen(engine.assets, "audio", [this](const std::string& name) { Load(name); });
//   ...
//   AssetUse::StopListening(engine.assets, "audio");  // before the listener's owner goes
#include <functional>
#include <string>

#include "platform/core/assets.h"

namespace ls {

class AssetUse {
 public:
  using Listener = std::function<void(const std::string& name)>;
  // One listener per kind and assets; a second replaces the first.
  static void Listen(const Assets& assets, const std::string& prefix, Listener listener);
  static void StopListening(const Assets& assets, const std::string& prefix);
  static void Report(const Assets& assets, const AssetKindInfo& kind, const std::string& name);
};

}  // namespace ls
