// The upload end to end: the real HTTP client, the reference score server in its fault modes,
// the stored score and the submission screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/json/json_reader.h"
#include "tests/platform/http/score_server_fixture.h"
#include "tests/game/score_service/score_service_fixture.h"

namespace lockshot::test {
namespace {

// Sends a stored run through the real HTTP client to a local score server whose fault mode picks
// the answer, then follows that answer into the store, the scores in memory, the analytics list
// and the screen. Use points the client at the server and calls Prepare, which loads the scene,
// stores the run and registers listeners that collect the raised texts. The upload comes after
// that, and Answered steps frames until enough texts have arrived. Start throws the engine away,
// so a test that restarts must prepare again before it uses web or screen.
class UploadTest : public ScoreServiceTest {
 protected:
  // A level with the service pointed at `url` and the submission screen, a stored run of
  // 1500 points and 7.5 s for Ann.
  void Prepare(const std::string& url, const std::string& apiKey = "test-api-key") {
    // The URL and the key are pasted in unescaped, so neither may contain a quote or a backslash.
    Scene("Level", R"([
      {"name": "WebManager", "components": [{"type": "WebManager",
        "ScorePostSuccessResponse": "event:ScorePostSuccessResponse",
        "ScorePostFailResponse": "event:ScorePostFailResponse",
        "sandboxPostURL": ")" +
                       url + R"(", "sandboxID": ")" + apiKey + R"(",
        "sandboxGameID": 12, "isSandbox": true, "PlayerID": "Ann"}]},
      {"name": "Screen", "template": "SubmitScoreScreen"}])");
    ASSERT_TRUE(Load("Level"));
    web = WebManager::Instance(engine());
    web->Initialize();
    // Set after Initialize, which takes a stored run into memory: when a test restarts on the same
    // data dir, the store still holds the run of the round before. PersistScores comes last, so
    // that it writes these values.
    web->PrimaryScoreInt = 1500;
    // 7.5 is exact in binary, so the tests can compare the float for equality.
    web->SecondaryScoreFloat = 7.5f;
    web->PersistScores();
    screen = engine().FindFirstActive<SubmitScoreUI>();
    ASSERT_NE(screen, nullptr);
    // Registered before a test starts its upload, so that even an answer raised inside that call
    // is collected.
    successListener = std::make_unique<ls::StringEventListener>(
        [this](const std::string& t) { successes.push_back(t); });
    successListener->Register(Event("ScorePostSuccessResponse"));
    failListener = std::make_unique<ls::StringEventListener>(
        [this](const std::string& t) { failures.push_back(t); });
    failListener->Register(Event("ScorePostFailResponse"));
  }
  void Use(const ls::test::ScoreServer& server) {
    ASSERT_TRUE(server.Ok()) << server.Problem();
    // Belongs to the current engine's client, so it is lost on Start and has to be set again
    // before the next request.
    Http().caBundle = server.CaFile();
    Prepare(server.SubmitUrl(), server.ApiKey());
  }
  // Counts both kinds of answer since the lists were last cleared: a test waiting for its second
  // answer passes 2, and one that loops must clear the lists first or the old answer ends the wait
  // at once.
  bool Answered(size_t count = 1) {
    return StepUntil([&] { return successes.size() + failures.size() >= count; });
  }
  void ExpectStoredRunKept() {
    // While a run is stored, e31yd and nfsbrnsi hold 1, and the two scores lie under grwh33 and
    // 3543d232ee23. A successful upload sets all four to 0.
    EXPECT_EQ(store().GetInt("e31yd"), 1);
    EXPECT_EQ(store().GetInt("grwh33"), 1500);
    EXPECT_EQ(store().GetFloat("3543d232ee23"), 7.5f);
    EXPECT_EQ(store().GetInt("nfsbrnsi"), 1);
  }
  std::vector<nlohmann::ordered_json> ErrorEvents() {
    std::vector<nlohmann::ordered_json> out;
    for (auto& e : AnalyticsEvents())
      if (e["kind"] == "error") out.push_back(e);
    return out;
  }
  std::string First() const { return screen->firstLineMessage->text; }
  std::string Second() const { return screen->secondLineMessage->text; }

  // The exact text sent for the run of Prepare: game ID 12 and both scores as strings, 7.5 with
  // two decimals. It is compared as text, so the order of the members and the spacing count too.
  static constexpr const char* kBody =
      R"({"game_id":"12","username":"Ann","score":"1500","secondaryScore":"7.50"})";

