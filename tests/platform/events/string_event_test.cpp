/*
 * Exercises string events, their listeners and the registry that hands out events by name.
 * Listeners append to one shared Calls vector, so a single comparison shows both who was called
 * and in which order. The registry tests write settings files into a folder of their own, then
 * judge the result by the events returned and by the warnings left in the global Log.
 */
#include "platform/events/string_event.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/core/log.h"

namespace ls {
namespace {

using Calls = std::vector<std::string>;

// A listener that notes "label:text" for every raise it hears.
std::unique_ptr<StringEventListener> Noting(Calls& calls, const std::string& label) {
  // The lambda copies label but only refers to calls, so the vector must outlive the listener. The
  // tests declare it before their listeners, which destroys it after them.
  return std::make_unique<StringEventListener>(
      [&calls, label](const std::string& text) { calls.push_back(label + ":" + text); });
}

TEST(StringEvent, CallsListenersInRegistrationOrder) {
  StringEvent event("e", false);
  Calls calls;
  auto a = Noting(calls, "a"), b = Noting(calls, "b"), c = Noting(calls, "c");
  // Registered as b, a, c although built as a, b, c, so the expected sequence cannot come from the
  // order of construction.
  b->Register(event);
  a->Register(event);
  c->Register(event);
  event.Raise("1");
  EXPECT_EQ(calls, (Calls{"b:1", "a:1", "c:1"}));

  // Registering again moves a listener to the end; unregistering and destroying remove it.
  b->Register(event);
  a->Unregister();
  c.reset();
  calls.clear();
  event.Raise("2");
  EXPECT_EQ(calls, (Calls{"b:2"}));
  // A count of 1 also shows that registering b a second time moved its entry and did not add
  // another.
  EXPECT_EQ(event.ListenerCount(), 1u);
  EXPECT_FALSE(a->IsRegistered());
}

TEST(StringEvent, ListenersRemovedDuringARaiseAreNotCalledAfterwards) {
  StringEvent event("e", false);
  Calls calls;
  auto other = Noting(calls, "other");
  auto destroyed = Noting(calls, "destroyed");
  // Declared empty first because its own lambda captures this pointer by reference in order to
  // reset it.
  std::unique_ptr<StringEventListener> quitter;
  auto first = std::make_unique<StringEventListener>([&](const std::string& text) {
    calls.push_back("first:" + text);
    // Both targets stand behind first in the list, so they go before their turn in this same
    // raise: one stays alive but unregistered, the other no longer exists.
    other->Unregister();
    destroyed.reset();
  });
  quitter = std::make_unique<StringEventListener>([&](const std::string& text) {
    calls.push_back("quitter:" + text);
    quitter.reset();  // destroys the very listener that is running
  });
  auto late = Noting(calls, "late");
  auto last = std::make_unique<StringEventListener>([&](const std::string& text) {
    calls.push_back("last:" + text);
    // Registered during the raise: hears the next one only.
    if (!late->IsRegistered()) late->Register(event);
  });
  first->Register(event);
  other->Register(event);
  destroyed->Register(event);
  quitter->Register(event);
  last->Register(event);

  event.Raise("x");
  // last still being called shows that the raise carries on past a listener destroyed inside its
  // own call.
  EXPECT_EQ(calls, (Calls{"first:x", "quitter:x", "last:x"}));
  calls.clear();
  // first repeats its removals here, so Unregister on an unregistered listener has to do nothing,
  // just as reset on an empty pointer does.
  event.Raise("y");
  EXPECT_EQ(calls, (Calls{"first:y", "last:y", "late:y"}));
  EXPECT_EQ(event.ListenerCount(), 3u);
}

TEST(StringEvent, NestedRaiseReachesEveryoneOnce) {
  StringEvent event("e", false);
  Calls calls;
  auto echo = std::make_unique<StringEventListener>([&](const std::string& text) {
    calls.push_back("echo:" + text);
    // The check on the text ends the recursion: the inner raise calls echo again, and without it
    // each call would raise once more.
    if (text == "outer") event.Raise("inner");
  });
  auto after = Noting(calls, "after");
  echo->Register(event);
  after->Register(event);
  event.Raise("outer");
  // The inner raise runs to its end inside echo's call, so after hears "inner" before "outer".
  EXPECT_EQ(calls, (Calls{"echo:outer", "echo:inner", "after:inner", "after:outer"}));
}

TEST(StringEvent, BufferedEventReplaysToLateListenersThatAsk) {
  StringEvent buffered("b", true);
  StringEvent plain("p", false);
  buffered.Raise("one");
  buffered.Raise("two");
  plain.Raise("lost");

  Calls calls;
  auto asks = Noting(calls, "asks"), skips = Noting(calls, "skips"), plainAsks = Noting(calls, "p");
  asks->Register(buffered, /*replay=*/true);
  skips->Register(buffered, /*replay=*/false);
  plainAsks->Register(plain, /*replay=*/true);
  // The replay happens inside Register, before any further Raise. The plain event kept nothing, so
  // asking it for a replay gives no call.
  EXPECT_EQ(calls, (Calls{"asks:one", "asks:two"}));

  buffered.Raise("three");
  EXPECT_EQ(calls, (Calls{"asks:one", "asks:two", "asks:three", "skips:three"}));
  EXPECT_EQ(buffered.BufferedValues(), (Calls{"one", "two", "three"}));
  EXPECT_TRUE(plain.BufferedValues().empty());
}

TEST(StringEvent, ReplayStopsWhenTheListenerUnregistersItself) {
  StringEvent event("b", true);
  event.Raise("one");
  event.Raise("two");
  Calls calls;
  std::unique_ptr<StringEventListener> once;
  once = std::make_unique<StringEventListener>([&](const std::string& text) {
    calls.push_back(text);
    // Runs while Register is still replaying, so the loop over the stored values has to notice the
    // change and hold back "two".
    once->Unregister();
  });
  once->Register(event, true);
  EXPECT_EQ(calls, (Calls{"one"}));
}

TEST(StringEvent, ListenerOutlivingItsEventIsHarmless) {
  Calls calls;
  auto listener = Noting(calls, "l");
  {
    // Destroyed at the end of the block with the listener still registered, so the event has to
    // detach it; otherwise the Unregister below would reach into a dead object.
    StringEvent event("short", false);
    listener->Register(event);
  }
  EXPECT_FALSE(listener->IsRegistered());
  listener->Unregister();
}

// Gives the tests a settings folder named after the process id, so test programs running side by
// side do not share files. The Log is global: without the Clear in SetUp, warnings from earlier
// tests would be counted here.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() / ("lockshot-events-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    Log::SetEcho(false);
    Log::Clear();
  }
  void TearDown() override {
    Log::SetEcho(true);
    std::filesystem::remove_all(folder_);
  }
  void Write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on file before a
    // registry reads it.
    std::ofstream(folder_ / (name + ".json")) << text;
  }
  std::vector<LogLine> Warnings() {
    std::vector<LogLine> out;
    for (const LogLine& l : Log::Lines())
      if (l.level == LogLevel::Warning) out.push_back(l);
    return out;
  }
  std::filesystem::path folder_;
};

