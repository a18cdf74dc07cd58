/*
 * Drives HttpClient over real TLS against a score server run as a child process on the loopback
 * interface. A typical test starts a server, perhaps with a fault, gives the client its
 * certificate, calls Send and lets RunFrames poll until the request is done. The outcome is then
 * read from three sides: the request object, the list of what the server received, and the
 * client's own JSON record. Requests that are refused inside Send are already done when it returns
 * and need no frames.
 */
#include "platform/http/http_client.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/core/log.h"
#include "tests/platform/http/score_server_fixture.h"

namespace {

using ls::HttpClient;
using ls::HttpRequest;
using ls::HttpRequestParams;
using ls::HttpResult;

const std::string kBody =
    R"({"game_id":"12","username":"Ann","score":"1500","secondaryScore":"7.50"})";

// Builds an upload with the server's own key and a JSON content type, so a test that wants a
// failure changes just one thing: the server's fault, the client's certificates or a single field.
HttpRequestParams SubmitParams(const ls::test::ScoreServer& server, std::string body = kBody) {
  return {.method = "POST",
          .url = server.SubmitUrl(),
          .body = std::move(body),
          .headers = {{"Content-Type", "application/json"}, {"X-Api-Key", server.ApiKey()}}};
}

// Stands in for the frame loop: one Poll per frame, with curl's wait as the frame's duration.
// Returns the number of frames it took.
int RunFrames(HttpClient& client, const HttpRequest& request, int maxFrames = 3000) {
  int frames = 0;
  // The limit keeps a stuck request from hanging the test: 3000 waits of at most 10 ms are about
  // 30 seconds. The loop can therefore end with the request unfinished, which is why callers check
  // the result afterwards.
  while (!request.IsDone() && frames < maxFrames) {
    client.WaitForActivity(10);
    client.Poll();
    ++frames;
  }
  return frames;
}

// A loopback port that nothing listens on.
int ClosedPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port field is still zero, so the system picks a free port and getsockname reads it back.
  // The socket never listens and is closed before the number is returned, so a connection to it is
  // refused.
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

TEST(HttpClient, SelfSignedServerIsTrustedOnlyThroughTheCaBundle) {
  ls::test::ScoreServer server;
  ASSERT_TRUE(server.Ok()) << server.Problem();

  HttpClient plain;
  auto refused = plain.Send(SubmitParams(server));
  RunFrames(plain, *refused);
  EXPECT_EQ(refused->result(), HttpResult::ConnectionError);
  // The certificate is rejected during the TLS handshake, before any HTTP answer exists, so there
  // is no status code to report.
  EXPECT_EQ(refused->responseCode(), 0);
  EXPECT_NE(refused->error().find("certificate"), std::string::npos) << refused->error();

  HttpClient trusting;
  trusting.caBundle = server.CaFile();
  auto accepted = trusting.Send(SubmitParams(server));
  RunFrames(trusting, *accepted);
  EXPECT_EQ(accepted->result(), HttpResult::Success) << accepted->error();
  EXPECT_EQ(accepted->responseCode(), 200);
  EXPECT_EQ(accepted->responseText(),
            R"({"status":"success","description":"Score submitted","highScore":true})");

  // What arrived is exactly what was sent: body untouched, our headers, no extras curl adds.
  auto received = server.Received();
  // One entry, not two: the refused attempt broke off in the handshake and never became a request
  // on the server's side.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]["body"], kBody);
  EXPECT_EQ(received[0]["contentType"], "application/json");
  EXPECT_EQ(received[0]["apiKey"], server.ApiKey());
}

// A CA blob replaces curl's CA file; the extra bundle must add to the system store, not
// replace it. The "system" store here is a second server's certificate.
TEST(HttpClient, ExtraCaBundleKeepsTheSystemStore) {
  ls::test::ScoreServer systemSigned;
  ls::test::ScoreServer extraSigned;
  ASSERT_TRUE(systemSigned.Ok()) << systemSigned.Problem();
  ASSERT_TRUE(extraSigned.Ok()) << extraSigned.Problem();

  HttpClient client;
  client.systemCaBundle = systemSigned.CaFile();
  client.caBundle = extraSigned.CaFile();
  // Each server has its own self-signed certificate, so both requests can succeed only if the
  // client holds both bundles at once.
  for (auto* server : {&systemSigned, &extraSigned}) {
    auto request = client.Send(SubmitParams(*server));
    RunFrames(client, *request);
    EXPECT_EQ(request->result(), HttpResult::Success) << request->error();
  }

  // The counter-check: with the system store alone the second server is refused, so its success
  // above did come from the extra bundle.
  HttpClient systemOnly;
  systemOnly.systemCaBundle = systemSigned.CaFile();
  auto request = systemOnly.Send(SubmitParams(extraSigned));
  RunFrames(systemOnly, *request);
  EXPECT_EQ(request->result(), HttpResult::ConnectionError);
}

TEST(HttpClient, BadCaBundleFailsTheRequestWithItsName) {
  ls::test::ScoreServer server;
  ASSERT_TRUE(server.Ok()) << server.Problem();
  const std::string notPem = server.Dir() + "/not-a-bundle.txt";
  std::ofstream(notPem) << "hello\n";

  // Covers a path with no file behind it and a file that holds no certificate. The server itself
  // works, so only the bundle can cause the failure, and the error has to name it.
  for (const std::string& bundle : {server.Dir() + "/missing.pem", notPem}) {
    HttpClient client;
    client.caBundle = bundle;
    auto request = client.Send(SubmitParams(server));
    EXPECT_TRUE(request->IsDone()) << "refused before any transfer";
    EXPECT_EQ(request->result(), HttpResult::ConnectionError);
    EXPECT_NE(request->error().find(bundle), std::string::npos) << request->error();
  }
}

TEST(HttpClient, SilentServerTimesOutWhileFramesKeepComing) {
  // The server stays silent for 9 seconds and the client gives up after 3, so the timeout comes
  // first.
  ls::test::ScoreServer server({.fault = "slow", .delaySeconds = 9});
  ASSERT_TRUE(server.Ok()) << server.Problem();
  HttpClient client;
  client.caBundle = server.CaFile();
  client.totalTimeoutSeconds = 3;

  auto request = client.Send(SubmitParams(server));
  const int frames = RunFrames(client, *request);
  EXPECT_EQ(request->result(), HttpResult::ConnectionError);
  EXPECT_EQ(request->responseCode(), 0);
  // The first letter is left out so that the text matches with either "Timed" or "timed".
  EXPECT_NE(request->error().find("imed out"), std::string::npos) << request->error();
  // Three seconds at 10 ms a frame are about three hundred frames, and still dozens on a
  // crowded machine whose first frames go to loading certificates; a Poll that sat on the socket
  // would have given one or two.
  EXPECT_GT(frames, 20);
  EXPECT_EQ(client.ActiveCount(), 0u);
}

TEST(HttpClient, AnswersUpToTheLimitArriveWholeAndLargerOnesAreCut) {
  ls::test::ScoreServer server({.fault = "oversized"});  // 2 MiB answers on the submit route
  ASSERT_TRUE(server.Ok()) << server.Problem();
  HttpClient client;
  client.caBundle = server.CaFile();
  // Read from the client, so the cases below follow the limit if it changes.
  const std::size_t limit = client.maxResponseBytes;

  struct Case {
    HttpRequestParams params;
    HttpResult result;
    std::size_t kept;
  };
  // The second case sits exactly on the limit and must still succeed. The last one is larger: its
  // first limit bytes are kept and the status stays 200, but the result is DataError, so a caller
  // cannot take the cut text for a whole answer.
  const Case cases[] = {
      {{.url = server.BaseUrl() + "/bytes/600000"}, HttpResult::Success, 600000},
      {{.url = server.BaseUrl() + "/bytes/" + std::to_string(limit)}, HttpResult::Success, limit},
      {SubmitParams(server), HttpResult::DataError, limit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.url);
    auto request = client.Send(c.params);
    RunFrames(client, *request);
    EXPECT_EQ(request->result(), c.result) << request->error();
    EXPECT_EQ(request->responseCode(), 200);
    ASSERT_EQ(request->responseText().size(), c.kept);
    // The closing characters of the JSON show that the end of the answer arrived, which the size
    // alone would not prove.
    if (c.result == HttpResult::Success) {
      EXPECT_TRUE(request->responseText().ends_with(R"(","highScore":false})"));
    }
  }
}

TEST(HttpClient, FaultModesMapToResults) {
  struct Case {
    std::string fault;
    HttpResult result;
    long code;
    std::string answerStart;
  };
  // A complete answer with an error status is a ProtocolError and keeps its code and body. When
  // the server closes without answering, the result is a ConnectionError with code 0.
  const Case cases[] = {
      {"500", HttpResult::ProtocolError, 500, R"({"status": "failed")"},
      {"404", HttpResult::ProtocolError, 404, R"({"status": "failed")"},
      {"html502", HttpResult::ProtocolError, 502, "<html>"},
      {"close", HttpResult::ConnectionError, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ls::test::ScoreServer server({.fault = c.fault});
    ASSERT_TRUE(server.Ok()) << server.Problem();
    HttpClient client;
    client.caBundle = server.CaFile();
    auto request = client.Send(SubmitParams(server));
    RunFrames(client, *request);
    EXPECT_EQ(request->result(), c.result) << request->error();
    EXPECT_EQ(request->responseCode(), c.code);
    EXPECT_TRUE(request->responseText().starts_with(c.answerStart)) << request->responseText();
    EXPECT_FALSE(request->error().empty());
  }

  HttpClient client;
  // With nothing listening, the attempt fails at the TCP connection, earlier than the certificate
  // failures, and gives the same result and code.
  auto refused = client.Send(
      {.method = "POST", .url = "https://127.0.0.1:" + std::to_string(ClosedPort()) + "/x"});
  RunFrames(client, *refused);
  EXPECT_EQ(refused->result(), HttpResult::ConnectionError);
  EXPECT_EQ(refused->responseCode(), 0);
}

// A caller that drops what it sent on success (the stored score) must not see one unless the
// server accepted it: a redirect leaves the upload unsent, and an answer whose headers stop
// mid-line is no answer, whatever its status line said.
TEST(HttpClient, OnlyACompleteTwoHundredAnswerIsASuccess) {
  struct Case {
    std::string fault;
    HttpResult result;
    long code;
  };
  // The cut-headers row pairs code 200 with ConnectionError, so callers must decide by result()
  // and not by the code. The row with an empty fault is the healthy server, which shows that the
  // same upload can succeed.
  const Case cases[] = {
      {"301", HttpResult::ProtocolError, 301},  {"302", HttpResult::ProtocolError, 302},
      {"307", HttpResult::ProtocolError, 307},  {"308", HttpResult::ProtocolError, 308},
      {"loop", HttpResult::ProtocolError, 302}, {"cut-headers", HttpResult::ConnectionError, 200},
      {"", HttpResult::Success, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault.empty() ? "200 ok" : c.fault);
    ls::test::ScoreServer server({.fault = c.fault});
    ASSERT_TRUE(server.Ok()) << server.Problem();
    HttpClient client;
    client.caBundle = server.CaFile();
    auto request = client.Send(SubmitParams(server));
    RunFrames(client, *request);
    // Comparing names instead of enum values makes a mismatch print as readable words.
    EXPECT_STREQ(ls::HttpResultName(request->result()), ls::HttpResultName(c.result))
        << request->error();
    EXPECT_EQ(request->responseCode(), c.code);
    // The error text is empty exactly when the request succeeded, so each failing row has to
    // explain itself.
    EXPECT_EQ(request->error().empty(), c.result == HttpResult::Success) << request->error();
    // The POST went out once and was not sent on to where the redirect points.
    if (c.fault != "cut-headers") {
      EXPECT_EQ(server.Received().size(), 1u);
    }
  }
}

// Following a redirect would send the upload a second time, somewhere the game never chose.
TEST(HttpClient, RedirectOfAPostIsNotFollowed) {
  ls::test::ScoreServer server;
  ASSERT_TRUE(server.Ok()) << server.Problem();
  HttpClient client;
  client.caBundle = server.CaFile();
  auto params = SubmitParams(server);
  params.url = server.BaseUrl() + "/moved";
  auto request = client.Send(params);
  RunFrames(client, *request);
  // A 307 asks the client to repeat the same method and body at the new address, so following it
  // would really upload the score again.
  EXPECT_EQ(request->responseCode(), 307);
  auto received = server.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]["path"], "/moved");
}