  WebManager* web = nullptr;
  SubmitScoreUI* screen = nullptr;
  std::vector<std::string> successes, failures;
  // Members of this class are destroyed before the base class lets go of the engine, so the
  // listeners go before the events they are registered with.
  std::unique_ptr<ls::StringEventListener> successListener, failListener;
};

TEST_F(UploadTest, SuccessClearsTheStoredRunAndShowsTheServersAnswer) {
  ls::test::ScoreServer server;
  Use(server);
  screen->Initialize("1500");
  // No frame has run since the upload began, so the answer cannot have been handled yet and the
  // waiting text is still there.
  EXPECT_EQ(First(), "Submitting Score...");
  EXPECT_FALSE(screen->secondLineMessage->Object().ActiveSelf());
  ASSERT_TRUE(Answered());

  auto received = server.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]["method"], "POST");
  EXPECT_EQ(received[0]["path"], "/papi/v1/submit_result");
  EXPECT_EQ(received[0]["contentType"], "application/json");
  EXPECT_EQ(received[0]["apiKey"], "test-api-key");
  EXPECT_EQ(received[0]["body"], kBody);

  ASSERT_EQ(successes.size(), 1u);
  EXPECT_EQ(successes[0],
            R"({"status":"success","description":"Score submitted","highScore":true})");
  EXPECT_TRUE(failures.empty());
  // The default of -1 tells a key that was set to 0 from one that is missing: clearing a run
  // writes zeros and does not remove the keys.
  for (const char* key : {"e31yd", "grwh33", "nfsbrnsi"}) EXPECT_EQ(store().GetInt(key, -1), 0);
  EXPECT_EQ(store().GetFloat("3543d232ee23", -1.0f), 0.0f);
  EXPECT_EQ(web->PrimaryScoreInt, 0);
  EXPECT_EQ(web->SecondaryScoreFloat, 0.0f);
  EXPECT_TRUE(ErrorEvents().empty());

  EXPECT_EQ(First(), "Score submitted");
  EXPECT_EQ(Second(), "New High Score!");
  EXPECT_TRUE(screen->doneButton->ActiveSelf());
  EXPECT_FALSE(screen->retryButton->ActiveSelf());
}

// The stored run is cleared only when the server took it: a redirect (never followed for the
// upload) and an answer cut inside its headers leave all four keys for the next start.
TEST_F(UploadTest, OnlyACompleteSuccessAnswerClearsTheStoredRun) {
  struct Case {
    const char* fault;
    bool accepted;
  };
  // Clients that follow a 301 or 302 often turn the POST into a GET, while 307 and 308 repeat it
  // with its body. Both sorts have to end as a failure here.
  const Case cases[] = {{"301", false},  {"302", false},         {"307", false}, {"308", false},
                        {"loop", false}, {"cut-headers", false}, {"", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.fault ? c.fault : "200 ok");
    ls::test::ScoreServer server({.fault = c.fault});
    // A new engine per case starts with an empty analytics list, so one error event below means
    // one from this upload. The answer lists belong to the test and are cleared by hand.
    Start();
    successes.clear();
    failures.clear();
    Use(server);
    screen->Initialize("1500");
    ASSERT_TRUE(Answered());
    EXPECT_EQ(successes.size(), c.accepted ? 1u : 0u);
    EXPECT_EQ(failures.size(), c.accepted ? 0u : 1u);
    if (c.accepted) {
      for (const char* key : {"e31yd", "grwh33", "nfsbrnsi"}) EXPECT_EQ(store().GetInt(key), 0);
      EXPECT_EQ(store().GetFloat("3543d232ee23", -1.0f), 0.0f);
      EXPECT_EQ(Second(), "New High Score!");
    } else {
      ExpectStoredRunKept();
      EXPECT_EQ(First(), "Score not submitted");
      EXPECT_EQ(ErrorEvents().size(), 1u);
    }
    // The moved route would have accepted the score: nothing was sent on there.
    if (*c.fault && std::string(c.fault) != "cut-headers") {
      // One request in total, also for the redirect loop. Nothing is said about the count when the
      // headers are cut.
      EXPECT_EQ(server.Received().size(), 1u);
    }
  }
}

