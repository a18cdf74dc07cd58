// World-space canvases photographed the way a headless run does: drawn in the scene where the
// canvas object stands, the right way round from the side it faces, behind what stands in front
// of it, with the screen overlay still on top.
#include "platform/core/camera.h"
#include "platform/render/render.h"
#include "tests/platform/ui/ui_fixture.h"

namespace ls::test {
namespace {

class WorldCanvasTest : public UiFixture {
 protected:
  WorldCanvasTest() : UiFixture(/*drawn=*/true) { RegisterCoreComponents(); }

  // A camera at the origin looking along +z over black, and a 2 x 1 unit canvas 5 units ahead
  // whose left half (as its reader sees it) is red and right half green.
  std::string Scene(const std::string& canvasRotation, const std::string& extra = "") {
    return R"([{"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera",
                 "backgroundColor": [0, 0, 0, 1]}]},
      {"name": "Sign", "position": [0, 0, 5], "rotation": )" +
           canvasRotation + R"(,
       "components": [{"type": "Canvas", "space": "world"}, {"type": "UiRect", "sizeDelta": [200, 100]}],
       "children": [
         {"name": "Left", "components": [{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0.5, 1],
            "sizeDelta": [0, 0]}, {"type": "Image", "color": [1, 0, 0, 1]}]},
         {"name": "Right", "components": [{"type": "UiRect", "anchorMin": [0.5, 0], "anchorMax": [1, 1],
            "sizeDelta": [0, 0]}, {"type": "Image", "color": [0, 1, 0, 1]}]},
         {"name": "Button", "components": [{"type": "UiRect", "sizeDelta": [200, 100]},
            {"type": "Button"}]}]})" +
           extra + "]";
  }
  Image Shot() {
    std::string path = TempFile("shot.png");
    render->RequestScreenshot(path);
    Frame();
    Image shot;
    std::string error;
    EXPECT_TRUE(LoadImage(path, shot, &error)) << error;
    return shot;
  }
  // The colour at a point given in parts of the screen, from the bottom-left.
  const uint8_t* Pixel(const Image& shot, float x, float y) {
    int px = static_cast<int>(x * static_cast<float>(shot.width));
    int row = shot.height - 1 - static_cast<int>(y * static_cast<float>(shot.height));
    return &shot.rgba[(static_cast<size_t>(row) * shot.width + px) * 4];
  }
};

TEST_F(WorldCanvasTest, ACanvasReadsTheRightWayRoundOnlyFromTheSideItFaces) {
  engine.screen = {160, 120};
  ASSERT_TRUE(render->Start());
  struct Case {
    const char* name;
    const char* rotation;
    bool redOnTheLeft;
  } cases[] = {
      {"turned to look at the camera", "[0, 180, 0]", true},
      {"seen from behind, mirrored", "[0, 0, 0]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Load(Scene(c.rotation)));
    Image shot = Shot();
    if (!render->GetRenderer().HasTarget()) GTEST_SKIP() << "no offscreen GL here";
    // 2 units at 5 units' distance span about a quarter of the width either side of the centre.
    const uint8_t* left = Pixel(shot, 0.4f, 0.5f);
    const uint8_t* right = Pixel(shot, 0.6f, 0.5f);
    EXPECT_GT((c.redOnTheLeft ? left : right)[0], 240);
    EXPECT_GT((c.redOnTheLeft ? right : left)[1], 240);
    // Half a unit high: nothing above it, nothing past its edges.
    EXPECT_LT(Pixel(shot, 0.5f, 0.75f)[0] + Pixel(shot, 0.5f, 0.75f)[1], 10);
    EXPECT_LT(Pixel(shot, 0.2f, 0.5f)[0] + Pixel(shot, 0.8f, 0.5f)[1], 10);
  }
  // Its buttons take no taps, wherever they are drawn.
  EXPECT_EQ(ui->ButtonAt({80, 60}), nullptr);
}

TEST_F(WorldCanvasTest, TheWorldHidesTheCanvasAndTheScreenOverlayCoversBoth) {
  engine.screen = {160, 120};
  ASSERT_TRUE(render->Start());
  // A cube in front of the canvas's left half, a wall behind it, and a small blue overlay over
  // the right end of its green half.
  ASSERT_TRUE(Load(Scene("[0, 180, 0]", R"(,
    {"name": "Pillar", "position": [-0.7, 0, 3], "scale": [0.8, 3, 0.2],
     "components": [{"type": "MeshRenderer", "mesh": "mesh:cube"}]},
    {"name": "Wall", "position": [0, 0, 8], "scale": [20, 20, 0.2],
     "components": [{"type": "MeshRenderer", "mesh": "mesh:cube"}]},
    {"name": "Hud", "components": [{"type": "Canvas"}], "children": [
      {"name": "Spot", "components": [{"type": "UiRect", "anchoredPosition": [24, 0],
         "sizeDelta": [20, 20]}, {"type": "Image", "color": [0, 0, 1, 1]}]}]})")));
  Image shot = Shot();
  if (!render->GetRenderer().HasTarget()) GTEST_SKIP() << "no offscreen GL here";
  const uint8_t* hidden = Pixel(shot, 0.42f, 0.55f);
  EXPECT_LT(hidden[0] - hidden[1], 10);  // the grey pillar, not the red half
  const uint8_t* wall = Pixel(shot, 0.5f, 0.8f);
  EXPECT_GT(wall[1], 60);  // the wall behind shows round the sign...
  const uint8_t* sign = Pixel(shot, 0.55f, 0.55f);
  EXPECT_GT(sign[1], 240);  // ...and does not hide it
  EXPECT_LT(sign[0], 30);
  const uint8_t* overlay = Pixel(shot, 0.61f, 0.5f);  // the green half, under the overlay
  EXPECT_GT(overlay[2], 240);
  EXPECT_LT(overlay[1], 10);
}

TEST_F(WorldCanvasTest, AWorldTextIsDrawnAndAClickAimsWhereTheCameraShowsIt) {
  engine.screen = {320, 180};
  ASSERT_TRUE(render->Start());
  ASSERT_TRUE(Load(R"([{"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera",
                 "backgroundColor": [0, 0, 0, 1]}]},
      {"name": "Points", "position": [1, 0.5, 4], "rotation": [0, 180, 0],
       "components": [{"type": "Canvas", "space": "world", "pixelsPerUnit": 200},
                      {"type": "UiRect", "sizeDelta": [300, 100]}],
       "children": [{"name": "T", "components": [{"type": "UiRect", "sizeDelta": [300, 100]},
          {"type": "TextElement", "text": "+100", "fontSize": 60}]}]}])"));
  Image shot = Shot();
  if (!render->GetRenderer().HasTarget()) GTEST_SKIP() << "no offscreen GL here";
  std::optional<Vec2> centre = ui->ScreenCentre(At("/Points/T"));
  ASSERT_TRUE(centre.has_value());
  Vec3 expected = engine.FindByPath("/Camera")->Find<Camera>()->WorldToScreenPoint({1, 0.5f, 4});
  EXPECT_NEAR(centre->x, expected.x, 0.5f);
  EXPECT_NEAR(centre->y, expected.y, 0.5f);
  // White glyph pixels round that point, none in the other half of the screen.
  int near = 0, far = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      if (shot.rgba[(static_cast<size_t>(y) * shot.width + x) * 4] < 200) continue;
      Vec2 p(x, shot.height - 1 - y);
      (glm::length(p - *centre) < 40 ? near : far)++;
    }
  EXPECT_GT(near, 100);
  EXPECT_EQ(far, 0);
}

}  // namespace
}  // namespace ls::test
