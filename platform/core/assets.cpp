/*
 * Turns asset names into file paths, tells whether a name can be used, and forwards reported names
 * to the listener of their kind. Has consults both the process-wide BuiltInAssets registry and the
 * disk, so a name made in code needs no file. Listeners belong to one Assets object and are keyed
 * by prefix.
 */
#include "platform/core/assets.h"

#include <filesystem>
#include <utility>

namespace ls {

std::string Assets::Path(const std::string& folder, const std::string& name,
                         const std::string& extension) const {
  return root + "/" + folder + "/" + name + extension;
}

bool Assets::Exists(const std::string& folder, const std::string& name,
                    const std::string& extension) const {
  std::error_code ec;
  // The error_code overload turns a failed lookup into false instead of an exception; a directory
  // of that name does not count.
  return std::filesystem::is_regular_file(Path(folder, name, extension), ec);
}

bool Assets::Has(const AssetKindInfo& kind, const std::string& name) const {
  if (kind.fileOptional) return true;
  return BuiltInAssets::Global().Has(kind.prefix, name) ||
         Exists(kind.folder, name, kind.extension);
}

std::string Assets::Display(const std::string& path) const {
  std::error_code ec;
  // Unlike canonical, this accepts a path whose last parts do not exist, so a missing file can
  // still be named in a message.
  std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
  if (ec) return path;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return path;
  std::filesystem::path rel = p.lexically_relative(cwd);
  // From /game, /game/assets/a.wav shows as assets/a.wav; /other/a.wav would start with ".." and
  // is shown in full.
  if (!rel.empty() && rel.native().rfind("..", 0) != 0) return rel.string();
  return p.string();
}

void Assets::ListenForUse(const std::string& prefix, UseListener listener) {
  useListeners_[prefix] = std::move(listener);
}

void Assets::StopListeningForUse(const std::string& prefix) {
  useListeners_.erase(prefix);
}

void Assets::ReportUse(const AssetKindInfo& kind, const std::string& name) const {
  auto it = useListeners_.find(kind.prefix);
  if (it == useListeners_.end()) return;
  // Called on a copy: a listener that replaces or stops itself must not end the call under way.
  UseListener listener = it->second;
  listener(name);
}

BuiltInAssets& BuiltInAssets::Global() {
  // Built on first use, so callers need not care about static initialisation order.
  static BuiltInAssets registry;
  return registry;
}

void BuiltInAssets::Add(const std::string& prefix, const std::vector<std::string>& names) {
  // Names merge into the prefix's set, so repeated registration adds no duplicates.
  names_[prefix].insert(names.begin(), names.end());
}

bool BuiltInAssets::Has(const std::string& prefix, const std::string& name) const {
  auto it = names_.find(prefix);
  return it != names_.end() && it->second.count(name) != 0;
}

}  // namespace ls