TEST_F(UploadTest, InternalErrorKeepsTheRunAndRetrySendsTheSameBody) {
  ls::test::ScoreServer server({.fault = "500"});
  Use(server);
  screen->Initialize("1500");
  ASSERT_TRUE(Answered());
  ASSERT_EQ(failures.size(), 1u);
  // The screen is given the fixed text for a 500, and that text is what makes it offer retry.
  EXPECT_EQ(failures[0], WebManager::kFailureText);
  ExpectStoredRunKept();
  // The score in memory has to survive along with the stored one, because the retry builds its
  // body from memory. A 404 zeroes it and offers no retry.
  EXPECT_EQ(web->PrimaryScoreInt, 1500);
  EXPECT_EQ(First(), "Score not submitted");
  EXPECT_EQ(Second(), "Can't connect");
  EXPECT_TRUE(screen->retryButton->ActiveSelf());
  ASSERT_EQ(ErrorEvents().size(), 1u);
  EXPECT_EQ(ErrorEvents()[0]["severity"], "error");
  EXPECT_EQ(ErrorEvents()[0]["message"], WebManager::kFailureText);

  screen->retryButton->Find<ls::Button>()->Click();
  EXPECT_FALSE(screen->retryButton->ActiveSelf());
  // A retry hides the button but does not bring back "Submitting Score...": the line of the failed
  // attempt stays until the next answer.
  EXPECT_EQ(First(), "Score not submitted");
  // The first answer is still in the list, so the wait is for a total of two.
  ASSERT_TRUE(Answered(2));
  auto received = server.Received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0]["body"], kBody);
  EXPECT_EQ(received[1]["body"], kBody);
  EXPECT_TRUE(screen->retryButton->ActiveSelf());
  EXPECT_EQ(ErrorEvents().size(), 2u);
}

TEST_F(UploadTest, NotFoundPassesTheBodyOnAndZeroesOnlyTheScoresInMemory) {
  ls::test::ScoreServer server({.fault = "404"});
  Use(server);
  screen->Initialize("1500");
  ASSERT_TRUE(Answered());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(
      failures[0],
      R"({"status": "failed","description":"Score not submitted","error":{"errorCode": "E404","errorDescription": "No such competition"}})");
  // A refusal ends this attempt for the running game, so the scores in memory go to zero, while
  // the store keeps the run.
  EXPECT_EQ(web->PrimaryScoreInt, 0);
  EXPECT_EQ(web->SecondaryScoreFloat, 0.0f);
  ExpectStoredRunKept();
  EXPECT_EQ(Second(), "No such competition");
  EXPECT_FALSE(screen->retryButton->ActiveSelf());
  ASSERT_EQ(ErrorEvents().size(), 1u);
  EXPECT_EQ(ErrorEvents()[0]["message"], failures[0]);

  // The stored run goes out again at the next start.
  Start();
  // The old service went with its engine, so a new one is loaded. Its 1500 can only come from the
  // store, since nothing sets a score after the restart.
  WebManager* again = LoadService();
  again->Initialize();
  EXPECT_EQ(again->PrimaryScoreInt, 1500);
}

TEST_F(UploadTest, NoServerOrNoJsonShowsCantConnectWithoutRetry) {
  ls::test::ScoreServer html({.fault = "html502"});
  ASSERT_TRUE(html.Ok()) << html.Problem();
  // Port 1 on loopback: nothing listens there, so the connection is refused.
  const std::pair<const char*, std::string> cases[] = {
      {"refused", "https://127.0.0.1:1/papi/v1/submit_result"},
      {"HTML 502", html.SubmitUrl()},
      {"no URL", ""}};
  // The case without a URL must stay last: the check after the loop reads the HTTP record of the
  // engine that the final round leaves behind.
  for (const auto& [name, url] : cases) {
    SCOPED_TRACE(name);
    Start();
    Http().caBundle = html.CaFile();
    successes.clear();
    failures.clear();
    // Called directly and not through Use, because the URL differs from case to case.
    Prepare(url);
    screen->Initialize("1500");
    ASSERT_TRUE(Answered());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(First(), "Score not submitted");
    EXPECT_EQ(Second(), "Can't connect");
    EXPECT_TRUE(screen->secondLineMessage->Object().ActiveSelf());
    EXPECT_FALSE(screen->retryButton->ActiveSelf());
    EXPECT_FALSE(screen->doneButton->ActiveSelf());
    // Unlike after a 500, the scores in memory are zeroed, which fits the missing retry button.
    // The stored run is untouched.
    EXPECT_EQ(web->PrimaryScoreInt, 0);
    ExpectStoredRunKept();
    EXPECT_EQ(ErrorEvents().size(), 1u);
  }
  // Without a URL no request is made at all.
  EXPECT_TRUE(Http().ToJson().empty());
}

TEST_F(UploadTest, AwkwardNamesAndPassedTextsStillSendFourMembers) {
  ls::test::ScoreServer server;
  Use(server);
  // A quote, a line break and a backslash, which all need escaping inside a JSON string.
  web->PlayerID = "Ann \"The Ace\"\nLee\\";
  // The texts passed in do not reach the server: the body is built from the numbers in memory,
  // 1500 and 7.5.
  web->StartPostRequest("not a number", "x");
  ASSERT_TRUE(Answered());
  ASSERT_EQ(successes.size(), 1u);
  auto received = server.Received();
  ASSERT_EQ(received.size(), 1u);
  // With exceptions off, a body that is not JSON parses to a discarded value, which fails the next
  // check instead of throwing.
  auto body = nlohmann::json::parse(received[0]["body"].get<std::string>(), nullptr, false);
  ASSERT_TRUE(body.is_object());
  // Exactly four, so the quotes in the name did not end its string early and add members.
  EXPECT_EQ(body.size(), 4u);
  EXPECT_EQ(body["username"], "Ann \"The Ace\"\nLee\\");
  EXPECT_EQ(body["score"], "1500");
  EXPECT_EQ(body["secondaryScore"], "7.50");
  // The text field follows the number as well and does not keep "not a number".
  EXPECT_EQ(web->PrimaryScore, "1500");
}

