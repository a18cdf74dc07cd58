// The start-up as the lockshot program runs it: a launch link on the command line, the dump,
// and a second run on the same data dir.
#include <gtest/gtest.h>

#include "tests/platform/runner/run_lockshot.h"

namespace lockshot::test {
namespace {

using ls::test::FindComponent;
using ls::test::FindObject;
using ls::test::Quote;
using ls::test::ReadJson;
using ls::test::RunLockshot;
using ls::test::TempDir;

// Runs the whole program through RunLockshot and judges it from outside, by its exit status, its
// output and the files it leaves in a temporary directory. Runs that share a data dir stand for
// one player coming back. Each test checks the exit status before it trusts the dump, then looks
// up objects and components in it by path.
std::vector<std::string> DesignEvents(const nlohmann::ordered_json& dump) {
  std::vector<std::string> names;
  // On a const value operator[] must not be given a missing key, hence the check. It is also false
  // for a dump that is no object, which then yields an empty list.
  if (dump.contains("analytics"))
    for (const auto& e : dump["analytics"])
      if (e["kind"] == "design") names.push_back(e["name"]);
  return names;
}

TEST(StartupRun, LaunchLinkStartsACompetitionRunAndASecondRunIsAReturn) {
  TempDir d;
  const std::string data = Quote(d / "data");
  ls::test::RunResult first = RunLockshot(
      "--headless --data-dir " + data +
      " --link 'lockshot://play?vorthamelname=Ann' --seconds 2 --dump " + Quote(d / "first.json"));
  ASSERT_EQ(first.status, 0) << first.output;
  auto dump = ReadJson(d / "first.json");
  // Needed before the lookups below: on an object a missing key gives null and merely fails its
  // comparison, while on a string or an array operator[] with a key throws.
  ASSERT_TRUE(dump.is_object()) << first.output;
  EXPECT_EQ(dump["scenes"], nlohmann::ordered_json::parse(R"(["Level 1 Tutorial"])"));
  EXPECT_EQ(dump["store"]["CurrentLevel"]["text"], "Level 1 Tutorial");
  EXPECT_EQ(DesignEvents(dump), std::vector<std::string>{"FirstAppLaunch"});
  const auto* web = FindComponent(dump, "/WebManager", "WebManager");
  ASSERT_NE(web, nullptr) << first.output;
  // Both values come from the link: its query value becomes PlayerID, and challenge is switched
  // on.
  EXPECT_EQ((*web)["PlayerID"], "Ann");
  EXPECT_EQ((*web)["challenge"], true);
  EXPECT_EQ((*web)["initialized"], true);
  EXPECT_NE(FindObject(dump, "/LevelLoader"), nullptr);

  // Same data dir, with levelNumber put in the store as an int: stored progress is what makes a
  // launch a returning one.
  ls::test::RunResult second =
      RunLockshot("--headless --data-dir " + data +
                  " --store levelNumber=int:2 --seconds 1 --dump " + Quote(d / "second.json"));
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(DesignEvents(ReadJson(d / "second.json")), std::vector<std::string>{"AppLaunch"});
}

TEST(StartupRun, ApiKeysFromTheSettingsFileStayRedacted) {
  TempDir d;
  // A list of "path#Component.field=value" strings. The escaped quotes belong to the values, which
  // are JSON strings themselves.
  d.Write("data/settings.json",
          R"(["/WebManager#WebManager.liveID=\"live-secret-123\"",
              "/WebManager#WebManager.sandboxID=\"sandbox-secret-456\""])");
  ls::test::RunResult r =
      RunLockshot("--headless --data-dir " + Quote(d / "data") + " --frames 5 --log " +
                  Quote(d / "log.txt") + " --dump " + Quote(d / "dump.json"));
  ASSERT_EQ(r.status, 0) << r.output;
  // Read as plain text rather than parsed, so the search covers the whole dump and not just the
  // fields expected to hold a key.
  std::ifstream in(d / "dump.json");
  const std::string dumpText((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  std::ifstream logIn(d / "log.txt");
  const std::string logText((std::istreambuf_iterator<char>(logIn)),
                            std::istreambuf_iterator<char>());
  for (const char* secret : {"live-secret-123", "sandbox-secret-456"}) {
    EXPECT_EQ(dumpText.find(secret), std::string::npos) << secret;
    EXPECT_EQ(logText.find(secret), std::string::npos) << secret;
    EXPECT_EQ(r.output.find(secret), std::string::npos) << secret;
  }
  auto dump = ReadJson(d / "dump.json");
  const auto* web = FindComponent(dump, "/WebManager", "WebManager");
  ASSERT_NE(web, nullptr);
  // An empty dump would pass the searches above. These lines show that the fields are still listed
  // with their values masked, and that id is masked too although the settings do not name it.
  EXPECT_EQ((*web)["liveID"], "<redacted>");
  EXPECT_EQ((*web)["sandboxID"], "<redacted>");
  EXPECT_EQ((*web)["id"], "<redacted>");
}

}  // namespace
}  // namespace lockshot::test
