// The submission screen as the player sees it: its lines, and which of retry and done it offers
// for each kind of answer.
#include <gtest/gtest.h>

#include "tests/game/score_service/score_service_fixture.h"

namespace lockshot::test {
namespace {

// Puts the submission screen next to a service that has no submit URL, so an upload gets its
// failure answer inside the call that starts it, with no frame stepped. Tests start an upload
// through the screen, then hand it further answers, either by calling its callbacks or by raising
// the two response events, and read back the lines and buttons. SetUp initializes the service
// before looking up the screen, and a failed check there keeps the test body from running.
class SubmitScoreUITest : public ScoreServiceTest {
 protected:
  void SetUp() override {
    Scene("Level", R"([
      {"name": "WebManager", "components": [{"type": "WebManager",
        "ScorePostSuccessResponse": "event:ScorePostSuccessResponse",
        "ScorePostFailResponse": "event:ScorePostFailResponse"}]},
      {"name": "Screen", "template": "SubmitScoreScreen"}])");
    ASSERT_TRUE(Load("Level"));
    web = WebManager::Instance(engine());
    // No submit URL: an upload fails at once, without a request.
    web->Initialize();
    screen = engine().FindFirstActive<SubmitScoreUI>();
    ASSERT_NE(screen, nullptr);
  }

  std::string First() const { return screen->firstLineMessage->text; }
  std::string Second() const { return screen->secondLineMessage->text; }
  // These read the object's own active flag, apart from its text: a hidden line may still hold
  // text from an earlier answer.
  bool FirstShown() const { return screen->firstLineMessage->Object().ActiveSelf(); }
  bool SecondShown() const { return screen->secondLineMessage->Object().ActiveSelf(); }
  bool RetryShown() const { return screen->retryButton->ActiveSelf(); }
  bool DoneShown() const { return screen->doneButton->ActiveSelf(); }

