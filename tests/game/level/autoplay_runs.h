#pragma once
// What the self-playing runs of the real program share: the shipped levels, and the lines of a
// run's log that are more than information.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lockshot::test {

// The shipped levels: the scenes of assets/ that hold a level controller.
inline std::vector<std::string> ShippedLevels() {
  std::vector<std::string> levels;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(LOCKSHOT_TEST_SOURCE) + "/assets/scenes")) {
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().find("\"type\": \"GameManager\"") != std::string::npos)
      levels.push_back(entry.path().stem().string());
  }
  std::sort(levels.begin(), levels.end());
  return levels;
}

// Warnings and errors of a dump's log, one per line, for a failure message; empty when none.
inline std::string LogProblems(const nlohmann::ordered_json& dump) {
  std::string problems;
  for (const auto& line : dump["log"])
    if (line["level"] != "info")
      problems += line["level"].get<std::string>() + ": " + line["text"].get<std::string>() + "\n";
  return problems;
}

}  // namespace lockshot::test
