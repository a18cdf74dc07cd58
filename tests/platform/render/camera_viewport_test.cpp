// Several cameras in one frame: each draws into its viewport in depth order, a full-screen one
// hides those below it, and a viewport's shape is its camera's aspect.
#include <array>
#include <vector>

#include "tests/platform/render/render_fixture.h"

namespace ls::testing {
namespace {

constexpr Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kYellow{1, 1, 0, 1};
constexpr Color kBlack{0, 0, 0, 1};

struct CameraSetup {
  Color background;
  float depth;
  std::array<float, 4> viewport;
};

struct ViewportCase {
  const char* name;
  std::vector<CameraSetup> cameras;
  // What the player sees in each quarter of the screen: upper left, upper right, lower left,
  // lower right.
  std::array<Color, 4> quarters;
  int drawn;  // cameras that cost a view: hidden ones cost nothing
};

constexpr std::array<float, 4> kWhole{0, 0, 1, 1};

void ExpectColour(const Rgb& seen, const Color& want, const char* where) {
  EXPECT_NEAR(seen.r, want.r * 255, 4) << where;
  EXPECT_NEAR(seen.g, want.g * 255, 4) << where;
  EXPECT_NEAR(seen.b, want.b * 255, 4) << where;
}

TEST_F(RenderFixture, CamerasDrawIntoTheirViewportsInDepthOrder) {
  const ViewportCase cases[] = {
      {"a corner camera draws over the main view",
       {{kRed, 0, kWhole}, {kGreen, 1, {0.5f, 0.5f, 0.5f, 0.5f}}},
       {kRed, kGreen, kRed, kRed},
       2},
      {"a full-screen camera hides every camera below it",
       {{kRed, 0, kWhole}, {kGreen, 1, {0, 0, 0.5f, 0.5f}}, {kBlue, 2, kWhole}},
       {kBlue, kBlue, kBlue, kBlue},
       1},
      {"a camera above the full-screen one still shows",
       {{kRed, 0, kWhole}, {kBlue, 1, kWhole}, {kYellow, 2, {0.5f, 0, 0.5f, 0.5f}}},
       {kBlue, kBlue, kBlue, kYellow},
       2},
      {"a corner camera below the main one is hidden",
       {{kRed, 0, kWhole}, {kGreen, -1, {0, 0, 0.5f, 0.5f}}},
       {kRed, kRed, kRed, kRed},
       1},
      {"what no camera covers is black",
       {{kGreen, 0, {0, 0, 0.5f, 1}}},
       {kGreen, kBlack, kGreen, kBlack},
       1},
      {"a viewport past the screen's edges is cut to them",
       {{kGreen, 0, {-1, 0.5f, 3, 9}}},
       {kGreen, kGreen, kBlack, kBlack},
       1},
  };
  for (const ViewportCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SceneObject*> made;
    for (const CameraSetup& setup : c.cameras) {
      SceneObject* o = AddCamera(setup.background, setup.depth);
      o->Find<Camera>()->viewport = setup.viewport;
      made.push_back(o);
    }
    Image frame = Frame();
    ExpectColour(Mean(frame, 0.05f, 0.05f, 0.45f, 0.45f), c.quarters[0], "upper left");
    ExpectColour(Mean(frame, 0.55f, 0.05f, 0.95f, 0.45f), c.quarters[1], "upper right");
    ExpectColour(Mean(frame, 0.05f, 0.55f, 0.45f, 0.95f), c.quarters[2], "lower left");
    ExpectColour(Mean(frame, 0.55f, 0.55f, 0.95f, 0.95f), c.quarters[3], "lower right");
    EXPECT_EQ(render_->GetRenderer().LastStats().views, c.drawn);
    for (SceneObject* o : made) engine_.Destroy(o);
    engine_.Step(1.0f / 60);
  }
}

// A tall strip: a sphere in it must look round, sit where the camera projects it, and the ray
// through that point must run straight at it.
TEST_F(RenderFixture, AViewportGivesItsCameraItsAspectAndItsScreenPoints) {
  AddCamera(kRed, 0, "Backdrop");
  SceneObject* strip = AddCamera(kBlack, 1, "Strip");
  Camera* camera = strip->Find<Camera>();
  camera->viewport = {0.5f, 0, 0.25f, 1};  // 24 x 64 pixels from x = 48
  AddMesh("sphere", {0, 0, 3});
  Image frame = Frame();

  int left = frame.width, right = -1, top = frame.height, bottom = -1;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 48; x < 72; ++x) {
      const uint8_t* p = &frame.rgba[(static_cast<size_t>(y) * frame.width + x) * 4];
      if (p[1] < 60) continue;  // black background; the sphere is grey
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  ASSERT_GE(right, left);
  EXPECT_NEAR(right - left, bottom - top, 2);
  EXPECT_NEAR((left + right) / 2.0f, 59.5f, 1.5f);
  EXPECT_NEAR((top + bottom) / 2.0f, 31.5f, 1.5f);
  // The red main view still shows beside the strip.
  EXPECT_GT(Mean(frame, 0.05f, 0.2f, 0.4f, 0.8f).r, 240);

  Vec3 screen = camera->WorldToScreenPoint({0, 0, 3});
  EXPECT_NEAR(screen.x, 60, 0.01f);
  EXPECT_NEAR(screen.y, 32, 0.01f);
  Ray ray = camera->ScreenPointToRay({60, 32});
  EXPECT_NEAR(ray.direction.z, 1, 1e-5f);
  Ray up = camera->ScreenPointToRay(Vec2(camera->WorldToScreenPoint({0, 1, 3})));
  EXPECT_NEAR(glm::dot(glm::normalize(Vec3(0, 1, 3)), up.direction), 1, 1e-5f);
}

}  // namespace
}  // namespace ls::testing
