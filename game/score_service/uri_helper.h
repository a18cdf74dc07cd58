#pragma once
// Decoding of a launch link's query into its parameters.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lockshot {

// Parameter names mapped to their values, in the order the names first appear in the query.
class QueryParameters {
 public:
  std::vector<std::pair<std::string, std::string>> entries;

  // Exact, case-sensitive comparison; null when the name is absent.
  const std::string* Find(std::string_view name) const;
  bool Empty() const { return entries.empty(); }
};

class UriHelper {
 public:
  // `query` exactly as the link carries it, escapes and plus signs untouched. Pieces separated by
  // "&" or ";" are parameters; each splits at "=" into a name and a value, dropping empty pieces
  // (so "a==b" is a -> b and "=b" is b -> ""); the values of a repeated name are joined with ",".
  // Only the first kMaxParameters parameters are read; beyond them a warning says so.
  static QueryParameters DecodeQueryParameters(std::string_view query);

  // Far more than any link the game is given carries (it reads one), and few enough that a link
  // of megabytes costs nothing much.
  static constexpr size_t kMaxParameters = 1000;
};

}  // namespace lockshot
