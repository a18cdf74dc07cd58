// The player's drag look-around, the tap-mode pan and the free-look component.
#include "game/player/mouse_look.h"
#include "tests/game/level/level_fixture.h"

namespace lockshot::test {
namespace {

class LookAroundTest : public LevelTest {
 protected:
  // One frame in which finger 0 moves by `pixels` (the touch controls' axes read 0.05 per pixel).
  // The finger goes down in a frame of its own: a touch that begins moves nothing.
  void Drag(ls::Vec2 pixels) {
    if (!engine().input.FindTouch(0)) {
      engine().beforeFrame = [this] { engine().input.TouchDown(0, ls::Vec2(640, 360)); };
      Frames(1);
    }
    engine().beforeFrame = [this, pixels] {
      ls::Input& in = engine().input;
      in.TouchMove(0, in.FindTouch(0)->position + pixels);
    };
    Frames(1);
    engine().beforeFrame = nullptr;
  }
  // Past the prompt, with the view free to turn.
  void StartAiming(const std::string& settings, const std::string& player) {
    ASSERT_TRUE(LoadLevel(R"("countdownTime": 30)" + (settings.empty() ? "" : ", " + settings),
                          R"({"name": "PanTarget", "position": [10, 1.6, 10]})", player));
    ASSERT_TRUE(StepUntil([&] { return Player().canMouseLook; }, 400));
  }
  ls::SceneObject& Holder() { return *Player().camHolder; }
};

TEST_F(LookAroundTest, SmoothingFollowsTheDragAtOneOverSmoothing) {
  struct Case {
    float smoothing;
    float afterDrag;   // yaw after one frame of 100 pixels (5 axis units) at sensitivity 1
    float afterPause;  // and after one more frame without movement
  } cases[] = {
      {1, 5, 5},                 // no smoothing: at once, and nothing after
      {0.5f, 2.5f, 2.5f},        // below 1 the factor is still capped at 1
      {3, 5, 5 + 5.0f * 2 / 3},  // a third of the way each frame, then easing off
      {0, 0, 0},                 // that axis stops turning
  };
  for (const Case& c : cases) {
    std::string s = std::to_string(c.smoothing);
    StartAiming("", R"("sensitivity": [1, 1], "smoothing": [)" + s + ", " + s + "]");
    Drag({100, 0});
    EXPECT_NEAR(Player()._mouseAbsolute.x, c.afterDrag, 1e-4) << "smoothing " << c.smoothing;
    Frames(1);
    EXPECT_NEAR(Player()._mouseAbsolute.x, c.afterPause, 1e-4) << "smoothing " << c.smoothing;
  }
}

TEST_F(LookAroundTest, YawTurnsAboutWorldUpAndPitchIsClampedOneFrameLate) {
  StartAiming("", R"("sensitivity": [1, 1], "smoothing": [1, 1], "clampInDegrees": [360, 40])");
  // 1200 pixels to the right: 60 degrees of yaw, unlimited at a clamp of 360.
  for (int i = 0; i < 4; ++i) Drag({1200, 0});
  EXPECT_NEAR(Player()._mouseAbsolute.x, 240, 1e-3);
  ls::Vec3 forward = Holder().Forward();
  EXPECT_NEAR(std::atan2(forward.x, forward.z), glm::radians(-120.0f), 1e-3);

  // 30 degrees up against a limit of 20: shown for one frame, pulled back on the next.
  Drag({0, 600});
  EXPECT_NEAR(Player()._mouseAbsolute.y, 20, 1e-4);
  EXPECT_NEAR(glm::degrees(std::asin(Holder().Forward().y)), 30, 0.05);
  Frames(1);
  EXPECT_NEAR(glm::degrees(std::asin(Holder().Forward().y)), 20, 0.05);
}

TEST_F(LookAroundTest, YawClampHoldsBothWays) {
  StartAiming("", R"("sensitivity": [1, 1], "smoothing": [1, 1], "clampInDegrees": [90, 180])");
  Drag({-2000, 0});
  EXPECT_NEAR(Player()._mouseAbsolute.x, -45, 1e-4);
  Drag({4000, 0});
  EXPECT_NEAR(Player()._mouseAbsolute.x, 45, 1e-4);
}

TEST_F(LookAroundTest, NoLookBeforeAimingNorDuringAShotSequence) {
  ASSERT_TRUE(LoadLevel(R"("countdownTime": 30)"));
  Drag({400, 0});
  EXPECT_FLOAT_EQ(Player()._mouseAbsolute.x, 0);
  ASSERT_TRUE(StepUntil([&] { return Player().canMouseLook; }, 400));
  Player().deadeye = true;
  Drag({400, 0});
  EXPECT_FLOAT_EQ(Player()._mouseAbsolute.x, 0);
}

TEST_F(LookAroundTest, PauseStopsThePlayerController) {
  StartAiming("", "");
  GM().paused = true;
  Drag({400, 0});
  EXPECT_FLOAT_EQ(Player()._mouseAbsolute.x, 0);
}

TEST_F(LookAroundTest, TapModeNeverDragsButPansOnceTowardsItsPointAndStopsWithAiming) {
  // The scene keeps locking and the pan closed during the prompt.
  StartAiming(R"("isTouch": true, "countdownTime": 2, "targeting": false)",
              R"("cinematicCamTarget": "@/PanTarget", "cinematicCamAnimDuration": 1.5)");
  Player().canMouseLook = true;
  Drag({800, 300});
  EXPECT_FLOAT_EQ(Player()._mouseAbsolute.x, 0);
  EXPECT_TRUE(Player().isTweeningCinematicaly);
  EXPECT_TRUE(Player().CinematicTween.IsAlive());
  // Aiming ends after two real seconds, before the 1.5 scaled seconds of the pan are over.
  ASSERT_TRUE(StepUntil([&] { return GM().aimingDone; }, 400));
  Frames(1);
  EXPECT_FALSE(Player().CinematicTween.IsAlive());
  ls::Vec3 stopped = Holder().Forward();
  EXPECT_GT(stopped.x, 0.1f);
  ls::Vec3 towards = glm::normalize(ls::Vec3(10, 0, 10));
  EXPECT_LT(glm::dot(stopped, towards), 0.9999f) << "stopped where it was, not completed";
  Frames(60);
  EXPECT_NEAR(glm::length(Holder().Forward() - stopped), 0, 1e-5);
}

TEST_F(LookAroundTest, FirstFrameCopiesTheLevelReferences) {
  ASSERT_TRUE(LoadLevel(""));
  Frames(1);
  EXPECT_EQ(Player().GM.Get(), &GM());
  EXPECT_EQ(Player().targMan.Get(), &Targets());
  EXPECT_EQ(Player().aHandler.Get(), GM().aHandler.Get());
}

TEST_F(LookAroundTest, KillCamIsDrawnThreeTimesInEleven) {
  int withKillCam = 0;
  const int runs = 220;
  for (int i = 0; i < runs; ++i) {
    engine().random.Seed(i);
    ASSERT_TRUE(LoadLevel(""));
    Frames(1);
    withKillCam += Player().useKillCam;
  }
  EXPECT_NEAR(withKillCam, runs * 3 / 11, 20);
}

// ---- the free-look component -----------------------------------------------------------------

TEST(ClampAngleTest, WrapsOnceThenClamps) {
  struct Case {
    float angle, min, max, expected;
  } cases[] = {{-400, -360, 360, -40}, {400, -360, 360, 40}, {-30, -60, 60, -30},
               {90, -60, 60, 60},      {-700, -60, 60, -60}, {370, 0, 20, 10}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(MouseLook::ClampAngle(c.angle, c.min, c.max), c.expected) << c.angle;
}

TEST_F(LookAroundTest, FreeLookTurnsByTheEngineMouseAndRestsDuringAShotSequence) {
  ASSERT_TRUE(LoadLevel("", R"({"name": "Turret", "rotation": [0, 90, 0], "components": [
      {"type": "MouseLook", "player": "@/Player#PlayerDeadZoneAim", "maximumY": 30}]})"));
  Frames(1);
  auto* look = Find<MouseLook>("/Turret");
  auto move = [&](ls::Vec2 delta) {
    engine().beforeFrame = [&, delta] { engine().input.MoveMouse(delta); };
    Frames(1);
    engine().beforeFrame = nullptr;
  };
  move({1, 3});  // 15 degrees of yaw, 45 of pitch clamped to 30
  EXPECT_FLOAT_EQ(look->rotationX, 15);
  EXPECT_FLOAT_EQ(look->rotationY, 30);
  ls::Vec3 forward = look->Object().Forward();
  EXPECT_NEAR(glm::degrees(std::asin(forward.y)), 30, 0.05);
  Player().deadeye = true;
  move({2, -2});
  EXPECT_FLOAT_EQ(look->rotationX, 15);
  Player().deadeye = false;
  move({1, 0});
  EXPECT_FLOAT_EQ(look->rotationX, 30) << "resumes from its stored angles";
}

}  // namespace
}  // namespace lockshot::test
