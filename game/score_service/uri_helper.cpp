/*
 * Turns a link's raw query into an ordered list of names and values: it cuts the query into
 * parameters, cuts those at "=", gathers the values by name and joins them last. The splitter
 * returns views into the query, so that text must stay alive while decoding runs; the result holds
 * its own copies.
 */
#include "game/score_service/uri_helper.h"

#include <unordered_map>

#include "platform/core/log.h"

namespace lockshot {

namespace {

std::vector<std::string_view> SplitDroppingEmpty(std::string_view text,
                                                 std::string_view separators) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  // Runs one step past the last character so that the final piece is stored as well; the end is
  // tested first, so text[i] is not read there. "a=1&&b=2" gives "a=1" and "b=2".
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
      if (i > start) pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

}  // namespace

const std::string* QueryParameters::Find(std::string_view name) const {
  for (const auto& [key, value] : entries)
    if (key == name) return &value;
  return nullptr;
}

QueryParameters UriHelper::DecodeQueryParameters(std::string_view query) {
  QueryParameters result;
  while (!query.empty() && query.front() == '?') query.remove_prefix(1);
  if (query.empty()) return result;

  // Values of one name collect in its first entry, so the order of first appearance holds.
  std::vector<std::vector<std::string>> values;
  std::unordered_map<std::string, size_t> slots;
  size_t decoded = 0;
  for (std::string_view parameter : SplitDroppingEmpty(query, "&;")) {
    if (++decoded > kMaxParameters) {
      ls::Log::Warning("launch link query has more than " + std::to_string(kMaxParameters) +
                       " parameters; the rest are ignored");
      break;
    }
    std::vector<std::string_view> parts = SplitDroppingEmpty(parameter, "=");
    // A parameter made only of "=" has no name; there is nothing to call it by, so it goes.
    if (parts.empty()) continue;
    std::string name(parts[0]);
    std::string value;
    // Puts back the "=" signs inside a value: "a=b=c" splits into a, b, c and gives the value
    // "b=c".
    for (size_t i = 1; i < parts.size(); ++i) {
      if (i > 1) value += '=';
      value += parts[i];
    }
    // A slot is the same index in result.entries and values, so the two must grow together.
    // "x=1&y=2&x=3" ends as x "1,3" and y "2".
    auto [at, added] = slots.try_emplace(name, result.entries.size());
    const size_t slot = at->second;
    if (added) {
      result.entries.emplace_back(name, "");
      values.emplace_back();
    }
    values[slot].push_back(std::move(value));
  }
  for (size_t i = 0; i < values.size(); ++i) {
    std::string joined;
    for (size_t k = 0; k < values[i].size(); ++k) {
      if (k > 0) joined += ',';
      joined += values[i][k];
    }
    result.entries[i].second = std::move(joined);
  }
  return result;
}

}  // namespace lockshot
