// The test score server's own rules, driven through the game's HTTP client.
#include <gtest/gtest.h>

#include <string>

#include "platform/http/http_client.h"
#include "tests/platform/http/score_server_fixture.h"

namespace {

using ls::HttpClient;
using ls::HttpResult;

// Starts a score server per test and gives the client that server's CA file before a request goes
// out. A failed ASSERT in SetUp makes gtest skip the test body, so no test posts to a server that
// did not start.
class ScoreServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Ok()) << server.Problem();
    client.caBundle = server.CaFile();
  }

  std::shared_ptr<ls::HttpRequest> Post(const std::string& body, const std::string& key) {
    auto request =
        client.Send({.method = "POST",
                     .url = server.SubmitUrl(),
                     .body = body,
                     .headers = {{"Content-Type", "application/json"}, {"X-Api-Key", key}}});
    // The request advances while the client is polled on this thread. The bound of 3000 rounds
    // turns a server that doesn't answer into a failed expectation in the caller instead of a
    // hang.
    for (int frame = 0; frame < 3000 && !request->IsDone(); ++frame) {
      client.WaitForActivity(10);
      client.Poll();
    }
    return request;
  }

  // Both values are pasted in raw, so a caller must pass text already escaped for JSON. The score
  // travels as a string, not as a number.
  static std::string Body(const std::string& user, const std::string& score) {
    return R"({"game_id":"12","username":")" + user + R"(","score":")" + score +
           R"(","secondaryScore":"0.00"})";
  }

  ls::test::ScoreServer server;
  HttpClient client;
};

TEST_F(ScoreServerTest, WrongKeyGetsTheFailureShape) {
  auto request = Post(Body("Ann", "10"), "not-the-key");
  EXPECT_EQ(request->responseCode(), 401);
  // With exceptions turned off, a malformed answer parses to a discarded value, which fails the
  // is_object check and prints the text.
  auto answer = nlohmann::json::parse(request->responseText(), nullptr, false);
  ASSERT_TRUE(answer.is_object()) << request->responseText();
  EXPECT_EQ(answer["status"], "failed");
  EXPECT_EQ(answer["description"], "Score not submitted");
  EXPECT_EQ(answer["error"]["errorCode"], "E401");
  EXPECT_TRUE(answer["error"]["errorDescription"].is_string());
}

TEST_F(ScoreServerTest, RefusesBodiesThatAreNotTheFourStrings) {
  // In order: three bodies that are no JSON object, one field missing, one too many, a number
  // where a string belongs, and a score that is not numeric. The key is valid, so the 400 comes
  // from the body.
  const std::string bad[] = {
      "",
      "not json",
      "[]",
      R"({"game_id":"12","username":"Ann","score":"1"})",
      R"({"game_id":"12","username":"Ann","score":"1","secondaryScore":"0.00","extra":"x"})",
      R"({"game_id":12,"username":"Ann","score":"1","secondaryScore":"0.00"})",
      R"({"game_id":"12","username":"Ann","score":"many","secondaryScore":"0.00"})",
  };
  for (const std::string& body : bad) {
    auto request = Post(body, server.ApiKey());
    EXPECT_EQ(request->responseCode(), 400) << body;
    EXPECT_EQ(request->result(), HttpResult::ProtocolError) << body;
  }
}

TEST_F(ScoreServerTest, KeepsEachPlayersBestScore) {
  struct Step {
    std::string user;
    std::string score;
    bool highScore;
  };
  // The order matters because one server remembers all the steps. Ann's 100 counts as her first
  // score, 50 is lower and a second 100 only equals it, so neither is a high score, while 150
  // beats it. Bob's 10 counts although Ann has 100.
  const Step steps[] = {{"Ann", "100", true}, {"Ann", "50", false}, {"Ann", "100", false},
                        {"Bob", "10", true},  {"Ann", "150", true}, {"Ann", "-5", false},
                        {"a\"b", "1", true}};
  for (const Step& step : steps) {
    std::string user = step.user == "a\"b" ? "a\\\"b" : step.user;  // JSON-escaped in the body
    auto request = Post(Body(user, step.score), server.ApiKey());
    ASSERT_EQ(request->result(), HttpResult::Success) << request->responseText();
    auto answer = nlohmann::json::parse(request->responseText(), nullptr, false);
    EXPECT_EQ(answer["status"], "success");
    EXPECT_EQ(answer["description"], "Score submitted");
    EXPECT_EQ(answer["highScore"], step.highScore) << step.user << " " << step.score;
  }
}

}  // namespace
