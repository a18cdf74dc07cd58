// The score service's stored score, its single instance, the launch-link entry and the upload's
// body.
#include <clocale>

#include <gtest/gtest.h>

#include "tests/game/score_service/score_service_fixture.h"

namespace lockshot::test {
namespace {

using WebManagerTest = ScoreServiceTest;

// The two scores are stored in every case and only the flag differs, so the flag alone decides the
// outcome. "flag 2" expects 0, which means the flag must be exactly 1, not merely nonzero. The
// scene gives 77 and 1.5; a result of 0 therefore shows that Initialize overwrites the scene's
// values when it finds no flagged score.
TEST_F(WebManagerTest, InitializeBringsBackOnlyAFlaggedScore) {
  struct Case {
    const char* name;
    bool flag;
    int32_t flagValue;
    int32_t expectedPrimary;
    float expectedSecondary;
  };
  const Case cases[] = {{"flag absent", false, 0, 0, 0.0f},
                        {"flag 0", true, 0, 0, 0.0f},
                        {"flag 2", true, 2, 0, 0.0f},
                        {"flag 1", true, 1, 2500, 4.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    // The store keeps its contents across Start, so without this a case would inherit the flag of
    // the one before it.
    store().DeleteAll();
    if (c.flag) store().SetInt("e31yd", c.flagValue);
    store().SetInt("grwh33", 2500);
    store().SetFloat("3543d232ee23", 4.25f);
    WebManager* web = LoadService(R"("PrimaryScoreInt": 77, "SecondaryScoreFloat": 1.5)");
    ASSERT_NE(web, nullptr);
    web->Initialize();
    EXPECT_EQ(web->PrimaryScoreInt, c.expectedPrimary);
    EXPECT_EQ(web->SecondaryScoreFloat, c.expectedSecondary);
  }
}

TEST_F(WebManagerTest, InitializeRunsOnceAndSurvivesSceneLoads) {
  WebManager* web = LoadService();
  ASSERT_NE(web, nullptr);
  web->Initialize();
  EXPECT_TRUE(web->initialized);
  EXPECT_EQ(Links().ListenerCount(), 1u);

  // Written after the first Initialize: a second pass that read the store would bring back 900.
  // The score staying 0 and the listener count staying 1 show that the second call does nothing,
  // so one link is not handled twice.
  store().SetInt("e31yd", 1);
  store().SetInt("grwh33", 900);
  web->Initialize();
  EXPECT_EQ(Links().ListenerCount(), 1u);
  EXPECT_EQ(web->PrimaryScoreInt, 0);

  ASSERT_TRUE(Load("First"));
  EXPECT_EQ(WebManager::Instance(engine()), web);
  EXPECT_EQ(engine().PathOf(&web->Object()), "/WebManager");
}

TEST_F(WebManagerTest, IsSandboxChoosesTheServerSettings) {
  // Each sandbox value differs from its live counterpart, so a service that mixed the two sets
  // would fail on the member it took from the wrong one.
  const std::string servers = R"("sandboxPostURL": "https://sandbox.test/papi/v1/submit_result",
      "sandboxID": "sandbox-key", "sandboxGameID": 5,
      "livePostURL": "https://live.test/papi/v1/submit_result", "liveID": "live-key",
      "liveGameID": 9)";
  for (bool sandbox : {false, true}) {
    Start();
    WebManager* web = LoadService(servers + R"(, "isSandbox": )" + (sandbox ? "true" : "false"));
    ASSERT_NE(web, nullptr);
    web->Initialize();
    EXPECT_EQ(web->postScoreUrl, sandbox ? "https://sandbox.test/papi/v1/submit_result"
                                         : "https://live.test/papi/v1/submit_result");
    EXPECT_EQ(web->id, sandbox ? "sandbox-key" : "live-key");
    EXPECT_EQ(web->gameID, sandbox ? 5 : 9);
  }
}

TEST_F(WebManagerTest, PersistedScoresSurviveARestartAndResetClearsThem) {
  WebManager* web = LoadService();
  ASSERT_NE(web, nullptr);
  web->Initialize();
  web->PrimaryScoreInt = 1500;
  web->SecondaryScoreFloat = 7.5f;
  web->PersistScores();
  EXPECT_TRUE(web->HasSavedScore());
  EXPECT_TRUE(web->ShouldUploadScores());

  // Start stands for the restart: the service is new, and the store is all that carries 1500 and
  // 7.5 over to it.
  Start();
  web = LoadService();
  web->Initialize();
  EXPECT_EQ(web->PrimaryScoreInt, 1500);
  EXPECT_EQ(web->SecondaryScoreFloat, 7.5f);
  web->ResetScores();
  // The fallback of -1 tells a key that holds a written 0 from a key that is missing; ResetScores
  // has to leave zeros behind, not gaps.
  for (const char* key : {"e31yd", "grwh33", "nfsbrnsi"}) EXPECT_EQ(store().GetInt(key, -1), 0);
  EXPECT_EQ(store().GetFloat("3543d232ee23", -1.0f), 0.0f);

  Start();
  web = LoadService();
  web->Initialize();
  EXPECT_FALSE(web->HasSavedScore());
  EXPECT_EQ(web->PrimaryScoreInt, 0);
  EXPECT_EQ(web->SecondaryScoreFloat, 0.0f);
}

TEST_F(WebManagerTest, InstanceFindsTheSceneServiceOrMakesOneWithDefaults) {
  WebManager* web = LoadService(R"("firstSceneName": "Elsewhere")");
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->firstSceneName, "Elsewhere");
  EXPECT_EQ(WebManager::Instance(engine()), web);