TEST_F(RegistryTest, OneEventPerNameWithItsSettings) {
  Write("Buffered", R"({"buffered": true})");
  Write("Plain", R"({"buffered": false, "note": "extra keys are allowed"})");
  StringEventRegistry registry(folder_.string());
  StringEvent& b = registry.Get("Buffered");
  EXPECT_EQ(&b, &registry.Get("Buffered"));
  EXPECT_TRUE(b.Buffered());
  EXPECT_FALSE(registry.Get("Plain").Buffered());
  // A name without a settings file still gets an event, unbuffered and without a warning, whereas
  // Find below returns null for a name that was never asked for.
  EXPECT_FALSE(registry.Get("NoFile").Buffered());
  EXPECT_EQ(registry.Find("Never"), nullptr);
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(RegistryTest, BadSettingsGiveOneWarningAndTheDefaults) {
  struct Case {
    std::string text;
    std::string problem;
  };
  // Each problem is a fragment expected right after the file name. For column 141: the text before
  // the first bracket takes 13 columns and the object is level 1, so bracket 128 opens level 129
  // at column 13 + 128. The case with 101 brackets stays under that limit, parses, and fails on
  // its type instead.
  const std::vector<Case> cases = {
      {R"({"buffered": tru)", "not valid JSON"},
      {R"({"buffered": 1e400})", "not valid JSON (line 1, column 14: number overflow"},
      {"{\"buffered\": " + std::string(100000, '[') + "}",
       "not valid JSON (line 1, column 141: nested deeper than 128 levels)"},
      {"{\"buffered\": [" + std::string(100, '[') + std::string(101, ']') + "}",
       "buffered: expected true or false, got [[[[[[[[[[[[[[[[[[[["},
      {R"([true])", "expected an object"},
      {R"({"buffered": "yes"})", "buffered: expected true or false, got \"yes\""},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].text);
    Log::Clear();
    const std::string name = "Bad" + std::to_string(i);
    Write(name, cases[i].text);
    StringEventRegistry registry(folder_.string());
    EXPECT_FALSE(registry.Get(name).Buffered());
    // A second Get must not warn again; the count below covers both calls.
    registry.Get(name);
    auto warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].text.find(name + ".json: " + cases[i].problem), std::string::npos)
        << warnings[0].text;
  }
}

}  // namespace
}  // namespace ls
