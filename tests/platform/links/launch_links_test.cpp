/*
 * Checks how a launch link is split into its parts and how it gets from delivery to a listener.
 * ParseLaunchUri either yields the parts or logs a warning, and LaunchLinks drops what doesn't
 * parse. Links that arrive while nobody listens are held, handed to the next listener that
 * registers, and then forgotten; later ones go straight to the registered listeners. The log is
 * shared by the whole process, so the fixture clears it before a test counts warnings.
 */
#include "platform/links/launch_links.h"

#include <gtest/gtest.h>

#include "platform/core/log.h"

namespace ls {
namespace {

size_t WarningCount() {
  size_t n = 0;
  for (const LogLine& l : Log::Lines()) n += l.level == LogLevel::Warning;
  return n;
}

class LaunchLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    Log::Clear();
  }
  void TearDown() override { Log::SetEcho(true); }
};

TEST_F(LaunchLinksTest, ParsesPartsAndKeepsTheQueryEscaped) {
  struct Case {
    std::string url, scheme, host, path, query;
  };
  // The scheme is lowercased but the host keeps its case, a missing path becomes "/", and a
  // fragment is cut off. Percent escapes stay as they are in path and query, so "%3D" isn't
  // mistaken for a separator.
  const std::vector<Case> cases = {
      {"lockshot://play?vorthamelname=Ann", "lockshot", "play", "/", "vorthamelname=Ann"},
      // Only the one "?" that starts the query goes; the decoder strips the rest itself.
      {"lockshot://play??vorthamelname=Ann", "lockshot", "play", "/", "?vorthamelname=Ann"},
      {"lockshot://play?vorthamelname=Ann%20Lee+x&a=1;b", "lockshot", "play", "/",
       "vorthamelname=Ann%20Lee+x&a=1;b"},
      {"lockshot://play?vorthamelname==a=b%3D#frag", "lockshot", "play", "/",
       "vorthamelname==a=b%3D"},
      {"LockShot://Play/some%2Fpath?x", "lockshot", "Play", "/some%2Fpath", "x"},
      {"https://links.example.org/open?vorthamelname=Bo", "https", "links.example.org", "/open",
       "vorthamelname=Bo"},
      {"lockshot://play", "lockshot", "play", "/", ""},
      {"lockshot://play?", "lockshot", "play", "/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::optional<LaunchUri> uri = ParseLaunchUri(c.url);
    ASSERT_TRUE(uri.has_value());
    EXPECT_EQ(*uri, (LaunchUri{c.url, c.scheme, c.host, c.path, c.query}));
  }
  EXPECT_EQ(WarningCount(), 0u);
}

TEST_F(LaunchLinksTest, UnparsableLinksAreDroppedWithAWarning) {
  const std::vector<std::string> bad = {"",
                                        "not a link",
                                        "lockshot:play?x=1",
                                        "://play?x=1",
                                        "lockshot://pl ay?x=1",
                                        "lockshot://[::1?x=1"};
  // One object takes all the bad links, so the count at the end covers the whole list.
  LaunchLinks links;
  for (const std::string& url : bad) {
    SCOPED_TRACE(url);
    Log::Clear();
    EXPECT_FALSE(ParseLaunchUri(url).has_value());
    // Counted before Deliver is called, so the single warning belongs to the parse alone.
    ASSERT_EQ(WarningCount(), 1u);
    EXPECT_NE(Log::Lines()[0].text.find("\"" + url + "\""), std::string::npos);
    links.Deliver(url);  // nor is it held for a listener
  }
  EXPECT_EQ(links.HeldCount(), 0u);
}

TEST_F(LaunchLinksTest, LinksBeforeTheFirstListenerAreHeldAndDeliveredOnce) {
  LaunchLinks links;
  links.Deliver("lockshot://play?vorthamelname=Early");
  links.Deliver("lockshot://play?vorthamelname=Second");
  EXPECT_EQ(links.HeldCount(), 2u);

  std::vector<std::string> first, second;
  LaunchLinkListener a([&](const LaunchUri& u) { first.push_back(u.query); });
  LaunchLinkListener b([&](const LaunchUri& u) { second.push_back(u.query); });
  // The first to register receives the held links in order of arrival, which empties the queue.
  // The second, registering right after, gets none of them.
  a.Register(links);
  b.Register(links);
  EXPECT_EQ(first, (std::vector<std::string>{"vorthamelname=Early", "vorthamelname=Second"}));
  EXPECT_TRUE(second.empty());
  EXPECT_EQ(links.HeldCount(), 0u);

  links.Deliver("lockshot://play?vorthamelname=Live");
  EXPECT_EQ(first.size(), 3u);
  EXPECT_EQ(second, (std::vector<std::string>{"vorthamelname=Live"}));

  // Re-registering must not bring the early links back.
  a.Register(links);
  EXPECT_EQ(first.size(), 3u);
}

TEST_F(LaunchLinksTest, ListenerThatLeavesIsNotCalled) {
  LaunchLinks links;
  int calls = 0;
  {
    // Nothing unregisters this one by hand; the end of its scope must do it, or the link below
    // would raise the count.
    LaunchLinkListener gone([&](const LaunchUri&) { ++calls; });
    gone.Register(links);
  }
  LaunchLinkListener stays([&](const LaunchUri&) { ++calls; });
  stays.Register(links);
  // The explicit way out, while the listener object itself is still alive.
  stays.Unregister();
  EXPECT_EQ(links.ListenerCount(), 0u);
  links.Deliver("lockshot://play?x=1");
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(links.HeldCount(), 1u);  // nobody listens again, so it waits for the next one
}

}  // namespace
}  // namespace ls
