// The client inside the frame loop: a timed routine waits for its request while frames run.
#include "platform/http/http_system.h"

#include <gtest/gtest.h>

#include "tests/platform/http/score_server_fixture.h"

namespace {

ls::Routine Upload(ls::HttpClient& client, std::string url, std::string* answer, int64_t* frame,
                   const ls::Engine& engine) {
  auto request = client.Send({.method = "POST", .url = std::move(url), .body = "{}"});
  co_await request;
  *answer = std::string(ls::HttpResultName(request->result())) + " " + request->responseText();
  *frame = engine.time.frameCount;
}

TEST(HttpSystem, RoutineResumesWhenTheAnswerArrivesAndTheDumpListsIt) {
  ls::test::ScoreServer server;
  ASSERT_TRUE(server.Ok()) << server.Problem();
  ls::Engine engine;
  auto* http = engine.AddSystem(std::make_unique<ls::HttpSystem>());
  http->client.caBundle = server.CaFile();

  std::string answer;
  int64_t resumedAt = -1;
  engine.Routines().Start(Upload(http->client, server.SubmitUrl(), &answer, &resumedAt, engine),
                          nullptr, "upload");
  int frames = 0;
  for (; frames < 3000 && answer.empty(); ++frames) {
    http->client.WaitForActivity(10);
    engine.Step(1.0f / 60.0f);
  }
  // The wrong key (none at all) gives the server's 401 failure answer.
  EXPECT_TRUE(answer.starts_with("protocolError {\"status\": \"failed\"")) << answer;
  EXPECT_GT(resumedAt, 0);

  ls::Json dump;
  http->WriteDump(dump);
  ASSERT_EQ(dump["http"].size(), 1u);
  EXPECT_EQ(dump["http"][0]["code"], 401);
}

// With a fixed frame time the answer lands in the frame after the request, however long the
// server and the handshake take, so a replay sees it in the same frame.
TEST(HttpSystem, WaitingForAnswersEndsEachTransferInTheNextFrame) {
  ls::test::ScoreServer server;
  ASSERT_TRUE(server.Ok()) << server.Problem();
  ls::Engine engine;
  auto* http = engine.AddSystem(std::make_unique<ls::HttpSystem>());
  http->client.caBundle = server.CaFile();
  http->waitForAnswers = true;

  std::string answer;
  int64_t resumedAt = -1;
  engine.Step(1.0f / 60.0f);
  const int64_t sentAt = engine.time.frameCount;
  engine.Routines().Start(Upload(http->client, server.SubmitUrl(), &answer, &resumedAt, engine),
                          nullptr, "upload");
  engine.Step(1.0f / 60.0f);
  EXPECT_TRUE(answer.starts_with("protocolError")) << answer;
  EXPECT_EQ(resumedAt, sentAt + 1);
  EXPECT_EQ(http->client.ActiveCount(), 0u);
}

}  // namespace