TEST(HttpClient, EmptyUrlFailsAtOnceAndIsRecorded) {
  HttpClient client;
  auto request = client.Send({.method = "POST", .url = "", .body = "{}"});
  // Done without a single Poll: the request never becomes active, yet it still gets an entry in
  // the record.
  EXPECT_TRUE(request->IsDone());
  EXPECT_EQ(request->result(), HttpResult::ConnectionError);
  EXPECT_EQ(request->responseCode(), 0);
  EXPECT_EQ(client.ActiveCount(), 0u);
  ASSERT_EQ(client.ToJson().size(), 1u);
  EXPECT_EQ(client.ToJson()[0]["result"], "connectionError");
}

TEST(HttpClient, HeaderWithLineBreakIsRefused) {
  HttpClient client;
  auto request = client.Send({.method = "POST",
                              .url = "https://127.0.0.1:1/x",
                              .headers = {{"X-Api-Key", "abc\r\nX-Evil: 1"}}});
  // A line break inside a value would start a further header line on the wire. Send refuses the
  // request itself, so it is done although no frame has run.
  EXPECT_TRUE(request->IsDone());
  EXPECT_EQ(request->result(), HttpResult::ConnectionError);
}

TEST(HttpClient, RecordsEveryRequestForTheDump) {
  ls::test::ScoreServer server;
  ASSERT_TRUE(server.Ok()) << server.Problem();
  HttpClient client;
  client.caBundle = server.CaFile();
  auto first = client.Send(SubmitParams(server));
  // Read before the first Poll, so the entry is made by Send and completed later with the result.
  EXPECT_EQ(client.ToJson()[0]["result"], "inProgress") << "recorded before it finishes";
  RunFrames(client, *first);
  // One after the other: two at once may reach the server in either order.
  auto second = client.Send(SubmitParams(server));
  RunFrames(client, *second);

  const auto dump = client.ToJson();
  ASSERT_EQ(dump.size(), 2u);
  const nlohmann::ordered_json expected = {
      {"method", "POST"},
      {"url", server.SubmitUrl()},
      {"headers", {{"Content-Type", "application/json"}, {"X-Api-Key", "<redacted>"}}},
      {"body", kBody},
      {"result", "success"},
      {"code", 200},
      {"response", R"({"status":"success","description":"Score submitted","highScore":true})"}};
  // Comparing the dumped text makes the order of the keys part of the check. The API key has to
  // appear redacted, while the other header is kept as sent.
  EXPECT_EQ(dump[0].dump(), expected.dump());
  // The same score sent again is no longer a high score, so this answer also shows that each
  // record holds its own response.
  EXPECT_EQ(dump[1]["response"],
            R"({"status":"success","description":"Score submitted","highScore":false})");
}

