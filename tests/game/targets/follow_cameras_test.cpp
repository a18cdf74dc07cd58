// The follow camera (Space picks the next object, yaw and height ease towards the target's) and
// the death camera that widens its own view from the main camera's.
#include <string>

#include "game/targets/camera_follow.h"
#include "tests/game/level/level_fixture.h"

namespace lockshot::test {
namespace {

class FollowCamerasTest : public LevelTest {
 protected:
  void LoadScene(const std::string& objects) {
    Scene("Cameras", objects);
    ASSERT_TRUE(game->Load("Cameras"));
  }
  void PressSpace(float dt = 1.0f / 60.0f) {
    engine().beforeFrame = [this] { engine().input.PressKey(ls::Key::Space); };
    Frames(1, dt);
    engine().beforeFrame = nullptr;
  }
  ls::SceneObject* At(const std::string& path) { return engine().FindByPath(path); }
  CameraFollow& Follow() { return *Find<CameraFollow>("/Follow"); }
};

TEST_F(FollowCamerasTest, SpacePicksTheNextTargetAndWrapsAfterTheLast) {
  LoadScene(R"([
    {"name": "A", "position": [0, 0, 10]}, {"name": "B", "position": [5, 0, 10]},
    {"name": "C", "position": [-5, 0, 10]},
    {"name": "Follow", "components": [{"type": "CameraFollow", "targetId": 1,
       "targets": ["@/A", "@/B", "@/C"]}]}])");
  Frames(1);
  EXPECT_EQ(Follow().target.Get(), At("/B"));
  Frames(5);  // no key, no change
  EXPECT_EQ(Follow().targetId, 1);
  PressSpace();
  EXPECT_EQ(Follow().targetId, 2);
  EXPECT_EQ(Follow().target.Get(), At("/C"));
  PressSpace();
  EXPECT_EQ(Follow().targetId, 0);
  EXPECT_EQ(Follow().target.Get(), At("/A"));
  PressSpace();
  EXPECT_EQ(Follow().target.Get(), At("/B"));
}

// One frame of 0.1 s: the yaw moves 3 x 0.1 of the shorter way, the height 2 x 0.1 of the way to
// 5 above the target, and the camera stands `distance` behind the target along its new yaw.
TEST_F(FollowCamerasTest, EasesYawTheShorterWayAndHeightByTheirDamping) {
  struct Case {
    float cameraYaw, targetYaw, yawAfter;
  };
  const Case cases[] = {{0, 90, 27}, {10, 350, 4}, {350, 10, 356}, {0, 0, 0}};
  for (const Case& c : cases) {
    LoadScene(R"([
      {"name": "T", "position": [2, 1, 20], "rotation": [0, )" +
              std::to_string(c.targetYaw) +
              R"(, 0]},
      {"name": "Follow", "rotation": [0, )" +
              std::to_string(c.cameraYaw) +
              R"(, 0], "components": [{"type": "CameraFollow", "targets": ["@/T"]}]}])");
    Frames(1, 0.1f);
    const std::string label = std::to_string(c.cameraYaw) + " to " + std::to_string(c.targetYaw);
    ls::SceneObject& cam = *At("/Follow");
    const ls::Vec3 t = At("/T")->Position();
    const float rad = glm::radians(c.yawAfter);
    EXPECT_NEAR(cam.Position().x, t.x - 10 * std::sin(rad), 1e-3) << label;
    EXPECT_NEAR(cam.Position().z, t.z - 10 * std::cos(rad), 1e-3) << label;
    EXPECT_NEAR(cam.Position().y, 0 + (6 - 0) * 0.2f, 1e-4) << label;
    EXPECT_NEAR(glm::dot(cam.Forward(), glm::normalize(t - cam.Position())), 1, 1e-5) << label;
    // Facing the target from behind keeps the new yaw for the next frame to start from.
    const float yaw = cam.Euler().y;
    EXPECT_NEAR(std::remainder(yaw - c.yawAfter, 360.0f), 0, 1e-3) << label;
  }
}

TEST_F(FollowCamerasTest, FollowKeepsClosingOnAMovingTarget) {
  LoadScene(R"([
    {"name": "T", "position": [0, 0, 20], "rotation": [0, 90, 0]},
    {"name": "Follow", "components": [{"type": "CameraFollow", "targets": ["@/T"]}]}])");
  Frames(2, 0.1f);
  EXPECT_NEAR(At("/Follow")->Euler().y, 27 + 63 * 0.3f, 1e-3);
  EXPECT_NEAR(At("/Follow")->Position().y, 1 + 4 * 0.2f, 1e-4);
  At("/T")->SetPosition({30, 0, 0});
  Frames(200, 0.1f);
  ls::Vec3 behind = ls::Vec3(30, 0, 0) - ls::Vec3(10, 0, 0);
  EXPECT_NEAR(glm::length(At("/Follow")->Position() - (behind + ls::Vec3(0, 5, 0))), 0, 1e-3);
}

TEST_F(FollowCamerasTest, DeathCamWidensItsOwnCameraFromTheMainCamerasView) {
  LoadScene(R"([
    {"name": "Main Camera", "tag": "MainCamera", "components": [
       {"type": "Camera", "fieldOfView": 60}]},
    {"name": "DeathCam", "active": false, "components": [
       {"type": "Camera", "fieldOfView": 40, "depth": 1}, {"type": "DeathCamEnabled"}]}])");
  Frames(3, 0.1f);
  ls::Camera& death = *Find<ls::Camera>("/DeathCam");
  EXPECT_EQ(death.fieldOfView, 40);  // nothing happens before its object is shown
  At("/DeathCam")->SetActive(true);
  Frames(1, 0.1f);
  EXPECT_GT(death.fieldOfView, 60);  // from the main camera's 60, not its own 40
  EXPECT_LT(death.fieldOfView, 76);
  Frames(4, 0.1f);
  EXPECT_EQ(death.fieldOfView, 76);
  Frames(5, 0.1f);
  EXPECT_EQ(death.fieldOfView, 76);
  EXPECT_EQ(Find<ls::Camera>("/Main Camera")->fieldOfView, 60);
}

}  // namespace
}  // namespace lockshot::test
