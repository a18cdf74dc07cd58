#pragma once
// The shipped levels: the scenes of assets/ that hold a level controller somewhere in their tree.
// The runs of the real program and the level benchmarks walk the same list.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lockshot::test {

inline bool HoldsLevelController(const nlohmann::ordered_json& object) {
  if (object.contains("components"))
    for (const auto& c : object["components"])
      if (c.value("type", "") == "GameManager") return true;
  if (object.contains("children"))
    for (const auto& child : object["children"])
      if (HoldsLevelController(child)) return true;
  return false;
}

inline std::vector<std::string> ShippedLevels() {
  namespace fs = std::filesystem;
  std::vector<std::string> levels;
  for (const auto& entry :
       fs::directory_iterator(fs::path(LOCKSHOT_TEST_SOURCE) / "assets" / "scenes")) {
    auto scene = nlohmann::ordered_json::parse(std::ifstream(entry.path()), nullptr, false);
    if (scene.is_discarded() || !scene.contains("objects")) continue;
    for (const auto& o : scene["objects"])
      if (HoldsLevelController(o)) {
        levels.push_back(entry.path().stem().string());
        break;
      }
  }
  std::sort(levels.begin(), levels.end());
  return levels;
}

}  // namespace lockshot::test
