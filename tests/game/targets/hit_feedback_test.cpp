// Hit feedback: the points pop-up of a hit effect, the look-at that keeps it facing the player,
// the skin blink on the real clock and the haptic pulse of a new effect.
#include <cmath>
#include <string>
#include <vector>

#include "game/targets/color_lerp.h"
#include "game/targets/look_at_target.h"
#include "game/targets/points_pop_up_assign.h"
#include "platform/haptics/haptics_system.h"
#include "tests/game/level/level_fixture.h"

namespace lockshot::test {
namespace {

constexpr const char* kPoints =
    R"("pointsHeadShot": 100, "pointsBodyShot": 50, "pointsLimbShot": 25,
       "pointsPistolShot": 75, "pointsTrapShot": 200, "pointsPropShot": 300)";

// A pop-up as a hit-effect template carries it: the look-at and the points on the root, the text
// below. `components` fixes the order in which their first frames run.
std::string PopUp(const std::string& components) {
  return R"({"name": "PopUp", "components": [)" + components + R"(],
    "children": [{"name": "Text", "components": [{"type": "TextElement"}]}]})";
}
constexpr const char* kLook = R"({"type": "LookAtTarget"})";
constexpr const char* kAssign =
    R"({"type": "PointsPopUpAssign", "targetScript": "@/#LookAtTarget",
        "pointsPopUpText": "@/Text#TextElement"})";

class HitFeedbackTest : public LevelTest {
 protected:
  // A level whose controller holds distinct points per hit kind, past its first frame, so that
  // the player controller holds the controller.
  void StartLevel() {
    Template("PopUp", PopUp(std::string(kLook) + ", " + kAssign));
    Template("PopUpAssignFirst", PopUp(std::string(kAssign) + ", " + kLook));
    ASSERT_TRUE(LoadLevel(kPoints));
    Frames(1);
  }
  ls::SceneObject* Spawn(const std::string& templ, ls::Vec3 at = ls::Vec3(0, 1, 5)) {
    return engine().Copy({templ}, at, ls::Quat(1, 0, 0, 0));
  }
  static std::string PopUpText(ls::SceneObject* popUp) {
    return popUp->Child("Text")->Find<ls::TextElement>()->text;
  }
};

TEST_F(HitFeedbackTest, PopUpShowsThePointsOfItsLastSetFlag) {
  StartLevel();
  struct Case {
    std::vector<bool PointsPopUpAssign::*> flags;
    const char* text;
  };
  using P = PointsPopUpAssign;
  const Case cases[] = {
      {{}, "+0"},
      {{&P::isHead}, "+100"},
      {{&P::isBody}, "+50"},
      {{&P::isLimb}, "+25"},
      {{&P::isPistol}, "+75"},
      {{&P::isTrap}, "+200"},
      {{&P::isProp}, "+300"},
      {{&P::isHead, &P::isProp}, "+300"},
      {{&P::isTrap, &P::isBody}, "+200"},
  };
  for (const Case& c : cases) {
    ls::SceneObject* popUp = Spawn("PopUp");
    P* assign = popUp->Find<P>();
    for (bool P::*flag : c.flags) assign->*flag = true;  // as the template would have them
    Frames(1);
    EXPECT_EQ(PopUpText(popUp), c.text) << c.text;
    EXPECT_EQ(assign->GM.Get(), &GM());
  }
}

// The engine promises no order among one new object's first frames: the pop-up must find the
// player whether its look-at has already run or not.
TEST_F(HitFeedbackTest, PopUpReachesThePlayerWhicheverFirstFrameRunsFirst) {
  StartLevel();
  for (const char* templ : {"PopUp", "PopUpAssignFirst"}) {
    ls::SceneObject* popUp = Spawn(templ);
    popUp->Find<PointsPopUpAssign>()->isLimb = true;
    Frames(1);
    EXPECT_EQ(PopUpText(popUp), "+25") << templ;
    EXPECT_EQ(popUp->Find<PointsPopUpAssign>()->GM.Get(), &GM()) << templ;
    EXPECT_EQ(popUp->Find<LookAtTarget>()->target.Get(), engine().FindByPath("/Player")) << templ;
  }
}

TEST_F(HitFeedbackTest, LookAtFacesTheActivePlayerAndStopsWhenItIsGone) {
  // An inactive object of the same name comes first in the scene and must be passed over.
  Scene("Look", R"([
    {"name": "Player", "active": false, "position": [0, 0, -30]},
    {"name": "Player", "position": [0, 0, 0]},
    {"name": "Marker", "position": [0, 2, 10], "components": [{"type": "LookAtTarget"}]}])");
  ASSERT_TRUE(game->Load("Look"));
  Frames(1);
  ls::SceneObject& marker = *engine().FindByPath("/Marker");
  ls::SceneObject& player = *engine().FindByPath("/Player[1]");
  EXPECT_EQ(marker.Find<LookAtTarget>()->target.Get(), &player);
  auto facing = [&] {
    ls::Vec3 wanted = glm::normalize(player.Position() - marker.Position());
    return glm::dot(marker.Forward(), wanted);
  };
  EXPECT_NEAR(facing(), 1, 1e-5);
  EXPECT_NEAR(marker.Right().y, 0, 1e-5);  // world up as the up hint: no roll

  player.SetPosition({8, -3, 4});  // pitch and yaw both change: a full look-at
  Frames(1);
  EXPECT_NEAR(facing(), 1, 1e-5);

  const ls::Quat last = marker.Rotation();
  engine().Destroy(&player);
  Frames(3);
  EXPECT_EQ(marker.Find<LookAtTarget>()->target.Get(), nullptr);
  EXPECT_EQ(marker.Rotation(), last);
}