  WebManager* web = nullptr;
  SubmitScoreUI* screen = nullptr;
};

TEST_F(SubmitScoreUITest, InitializeShowsTheTotalAndStartsTheUpload) {
  // Set so that its fall to false below shows that the upload has started.
  web->challenge = true;
  web->PrimaryScoreInt = 1500;
  screen->Initialize("1500");
  EXPECT_EQ(screen->finalScoreMessage->text, "Total Score: 1500");
  EXPECT_FALSE(web->challenge);
  // Both scores travel as strings, the secondary one with two decimals even when it is zero.
  EXPECT_TRUE(
      LogHas(R"(JSON: {"game_id":"0","username":"","score":"1500","secondaryScore":"0.00"})"));
  // The screen has to be listening before it starts the upload: here the answer is raised within
  // Initialize and would otherwise be missed.
  EXPECT_EQ(Event("ScorePostSuccessResponse").ListenerCount(), 1u);
  EXPECT_EQ(Event("ScorePostFailResponse").ListenerCount(), 1u);
  // The failure without a URL has already come back through the event.
  EXPECT_EQ(First(), "Score not submitted");
  EXPECT_EQ(Second(), "Can't connect");
  // Neither button is offered for a missing URL. Retry is kept for the fixed failure text, done
  // for a success.
  EXPECT_FALSE(RetryShown());
  EXPECT_FALSE(DoneShown());
  EXPECT_EQ(engine().DumpComponent(*screen)["fields"]["_eventHandlers"],
            nlohmann::ordered_json::parse(
                R"(["event:ScorePostSuccessResponse", "event:ScorePostFailResponse"])"));
}

TEST_F(SubmitScoreUITest, AnswersDecideTheLinesAndButtons) {
  struct Case {
    const char* name;
    bool success;
    const char* answer;
    const char* first;
    const char* second;  // nullptr: not checked
    // The second line is hidden for a success without a high score. A failure shows it even when
    // its text is empty, as in "error not an object".
    bool secondShown, retry, done;
  };
  // Retry appears in one case, the one with kFailureText. The empty answer, the HTML page and the
  // object without the members show the same two lines but no retry, so the lines alone do not
  // tell which failure it was.
  const Case cases[] = {
      {"high score", true,
       R"({"status":"success","description":"Score submitted","highScore":true})",
       "Score submitted", "New High Score!", true, false, true},
      {"no high score", true,
       R"({"status":"success","description":"Score submitted","highScore":false})",
       "Score submitted", "", false, false, true},
      {"high score missing", true, R"({"status":"success","description":"Accepted"})", "Accepted",
       nullptr, false, false, true},
      {"high score null", true, R"({"description":"Accepted","highScore":null})", "Accepted",
       nullptr, false, false, true},
      {"fixed failure text", false, WebManager::kFailureText, "Score not submitted",
       "Can't connect", true, true, false},
      {"404 body", false,
       R"({"status": "failed","description":"Score not submitted","error":{"errorCode": "E404","errorDescription": "No such competition"}})",
       "Score not submitted", "No such competition", true, false, false},
      {"code in another case", false,
       R"({"description":"Score not submitted","error":{"errorCode":"e500","errorDescription":"Busy"}})",
       "Score not submitted", "Busy", true, false, false},
      {"error not an object", false, R"({"description":"Refused","error":"E500"})", "Refused", "",
       true, false, false},
      {"empty answer", false, "", "Score not submitted", "Can't connect", true, false, false},
      {"HTML page", false, "<html><body><h1>502 Bad Gateway</h1></body></html>",
       "Score not submitted", "Can't connect", true, false, false},
      {"object without the members", false, R"({"status":"failed"})", "Score not submitted",
       "Can't connect", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a URL this already puts the screen into its failure state. The answer below must
    // therefore replace everything: in "high score" the second line goes from "Can't connect" to
    // "New High Score!" and the done button appears.
    screen->Initialize("10");
    if (c.success)
      screen->ScorePostSuccessResponseCallback(c.answer);
    else
      screen->ScorePostFailResponseCallback(c.answer);
    EXPECT_EQ(First(), c.first);
    EXPECT_TRUE(FirstShown());
    if (c.second) {
      EXPECT_EQ(Second(), c.second);
    }
    EXPECT_EQ(SecondShown(), c.secondShown);
    EXPECT_EQ(RetryShown(), c.retry);
    EXPECT_EQ(DoneShown(), c.done);
  }
}

TEST_F(SubmitScoreUITest, EventsReachTheScreenUntilItIsDestroyed) {
  screen->Initialize("10");
  Event("ScorePostSuccessResponse")
      .Raise(R"({"status":"success","description":"Score submitted","highScore":true})");
  // Raise calls the listeners directly, so the new text is there without stepping a frame.
  EXPECT_EQ(Second(), "New High Score!");
  Event("ScorePostFailResponse").Raise(WebManager::kFailureText);
  EXPECT_TRUE(RetryShown());

  // The service is a separate object and outlives the screen, so answers can still be raised after
  // the screen has gone. The listener counts are read after one more frame.
  engine().Destroy(&screen->Object());
  game->Frames(1);
  EXPECT_EQ(Event("ScorePostSuccessResponse").ListenerCount(), 0u);
  EXPECT_EQ(Event("ScorePostFailResponse").ListenerCount(), 0u);
  // A later answer (an upload still in flight) goes nowhere and harms nothing.
  Event("ScorePostFailResponse").Raise("{}");
  Event("ScorePostSuccessResponse").Raise("{}");
}

TEST_F(SubmitScoreUITest, RetryButtonStartsAnotherUpload) {
  screen->Initialize("10");
  // Delivered by hand, because the failure that a missing URL causes does not offer retry.
  screen->ScorePostFailResponseCallback(WebManager::kFailureText);
  ASSERT_TRUE(RetryShown());
  // Initialize has already reported its own failure, so the check at the end compares the growth
  // of the list and not its size.
  const size_t errorsBefore = AnalyticsEvents().size();
  web->challenge = true;
  screen->retryButton->Find<ls::Button>()->Click();
  EXPECT_FALSE(web->challenge);
  // The second upload fails at once as well, again for want of a URL, and that answer leaves the
  // button hidden.
  EXPECT_FALSE(RetryShown());
  EXPECT_EQ(AnalyticsEvents().size(), errorsBefore + 1);
}

}  // namespace
}  // namespace lockshot::test
