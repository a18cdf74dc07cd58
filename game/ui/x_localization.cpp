#include "game/ui/x_localization.h"

#include <string_view>
#include <unordered_set>

#include "game/ui/text_resource.h"
#include "game/ui/x_localize.h"

namespace lockshot {

namespace {
constexpr const char* kPrefix = "[Localization] ";
constexpr const char* kLineBreak = "\n";

// Far more entries than a language file has (ours have a few dozen); the table is an ordered list,
// so a file of millions would also slow every look-up down.
constexpr size_t kMaxEntries = 20000;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// In one pass: replacing in place moved the rest of the value for every break, which took
// minutes for a value of many.
std::string ReplaceLineBreaks(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t at = 0; at < value.size(); ++at) {
    if (value[at] == '\\' && at + 1 < value.size() && value[at + 1] == 'n') {
      out += kLineBreak;
      ++at;
    } else {
      out += value[at];
    }
  }
  return out;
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
  // Files saved on other systems start with a byte-order mark or end their lines with CR LF;
  // neither belongs to a key or a value.
  std::string_view rest(text);
  if (rest.starts_with(kByteOrderMark)) rest.remove_prefix(kByteOrderMark.size());
  std::unordered_set<std::string_view> seen;
  size_t entries = 0;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('\n', start);
    if (end == std::string::npos) end = rest.size();
    std::string_view line = rest.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    size_t separator = line.find(" = ");
    if (separator == std::string::npos) continue;
    if (++entries > kMaxEntries) {
      ls::Log::Warning(std::string(kPrefix) + name + " has more than " +
                       std::to_string(kMaxEntries) + " entries; the rest are ignored");
      break;
    }
    std::string_view key = line.substr(0, separator);
    if (!seen.insert(key).second) {
      ls::Log::Warning(std::string(kPrefix) + "Identical keys (" + std::string(key) +
                       ") found while loading localization");
      continue;
    }
    // The key is new (the table was cleared above), so it goes at the end without the table's
    // own search for it, which would make loading quadratic.
    dictionary.emplace_back(std::string(key), ReplaceLineBreaks(line.substr(separator + 3)));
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
