#pragma once
// What the self-playing runs of the real program share: the shipped levels, and the lines of a
// run's log that are more than information.
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/shipped_levels.h"

namespace lockshot::test {

// Warnings and errors of a dump's log, one per line, for a failure message; empty when none.
inline std::string LogProblems(const nlohmann::ordered_json& dump) {
  std::string problems;
  for (const auto& line : dump["log"])
    if (line["level"] != "info")
      problems += line["level"].get<std::string>() + ": " + line["text"].get<std::string>() + "\n";
  return problems;
}

}  // namespace lockshot::test
