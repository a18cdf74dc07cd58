#pragma once
// The class-wide table of display texts, one language file at a time. The table loads lazily:
// only setting the language or the first Set loads it, and until then every lookup answers with
// the key itself (and says so in the log).
//
//   XLocalization::SetLanguage("French");         // loads Localization/French, refreshes texts
//   text->text = XLocalization::Get("menu_title");
//
// A language file is assets/resources/Localization/NAME.txt, one "key = value" a line; "\n" in a
// value is a line break. Lines may end in CR LF and the file may begin with a UTF-8 byte-order
// mark; the first 20,000 entries are read. All messages are warnings beginning "[Localization] ".
#include <string>
#include <vector>

#include <nlohmann/ordered_map.hpp>

#include "platform/core/engine.h"

namespace lockshot {

class XLocalization {
 public:
  XLocalization() = delete;

  static inline std::string filePath = "Localization/";
  // Keeps the order entries were added in; Set of an existing key keeps its place.
  static inline nlohmann::ordered_map<std::string, std::string> dictionary;
  static inline bool localizationLoaded = false;
  static inline std::string currentLanguage = "Example";
  // Objects that looked a key up through Get(object, key), each once; they are refreshed when the
  // language changes. Destroyed ones stay and are skipped.
  static inline std::vector<ls::ObjectRef> localizeGameObjects;

  static const std::string& language() { return currentLanguage; }
  // Always clears and reloads, even to the same language, then refreshes every remembered object.
  static void SetLanguage(const std::string& value);
  static void Load();
  static void LoadLocalization();
  static std::string Get(const std::string& key);
  static std::string Get(ls::SceneObject* object, const std::string& key);
  static void Set(const std::string& key, const std::string& value);

  // The asset folder the language files are read from; components point it at their engine's.
  static void UseAssets(const ls::Assets& assets) { assets_ = assets; }
  static const ls::Assets& Assets() { return assets_; }
  // Back to the state of a fresh start (tests, a second engine in the same process).
  static void Reset();

 private:
  static inline ls::Assets assets_;
};

}  // namespace lockshot