  // Asked in the same frame as the destroy, while the dying object is still in the scene: the
  // answer must be an instance that outlives the frame.
  engine().Destroy(&web->Object());
  WebManager* made = WebManager::Instance(engine());
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, web);
  EXPECT_EQ(made->Object().name, "WebManager (Singleton)");
  EXPECT_EQ(made->postScoreUrl, "https://127.0.0.1:8443/papi/v1/submit_result");
  EXPECT_EQ(made->livePostURL, "");
  // The frame completes the destroy. The next two checks then show that the made service is still
  // the answer and that asking again added no second one.
  game->Frames(1);
  EXPECT_EQ(WebManager::Instance(engine()), made);
  EXPECT_EQ(engine().FindAllActive<WebManager>(), std::vector<WebManager*>{made});

  // Asked after the destroyed one is gone altogether.
  engine().Destroy(&made->Object());
  game->Frames(1);
  WebManager* remade = WebManager::Instance(engine());
  ASSERT_NE(remade, nullptr);
  EXPECT_EQ(remade->Object().name, "WebManager (Singleton)");
  EXPECT_EQ(WebManager::Instance(engine()), remade);
}

// ---- launch links ----------------------------------------------------------------------------

class LaunchLinkTest : public ScoreServiceTest {
 protected:
  // Initialize subscribes the service to the links, so it has to run before a test delivers one. A
  // failed load is passed on as null for the test's own assertion to report.
  WebManager* Ready(const std::string& settings = "") {
    WebManager* web = LoadService(settings);
    if (web) web->Initialize();
    return web;
  }
};

TEST_F(LaunchLinkTest, FirstLinkWithoutPointsOnlyStartsTheRun) {
  WebManager* web = Ready();
  ASSERT_NE(web, nullptr);
  Links().Deliver("lockshot://play?x=1&vorthamelname=Ann");
  EXPECT_EQ(web->PlayerID, "Ann");
  EXPECT_TRUE(web->challenge);
  EXPECT_FALSE(web->justLoaded);
  EXPECT_TRUE(LogHas("Received dynamic link lockshot://play?x=1&vorthamelname=Ann"));
  EXPECT_TRUE(LogHas("key: x Value: 1"));
  EXPECT_TRUE(LogHas("key: vorthamelname Value: Ann"));
  // A requested scene load shows after one frame in the restart test below, so two frames in the
  // same scene mean that none was requested.
  game->Frames(2);
  EXPECT_EQ(engine().CurrentScene(), "Service");

  // A second link during the run renames the player and does nothing else.
  web->PrimaryScoreInt = 300;
  Links().Deliver("lockshot://play?vorthamelname=Bob");
  EXPECT_EQ(web->PlayerID, "Bob");
  EXPECT_EQ(web->PrimaryScoreInt, 300);
  EXPECT_FALSE(web->justLoaded);
}

TEST_F(LaunchLinkTest, LinkWithoutTheNameChangesNothing) {
  WebManager* web = Ready(R"("PlayerID": "Old")");
  ASSERT_NE(web, nullptr);
  // A nonzero score makes a reset visible. Both links go to the same service, so the first must
  // leave it untouched for the second to start from the same state.
  web->PrimaryScoreInt = 40;
  for (const char* url : {"lockshot://play?VorthamelName=Ann", "lockshot://play"}) {
    Links().Deliver(url);
    EXPECT_EQ(web->PlayerID, "Old") << url;
    EXPECT_FALSE(web->challenge) << url;
    EXPECT_EQ(web->PrimaryScoreInt, 40) << url;
  }
  game->Frames(2);
  EXPECT_EQ(engine().CurrentScene(), "Service");
}

