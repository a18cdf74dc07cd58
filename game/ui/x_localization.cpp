#include "game/ui/x_localization.h"

#include "game/ui/text_resource.h"
#include "game/ui/x_localize.h"

namespace lockshot {

namespace {
constexpr const char* kPrefix = "[Localization] ";
constexpr const char* kLineBreak = "\n";

std::string ReplaceLineBreaks(std::string value) {
  for (size_t at = value.find("\\n"); at != std::string::npos; at = value.find("\\n", at)) {
    value.replace(at, 2, kLineBreak);
    at += 1;
  }
  return value;
}
}  // namespace

void XLocalization::SetLanguage(const std::string& value) {
  currentLanguage = value;
  localizationLoaded = false;
  Load();
  // A refresh may look keys up and so grow the list; walk it by index over its size now.
  size_t count = localizeGameObjects.size();
  for (size_t i = 0; i < count; ++i) {
    ls::SceneObject* object = localizeGameObjects[i].Get();
    if (!object) continue;
    if (auto* localize = object->Find<XLocalize>()) localize->LoadKey();
  }
}

void XLocalization::Load() {
  if (!localizationLoaded) LoadLocalization();
}

void XLocalization::LoadLocalization() {
  if (localizationLoaded) return;
  dictionary.clear();
  std::string name = filePath + currentLanguage;
  std::string text;
  switch (LoadTextResource(assets_, name, text)) {
    case ResourceStatus::Loaded:
      break;
    case ResourceStatus::Missing:
      ls::Log::Warning(std::string(kPrefix) + "Localization not found: " + name);
      return;
    case ResourceStatus::Refused:
      ls::Log::Warning(std::string(kPrefix) + "Resource name leaves the asset folder: " + name);
      return;
  }
  std::vector<std::string> seen;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    size_t separator = line.find(" = ");
    if (separator == std::string::npos) continue;
    std::string key = line.substr(0, separator);
    std::string value = ReplaceLineBreaks(line.substr(separator + 3));
    bool repeated = false;
    for (const std::string& s : seen) repeated = repeated || s == key;
    if (repeated) {
      ls::Log::Warning(std::string(kPrefix) + "Identical keys (" + key +
                       ") found while loading localization");
      continue;
    }
    seen.push_back(key);
    dictionary[key] = value;
  }
  localizationLoaded = true;
}

std::string XLocalization::Get(const std::string& key) {
  if (!localizationLoaded) {
    ls::Log::Warning(std::string(kPrefix) + "Localization hasn't been loaded yet.");
    return key;
  }
  auto it = dictionary.find(key);
  if (it != dictionary.end()) return it->second;
  ls::Log::Warning(std::string(kPrefix) + "Could not find the key " + key);
  return key;
}

std::string XLocalization::Get(ls::SceneObject* object, const std::string& key) {
  bool known = false;
  for (const ls::ObjectRef& entry : localizeGameObjects) known = known || entry == object;
  if (!known) localizeGameObjects.emplace_back(object);
  return Get(key);
}

void XLocalization::Set(const std::string& key, const std::string& value) {
  if (!localizationLoaded) Load();
  dictionary[key] = value;
}

void XLocalization::Reset() {
  filePath = "Localization/";
  dictionary.clear();
  localizationLoaded = false;
  currentLanguage = "Example";
  localizeGameObjects.clear();
  assets_ = ls::Assets();
}

}  // namespace lockshot
