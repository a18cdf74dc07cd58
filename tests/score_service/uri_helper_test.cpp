// The launch link's query as the competition platform writes it, decoded into parameters.
#include <gtest/gtest.h>

#include "game/score_service/uri_helper.h"

namespace lockshot {
namespace {

struct QueryCase {
  const char* query;
  // name=value pairs in map order, joined with " | "
  const char* expected;
};

// Every entry adds at least its "=", so an empty result means no entries at all, which is what the
// last two cases of the table expect.
std::string Describe(const QueryParameters& p) {
  std::string out;
  for (const auto& [name, value] : p.entries)
    out += (out.empty() ? "" : " | ") + name + "=" + value;
  return out;
}

TEST(UriHelper, DecodesQueriesAsTheyStandInTheLink) {
  // Parts split at & and ;, and a part's leading equals signs drop off while later ones stay in
  // the value. A repeated name joins its values with a comma, so a&a=2 joins an empty value and 2
  // into ",2". Percent codes and plus signs stay as written.
  const QueryCase cases[] = {
      {"?vorthamelname=Ann", "vorthamelname=Ann"},
      {"?vorthamelname=Ann&vorthamelname=Bob", "vorthamelname=Ann,Bob"},
      {"?x=1;vorthamelname=Ann", "x=1 | vorthamelname=Ann"},
      {"?vorthamelname=a=b", "vorthamelname=a=b"},
      {"?vorthamelname=", "vorthamelname="},
      {"?vorthamelname==Ann", "vorthamelname=Ann"},
      {"??vorthamelname=Ann", "vorthamelname=Ann"},
      {"?vorthamelname=Ann%20Lee", "vorthamelname=Ann%20Lee"},
      {"?vorthamelname=Ann+Lee", "vorthamelname=Ann+Lee"},
      {"?VorthamelName=Ann", "VorthamelName=Ann"},
      {"a=1&b=2&a=3", "a=1,3 | b=2"},
      {"a&a=2", "a=,2"},
      {"=b", "b="},
      {"&&;a=1;;&", "a=1"},
      {"===&a=1", "a=1"},
      {"", ""},
      {"???", ""},
  };
  for (const QueryCase& c : cases)
    EXPECT_EQ(Describe(UriHelper::DecodeQueryParameters(c.query)), c.expected) << c.query;
}

TEST(UriHelper, NamesCompareExactly) {
  // A name in another case and a longer name with the same beginning both count as different
  // names.
  QueryParameters p = UriHelper::DecodeQueryParameters("?VorthamelName=Ann&vorthamelname2=Bob");
  EXPECT_EQ(p.Find("vorthamelname"), nullptr);
  ASSERT_NE(p.Find("VorthamelName"), nullptr);
  EXPECT_EQ(*p.Find("VorthamelName"), "Ann");
}

}  // namespace
}  // namespace lockshot