TEST_F(LaunchLinkTest, PointsFromBeforeRestartAtTheFirstScene) {
  struct Case {
    const char* name;
    bool stored;
    int32_t expectedPrimary;
    float expectedSecondary;
  };
  for (const Case& c :
       {Case{"nothing stored", false, 0, 0.0f}, Case{"stored", true, 2500, 4.25f}}) {
    SCOPED_TRACE(c.name);
    Start();
    store().DeleteAll();
    WebManager* web = Ready();
    ASSERT_NE(web, nullptr);
    // Stored only after Ready has run Initialize on an empty store, so 2500 and 4.25 can reach the
    // service only through the handling of the link.
    if (c.stored) {
      store().SetInt("e31yd", 1);
      store().SetInt("grwh33", 2500);
      store().SetFloat("3543d232ee23", 4.25f);
    }
    web->PrimaryScoreInt = 0;
    // The primary score is 0, so the 0.5 here is the only sign of earlier points, and it is enough
    // to cause the restart. The link then replaces it with 4.25 when a score is stored and with 0
    // when none is.
    web->SecondaryScoreFloat = 0.5f;
    Links().Deliver("lockshot://play?vorthamelname=Ann");
    EXPECT_TRUE(web->justLoaded);
    EXPECT_TRUE(web->challenge);
    EXPECT_EQ(web->PrimaryScoreInt, c.expectedPrimary);
    EXPECT_EQ(web->SecondaryScoreFloat, c.expectedSecondary);
    EXPECT_EQ(store().HasKey("nfsbrnsi"), c.stored);
    if (c.stored) {
      EXPECT_EQ(store().GetInt("nfsbrnsi"), 1);
    }
    game->Frames(1);
    EXPECT_EQ(engine().CurrentScene(), "First");
    EXPECT_EQ(WebManager::Instance(engine()), web);
  }
}

// ---- the upload's body -----------------------------------------------------------------------

TEST(WebManagerBody, SecondaryScoreHasTwoDecimalsAndAPoint) {
  // A locale with a decimal comma, where the machine has one, must not change the text.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the string that the query returned. With
  // none of the listed locales installed, the cases simply run in the current one.
  std::string saved = previous ? previous : "C";
  for (const char* l : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
    if (std::setlocale(LC_ALL, l)) break;
  // 0.125 is exact in binary and lies midway between 0.12 and 0.13, so it pins halves to round up
  // here. -0.004 rounds to zero and must lose its minus sign, as must -0.0; 0.999 carries into the
  // whole part.
  const std::pair<float, const char*> cases[] = {
      {0.0f, "0.00"},   {7.5f, "7.50"},    {4.25f, "4.25"},  {0.125f, "0.13"},
      {0.004f, "0.00"}, {-0.004f, "0.00"}, {-2.5f, "-2.50"}, {12345.678f, "12345.68"},
      {0.999f, "1.00"}, {-0.0f, "0.00"},
  };
  for (auto [value, text] : cases)
    EXPECT_EQ(WebManager::FormatSecondaryScore(value), text) << value;
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(WebManagerTest, BodyHasExactlyFourStringMembers) {
  WebManager* web = LoadService();
  ASSERT_NE(web, nullptr);
  struct Case {
    int32_t gameID;
    const char* name;
    const char* score;
    const char* secondary;
    const char* body;
  };
  // Numbers go out as quoted strings and "%20" stays as it is. The last name holds a quote, a
  // backslash followed by the letter n, a real newline and a tab; the expected body is a raw
  // string, so it shows the escapes exactly as they are sent.
  const Case cases[] = {
      {12, "Ann", "1500", "7.50",
       R"({"game_id":"12","username":"Ann","score":"1500","secondaryScore":"7.50"})"},
      {0, "", "0", "0.00", R"({"game_id":"0","username":"","score":"0","secondaryScore":"0.00"})"},
      {-3, "Ann%20Lee", "-40", "0.50",
       R"({"game_id":"-3","username":"Ann%20Lee","score":"-40","secondaryScore":"0.50"})"},
      {7, "A\"n\\n\nx\ty", "1", "1.00",
       R"({"game_id":"7","username":"A\"n\\n\nx\ty","score":"1","secondaryScore":"1.00"})"},
  };
  for (const Case& c : cases) {
    web->gameID = c.gameID;
    web->PlayerID = c.name;
    // The body takes the score texts from these string members, not from PrimaryScoreInt and
    // SecondaryScoreFloat.
    web->PrimaryScore = c.score;
    web->SecondaryScore = c.secondary;
    const std::string body = web->BuildBody();
    EXPECT_EQ(body, c.body);
    // With exceptions off, malformed text gives a discarded value, which is not an object, so the
    // assertion below reports it together with the body.
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << body;
    EXPECT_EQ(parsed.size(), 4u);
    EXPECT_EQ(parsed["username"], c.name);
  }
}

}  // namespace
}  // namespace lockshot::test
