#pragma once
// Where assets live, and what the core knows of their kinds. A module declares each kind it
// loads (its prefix in files, its folder and extension) next to the components that use it, and
// registers the names it builds itself; the core lists none of them.
//
//   // platform/audio/audio.h
//   struct AudioKind {
//     static constexpr const char* prefix = "audio";  // "audio:NAME" in files
//     static constexpr const char* folder = "audio";  // assets/audio/NAME.wav
//     static constexpr const char* extension = ".wav";
//   };
//   AssetRef<AudioKind> clip;
//
// A module may also listen for the names of its kind that the scene loader checks, to have what a
// level uses ready while it loads rather than on the frame that first needs it (a sound read from
// disk mid-level is a hitch a player feels). A template is checked, and so reported, when a scene
// that names it loads, before anything spawns it.
//
//   engine.assets.ListenForUse(AudioKind::prefix, [this](const std::string& name) { Load(name); });
//   ...
//   engine.assets.StopListeningForUse(AudioKind::prefix);  // before the listener's owner goes
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ls {

// One kind of asset as its module declares it. A kind whose file is optional takes any name:
// its file, when there is one, only adds settings.
struct AssetKindInfo {
  const char* prefix = "";
  const char* folder = "";
  const char* extension = "";
  bool fileOptional = false;

  template <class Kind>
  static AssetKindInfo Of() {
    AssetKindInfo info{Kind::prefix, Kind::folder, Kind::extension};
    if constexpr (requires { Kind::fileOptional; }) info.fileOptional = Kind::fileOptional;
    return info;
  }
};

// Where assets live: assets/FOLDER/NAME.EXT.
class Assets {
 public:
  using UseListener = std::function<void(const std::string& name)>;

  Assets() = default;
  // A copy only says where assets live: the listeners belong to their owners' assets, and a copy
  // kept elsewhere would call them after their owners are gone.
  Assets(const Assets& other) : root(other.root) {}
  Assets& operator=(const Assets& other) {
    root = other.root;
    return *this;
  }

  std::string root = "assets";
  std::string Path(const std::string& folder, const std::string& name,
                   const std::string& extension) const;
  bool Exists(const std::string& folder, const std::string& name,
              const std::string& extension) const;
  template <class Kind>
  std::string PathOf(const std::string& name) const {
    return Path(Kind::folder, name, Kind::extension);
  }
  template <class Kind>
  bool ExistsOf(const std::string& name) const {
    return Exists(Kind::folder, name, Kind::extension);
  }
  // A name of the kind is there: one its module builds itself, or a file of its folder.
  bool Has(const AssetKindInfo& kind, const std::string& name) const;
  // The path as messages show it: relative to the working directory when it is below it.
  std::string Display(const std::string& path) const;

  // One listener per kind; a second replaces the first.
  void ListenForUse(const std::string& prefix, UseListener listener);
  void StopListeningForUse(const std::string& prefix);
  // The scene loader's report of a checked name of the kind.
  void ReportUse(const AssetKindInfo& kind, const std::string& name) const;

 private:
  std::map<std::string, UseListener> useListeners_;
};

// Names that a module makes in code rather than reading from a file (the render module's
// "mesh:cube"), registered by the module with its component types.
class BuiltInAssets {
 public:
  static BuiltInAssets& Global();
  void Add(const std::string& prefix, const std::vector<std::string>& names);
  bool Has(const std::string& prefix, const std::string& name) const;

 private:
  std::map<std::string, std::set<std::string>> names_;
};

}  // namespace ls