// Bytes that are not UTF-8 must not make the dump writer throw.
TEST(HttpClient, DumpSurvivesTextThatIsNotUtf8) {
  HttpClient client;
  // The empty URL ends the request at once, so no server is needed, but the body is still
  // recorded. FF and FE never occur in UTF-8 and C0 AF is an invalid pair, while E2 82 AC is a
  // proper three-byte character that has to survive. By default the JSON library throws when it
  // dumps invalid text.
  client.Send({.method = "POST", .url = "", .body = "name \xff\xfe \xc0\xaf ok \xe2\x82\xac"});
  std::string text;
  ASSERT_NO_THROW(text = client.ToJson().dump());
  EXPECT_NE(text.find("ok \xe2\x82\xac"), std::string::npos) << "valid characters are kept";
}

TEST(HttpClient, ApiKeyNeverReachesTheDumpOrTheLog) {
  const std::string key = "k3y-that-must-stay-hidden";
  ls::test::ScoreServer server({.apiKey = key});
  ASSERT_TRUE(server.Ok()) << server.Problem();
  // The log is shared by the whole program, so it is emptied first and the lines read below belong
  // to this test.
  ls::Log::Clear();

  HttpClient client;
  client.caBundle = server.CaFile();
  auto good = client.Send(SubmitParams(server));
  // A failure is logged with its URL; a key that ended up in a query must not come with it.
  auto failed = client.Send(
      {.method = "POST",
       .url = "https://127.0.0.1:" + std::to_string(ClosedPort()) + "/submit?key=" + key,
       .headers = {{"x-api-key", key}}});
  RunFrames(client, *good);
  // Both requests share one client, so the frames run for the first have moved this one along too;
  // if it is already done, the loop ends at once.
  RunFrames(client, *failed);
  ASSERT_EQ(good->result(), HttpResult::Success) << good->error();
  ASSERT_EQ(failed->result(), HttpResult::ConnectionError);

  const std::string dump = client.ToJson().dump();
  EXPECT_EQ(dump.find(key), std::string::npos) << dump;
  EXPECT_NE(dump.find("<redacted>"), std::string::npos);
  // Without this flag the search for the key would also pass on an empty log. The failed URL must
  // be there up to "key=", with the value gone.
  bool loggedFailure = false;
  for (const ls::LogLine& line : ls::Log::Lines()) {
    EXPECT_EQ(line.text.find(key), std::string::npos) << line.text;
    loggedFailure = loggedFailure || line.text.find("/submit?key=") != std::string::npos;
  }
  EXPECT_TRUE(loggedFailure) << "the failed request is logged";
  // Hiding applies to the records only; the server must still receive the real key.
  EXPECT_EQ(server.Received().at(0)["apiKey"], key) << "the key itself was sent";
}

TEST(HttpClient, ShuttingDownEndsRequestsInFlight) {
  ls::test::ScoreServer server({.fault = "slow", .delaySeconds = 6});
  ASSERT_TRUE(server.Ok()) << server.Problem();
  // Declared outside the block so that the request outlives its client and can be examined after
  // the client is destroyed.
  std::shared_ptr<HttpRequest> request;
  {
    HttpClient client;
    client.caBundle = server.CaFile();
    request = client.Send(SubmitParams(server));
    // One Poll sets the transfer going, and the server's delay of 6 seconds keeps it unfinished
    // when the client is destroyed. The destructor has to finish the request, or code waiting on
    // IsDone would wait forever.
    client.Poll();
  }
  EXPECT_TRUE(request->IsDone());
  EXPECT_EQ(request->result(), HttpResult::ConnectionError);
}

}  // namespace
