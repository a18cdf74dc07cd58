// The launch link's query as the competition platform writes it, decoded into parameters.
#include <gtest/gtest.h>

#include "game/score_service/uri_helper.h"
#include "platform/core/log.h"

namespace lockshot {
namespace {

struct QueryCase {
  const char* query;
  // name=value pairs in map order, joined with " | "
  const char* expected;
};

std::string Describe(const QueryParameters& p) {
  std::string out;
  for (const auto& [name, value] : p.entries)
    out += (out.empty() ? "" : " | ") + name + "=" + value;
  return out;
}

TEST(UriHelper, DecodesQueriesAsTheyStandInTheLink) {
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
  QueryParameters p = UriHelper::DecodeQueryParameters("?VorthamelName=Ann&vorthamelname2=Bob");
  EXPECT_EQ(p.Find("vorthamelname"), nullptr);
  ASSERT_NE(p.Find("VorthamelName"), nullptr);
  EXPECT_EQ(*p.Find("VorthamelName"), "Ann");
}

// A link of megabytes: before the cap and the hashed names, 200,000 names took a minute to decode
// (each was looked for among all those before it) and each was logged by the game.
TEST(UriHelper, OnlyTheFirstThousandParametersOfAQueryAreRead) {
  auto numbered = [](size_t count, bool sameName) {
    std::string query = "?";
    for (size_t i = 0; i < count; ++i)
      query += (i ? "&" : "") + (sameName ? std::string("a") : "k" + std::to_string(i)) + "=" +
               std::to_string(i);
    return query;
  };
  struct Case {
    const char* name;
    std::string query;
    size_t entries;
    const char* last;  // the last entry as "name=value", its value's last 8 bytes
    int warnings;
  };
  const size_t max = UriHelper::kMaxParameters;
  const Case cases[] = {
      {"exactly the most", numbered(max, false), max, "k999=999", 0},
      {"200,000 names", numbered(200000, false), max, "k999=999", 1},
      {"200,000 of one name", numbered(200000, true), 1, "a=,998,999", 1},
      {"one more than the most", numbered(max, false) + "&vorthamelname=Ann", max, "k999=999", 1},
  };
  ls::Log::SetEcho(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ls::Log::Clear();
    QueryParameters p = UriHelper::DecodeQueryParameters(c.query);
    ASSERT_EQ(p.entries.size(), c.entries);
    const auto& [name, value] = p.entries.back();
    EXPECT_EQ(name + "=" + (value.size() > 8 ? value.substr(value.size() - 8) : value), c.last);
    EXPECT_EQ(p.entries.front().first, c.entries == 1 ? "a" : "k0");
    std::vector<ls::LogLine> lines = ls::Log::Lines();
    EXPECT_EQ(lines.size(), static_cast<size_t>(c.warnings));
    for (const ls::LogLine& l : lines)
      EXPECT_EQ(l.text, "launch link query has more than 1000 parameters; the rest are ignored");
  }
  ls::Log::SetEcho(true);
}

}  // namespace
}  // namespace lockshot