// Two skins of one character, resting black, blinking towards an exact colour so that reaching
// it can be compared exactly.
constexpr const char* kBlinker = R"([
  {"name": "Enemy", "components": [{"type": "ColorLerp", "speed": 1,
     "startColor": [0, 0, 0, 1], "endColor": [1, 0.5, 0.25, 1],
     "skins": ["material:EnemySkin", "material:CivilianSkin"]}]}])";

class ColorLerpTest : public LevelTest {
 protected:
  void Start() {
    Scene("Blink", kBlinker);
    ASSERT_TRUE(game->Load("Blink"));
    Frames(1, kDt);
  }
  ColorLerp& Blinker() { return *Find<ColorLerp>("/Enemy"); }
  ls::Color Skin(const char* name) { return ls::FindMaterial(engine(), name)->color; }
  // A frame time that sums exactly, so the real clock passes whole seconds exactly.
  static constexpr float kDt = 0.25f;
  static constexpr ls::Color kStart{0, 0, 0, 1};
  static constexpr ls::Color kEnd{1, 0.5f, 0.25f, 1};
};

TEST_F(ColorLerpTest, BlinksOnTheRealClockWhileTheLevelIsFrozen) {
  Start();
  EXPECT_EQ(Skin("EnemySkin"), kStart);  // painted on the first frame, before any blink
  engine().time.timeScale = 0;
  const double frozenAt = engine().time.time;
  Blinker().blink = true;
  std::vector<double> atEnd;
  for (int i = 0; i < 24; ++i) {  // six real seconds
    Frames(1, kDt);
    const double t = engine().time.realtimeSinceStartup;
    const float p = static_cast<float>(1 - std::abs(std::fmod(t, 2.0) - 1));
    const ls::Color c = Skin("EnemySkin");
    EXPECT_FLOAT_EQ(c.r, p) << t;
    EXPECT_FLOAT_EQ(c.g, 0.5f * p) << t;
    EXPECT_EQ(Skin("CivilianSkin"), c) << t;
    if (c == kEnd) atEnd.push_back(t);
  }
  EXPECT_FALSE(Blinker().blink);
  ASSERT_EQ(atEnd.size(), 3u);
  EXPECT_EQ(atEnd[1] - atEnd[0], 2.0);
  EXPECT_EQ(atEnd[2] - atEnd[1], 2.0);
  EXPECT_EQ(engine().time.time, frozenAt);  // the game itself stood still throughout
}

TEST_F(ColorLerpTest, OneStopEndsEveryBlinkAndRestoresTheStartColourExactly) {
  Start();
  const size_t others = engine().Routines().Count();
  Blinker().blink = true;
  Frames(1, kDt);
  Blinker().blink = true;
  Frames(2, kDt);
  EXPECT_EQ(engine().Routines().Count(), others + 2);
  // Both paint the same colour, so two requests blink like one.
  const double t = engine().time.realtimeSinceStartup;
  EXPECT_FLOAT_EQ(Skin("EnemySkin").r, static_cast<float>(1 - std::abs(std::fmod(t, 2.0) - 1)));

  Frames(1, kDt);  // a frame where the skins are away from the start colour
  ASSERT_NE(Skin("EnemySkin"), kStart);
  Blinker().StopBlink();
  EXPECT_FALSE(Blinker().IsRoutineRunning("ColorFlash"));
  EXPECT_EQ(engine().Routines().Count(), others);
  EXPECT_EQ(Skin("EnemySkin"), kStart);
  EXPECT_EQ(Skin("CivilianSkin"), kStart);
  Frames(8, kDt);  // nothing left to paint them again
  EXPECT_EQ(Skin("EnemySkin"), kStart);
  EXPECT_EQ(Skin("CivilianSkin"), kStart);

  Blinker().StopBlink();  // when resting it only resets the colours
  EXPECT_EQ(Skin("EnemySkin"), kStart);
}

TEST_F(HitFeedbackTest, AnEffectPulsesOnceWhenItFirstBecomesActive) {
  Scene("Pulse", R"([{"name": "Effect", "active": false, "components": [
    {"type": "SimpleTaptic"}]}])");
  ASSERT_TRUE(game->Load("Pulse"));
  Frames(3);
  EXPECT_EQ(game->Dump()["haptics"], ls::Json::array());
  engine().FindByPath("/Effect")->SetActive(true);
  Frames(3);
  EXPECT_EQ(game->Dump()["haptics"], ls::Json::parse(R"(["heavy"])"));
  // Shown again later, the same effect has had its first frame already.
  engine().FindByPath("/Effect")->SetActive(false);
  Frames(1);
  engine().FindByPath("/Effect")->SetActive(true);
  Frames(3);
  EXPECT_EQ(game->Dump()["haptics"], ls::Json::parse(R"(["heavy"])"));
}

}  // namespace
}  // namespace lockshot::test