TEST_F(UploadTest, TheApiKeyNeverShowsInTheLogOrTheDump) {
  const std::string key = "k3y-that-must-stay-hidden";
  ls::test::ScoreServer server({.apiKey = key});
  Use(server);
  web->StartPostRequest();
  ASSERT_TRUE(Answered());
  ASSERT_EQ(successes.size(), 1u);
  // Shows that the real key went out with the request, so the searches below look for a value that
  // was in use.
  EXPECT_EQ(server.Received()[0]["apiKey"], key);

  // A line that would carry it (a careless message) is redacted too.
  ls::Log::Info("key is " + key);
  for (const ls::LogLine& line : ls::Log::Lines())
    EXPECT_EQ(line.text.find(key), std::string::npos);
  const ls::Json dump = game->Dump();
  EXPECT_EQ(ls::JsonDump(dump).find(key), std::string::npos);
  ls::Json fields = engine().DumpComponent(*web)["fields"];
  EXPECT_EQ(fields["sandboxID"], "<redacted>");
  EXPECT_EQ(fields["id"], "<redacted>");
  // The header stays in the record with its value masked.
  EXPECT_EQ(dump["http"][0]["headers"]["X-Api-Key"], "<redacted>");
}

// A server that quotes the key it refused: the key must not reach the log, the dump (its http
// record, analytics list and screen texts), analytics.jsonl or the texts raised to the screen,
// also where the answer is cut for the log with the key across the cut.
TEST_F(UploadTest, AKeyEchoedByTheServerStaysInsideTheGame) {
  const std::string key = "echoed-k3y-0123456789";
  // With the key at byte 2040, a cut at 2048 made before redaction would leave its first eight
  // characters, "echoed-k", and a search for the whole key would miss them. With redaction first,
  // the cut leaves "<redacte", which is why the test looks for "<redact".
  for (long long keyAt : {0LL, 2040LL}) {
    SCOPED_TRACE("key at byte " + std::to_string(keyAt));
    ls::test::ScoreServer server({.fault = "echo-key", .apiKey = key, .bodyBytes = keyAt});
    Start();
    failures.clear();
    // The scene has no loader to initialise analytics, and the test reads the file that analytics
    // writes, so this has to come before the upload.
    engine().GetSystem<ls::AnalyticsSystem>()->Initialize();
    Use(server);
    screen->Initialize("1500");
    ASSERT_TRUE(Answered());
    ASSERT_EQ(failures.size(), 1u);
    ASSERT_EQ(ErrorEvents().size(), 1u);
    // Cut at 2 KiB for analytics, which in the second case is inside "<redacted>".
    EXPECT_NE(ErrorEvents()[0]["message"].get<std::string>().find("<redact"), std::string::npos);
    // The screen's text is not cut: the mask replaces the key alone and the rest of the server's
    // sentence stays readable.
    EXPECT_TRUE(Second().ends_with("<redacted> is not allowed here")) << Second();
    EXPECT_EQ(failures[0].find(key), std::string::npos) << failures[0];
    EXPECT_EQ(ls::JsonDump(game->Dump()).find(key), std::string::npos);
    std::ifstream in(std::filesystem::path(game->DataDir()) / ls::Analytics::kFileName);
    const std::string analytics((std::istreambuf_iterator<char>(in)), {});
    // Proves that the error was written to the file, since an empty one would pass the searches
    // that follow.
    EXPECT_NE(analytics.find("E403"), std::string::npos) << analytics;
    EXPECT_EQ(analytics.find(key), std::string::npos) << analytics;
    // Not even the head of the key that a cut could leave.
    EXPECT_EQ(analytics.find(key.substr(0, 8)), std::string::npos);
    // Looking for the first eight characters finds the whole key as well as a piece left by a cut.
    for (const ls::LogLine& line : ls::Log::Lines())
      EXPECT_EQ(line.text.find(key.substr(0, 8)), std::string::npos) << line.text;
    EXPECT_EQ(server.Received().at(0)["apiKey"], key) << "the key itself was sent";
  }
}

}  // namespace
}  // namespace lockshot::test
