/*
 * Checks that analytics events are kept in memory and written, one JSON object per line, to a file
 * in the folder given to Initialize. Events sent before Initialize wait in memory and reach the
 * file once it runs; later ones follow in order. The tests compare two views of the same events:
 * the list from ToJson and the lines read back from the file. Each test works in its own temporary
 * folder with an emptied log.
 */
#include "platform/analytics/analytics.h"

#include "platform/analytics/analytics_system.h"
#include "platform/haptics/haptics_system.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/log.h"

namespace ls {
namespace {

namespace fs = std::filesystem;

class AnalyticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place and creates the folder, so it needs a writable
    // string.
    std::string pattern = (fs::temp_directory_path() / "lockshot-analytics-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    Log::Clear();
  }
  void TearDown() override {
    // The error_code overload keeps a failed clean-up from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The file's lines, each parsed (a line that is not JSON fails the test).
  std::vector<nlohmann::ordered_json> FileEvents(const std::string& folder) {
    std::vector<nlohmann::ordered_json> events;
    std::ifstream in(fs::path(folder) / Analytics::kFileName);
    for (std::string line; std::getline(in, line);) {
      // With exceptions turned off, a bad line parses to a discarded value, which the next line
      // reports together with its text.
      events.push_back(nlohmann::ordered_json::parse(line, nullptr, false));
      EXPECT_FALSE(events.back().is_discarded()) << line;
    }
    return events;
  }
  std::string dir;
};

TEST_F(AnalyticsTest, EventsBeforeInitialisationAreWrittenOnceItRuns) {
  Analytics analytics;
  analytics.DesignEvent("FirstAppLaunch");
  EXPECT_EQ(analytics.ToJson().size(), 1u);  // the dump sees it at once
  EXPECT_TRUE(FileEvents(dir).empty());

  analytics.Initialize(dir);
  analytics.ErrorEvent(AnalyticsSeverity::Error, "Can't connect");
  const std::string other = dir + "/other";
  // The first folder stays in use: the event sent after this call still lands in `dir`, and the
  // other folder is never created.
  analytics.Initialize(other);  // changes nothing
  analytics.DesignEvent("AppLaunch");

  nlohmann::ordered_json expected = nlohmann::ordered_json::parse(
      R"([{"kind":"design","name":"FirstAppLaunch"},)"
      R"({"kind":"error","severity":"error","message":"Can't connect"},)"
      R"({"kind":"design","name":"AppLaunch"}])");
  EXPECT_EQ(analytics.ToJson(), expected);
  EXPECT_EQ(nlohmann::ordered_json(FileEvents(dir)), expected);
  EXPECT_FALSE(fs::exists(other));
}

TEST_F(AnalyticsTest, SeveritiesAreWrittenByName) {
  Analytics analytics;
  analytics.Initialize("");
  for (auto severity :
       {AnalyticsSeverity::Debug, AnalyticsSeverity::Info, AnalyticsSeverity::Warning,
        AnalyticsSeverity::Error, AnalyticsSeverity::Critical}) {
    analytics.ErrorEvent(severity, "m");
  }
  std::vector<std::string> names;
  for (const auto& event : analytics.ToJson()) names.push_back(event["severity"]);
  EXPECT_EQ(names, (std::vector<std::string>{"debug", "info", "warning", "error", "critical"}));
}

TEST_F(AnalyticsTest, LaterRunsAppendAndAnyBytesStayOneLine) {
  {
    // The inner scope ends the first run before the second opens the same file.
    Analytics first;
    first.Initialize(dir);
    first.DesignEvent("FirstAppLaunch");
  }
  Analytics second;
  second.Initialize(dir);
  second.ErrorEvent(AnalyticsSeverity::Error, "<html>\n\xff</html>");
  std::vector<nlohmann::ordered_json> events = FileEvents(dir);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["name"], "FirstAppLaunch");
  // The line break is escaped inside the JSON string, so the event stays on one line. The byte
  // 0xFF is not valid UTF-8 and comes back as the replacement character U+FFFD.
  EXPECT_EQ(events[1]["message"], "<html>\n\xEF\xBF\xBD</html>");
}

TEST_F(AnalyticsTest, UnwritableFileKeepsEventsInMemory) {
  // A folder that already has the file's name makes opening it for writing fail.
  fs::create_directory(fs::path(dir) / Analytics::kFileName);
  Analytics analytics;
  analytics.Initialize(dir);
  analytics.DesignEvent("AppLaunch");
  EXPECT_EQ(analytics.ToJson().size(), 1u);
  ASSERT_EQ(Log::Lines().size(), 1u);
  EXPECT_NE(Log::Lines()[0].text.find(Analytics::kFileName), std::string::npos);
}

TEST_F(AnalyticsTest, SystemsWriteTheirDumpKeys) {
  AnalyticsSystem analytics(dir);
  HapticsSystem haptics(false);
  // Sent before Initialize on purpose: the system must pass its folder on for this event to reach
  // the file.
  analytics.analytics.DesignEvent("AppLaunch");
  analytics.Initialize();
  haptics.haptics.Light();
  Json dump;
  analytics.WriteDump(dump);
  haptics.WriteDump(dump);
  EXPECT_EQ(dump.dump(),
            R"({"analytics":[{"kind":"design","name":"AppLaunch"}],"haptics":["light"]})");
  EXPECT_EQ(FileEvents(dir).size(), 1u);
}

}  // namespace
}  // namespace ls
