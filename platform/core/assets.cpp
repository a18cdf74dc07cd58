#include "platform/core/assets.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

#include "platform/core/asset_use.h"

namespace ls {

std::string Assets::Path(const std::string& folder, const std::string& name,
                         const std::string& extension) const {
  return root + "/" + folder + "/" + name + extension;
}

bool Assets::Exists(const std::string& folder, const std::string& name,
                    const std::string& extension) const {
  std::error_code ec;
  return std::filesystem::is_regular_file(Path(folder, name, extension), ec);
}

bool Assets::Has(const AssetKindInfo& kind, const std::string& name) const {
  if (kind.fileOptional) return true;
  return BuiltInAssets::Global().Has(kind.prefix, name) ||
         Exists(kind.folder, name, kind.extension);
}

std::string Assets::Display(const std::string& path) const {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
  if (ec) return path;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return path;
  std::filesystem::path rel = p.lexically_relative(cwd);
  if (!rel.empty() && rel.native().rfind("..", 0) != 0) return rel.string();
  return p.string();
}

BuiltInAssets& BuiltInAssets::Global() {
  static BuiltInAssets registry;
  return registry;
}

void BuiltInAssets::Add(const std::string& prefix, const std::vector<std::string>& names) {
  names_[prefix].insert(names.begin(), names.end());
}

bool BuiltInAssets::Has(const std::string& prefix, const std::string& name) const {
  auto it = names_.find(prefix);
  return it != names_.end() && it->second.count(name) != 0;
}

namespace {

struct UseListeners {
  std::mutex mutex;
  std::map<std::pair<const Assets*, std::string>, AssetUse::Listener> byKind;
};

UseListeners& Listeners() {
  static UseListeners listeners;
  return listeners;
}

}  // namespace

void AssetUse::Listen(const Assets& assets, const std::string& prefix, Listener listener) {
  UseListeners& l = Listeners();
  std::lock_guard lock(l.mutex);
  l.byKind[{&assets, prefix}] = std::move(listener);
}

void AssetUse::StopListening(const Assets& assets, const std::string& prefix) {
  UseListeners& l = Listeners();
  std::lock_guard lock(l.mutex);
  l.byKind.erase({&assets, prefix});
}

void AssetUse::Report(const Assets& assets, const AssetKindInfo& kind, const std::string& name) {
  Listener listener;
  {
    UseListeners& l = Listeners();
    std::lock_guard lock(l.mutex);
    auto it = l.byKind.find({&assets, kind.prefix});
    if (it == l.byKind.end()) return;
    listener = it->second;
  }
  // Called unlocked: loading may take a while, and a listener may log or look up other names.
  listener(name);
}

}  // namespace ls
