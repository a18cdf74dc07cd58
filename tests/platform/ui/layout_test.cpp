// Rectangles in screen pixels: anchors, pivots and sizes, nesting, and placing by position.
#include <cmath>

#include "tests/platform/ui/ui_fixture.h"

namespace ls::test {
namespace {

using LayoutTest = UiFixture;

// One row of the rectangle table. On an axis, the size is the anchor span times the parent's size
// plus sizeDelta, and the pivot point is the place between the anchors that the pivot picks, plus
// anchoredPosition.
struct RectCase {
  const char* what;
  // A whole component object in JSON, type included, because it is pasted as it stands into the
  // element's components list.
  const char* rect;   // UiRect fields of the element
  Vec2 lower, upper;  // expected corners in pixels
};

TEST_F(LayoutTest, AnchorsPivotsAndSizesGivePixelRectangles) {
  // The top bar, worked through: its width is 1280 - 40 = 1240 about x = 640, giving 20 to 1260;
  // its pivot is on the top edge at 720 - 10 = 710, and 80 down from there is 630.
  const RectCase cases[] = {
      {"defaults: 100 x 100 centred", R"({"type": "UiRect"})", {590, 310}, {690, 410}},
      {"stretched over the screen",
       R"({"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]})",
       {0, 0},
       {1280, 720}},
      {"lower-left corner with an offset",
       R"({"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
           "anchoredPosition": [10, 20], "sizeDelta": [50, 30]})",
       {10, 20},
       {60, 50}},
      {"upper-right corner, pivot at its own corner",
       R"({"type": "UiRect", "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
           "anchoredPosition": [-10, -10], "sizeDelta": [100, 40]})",
       {1170, 670},
       {1270, 710}},
      {"a top bar with margins",
       R"({"type": "UiRect", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
           "anchoredPosition": [0, -10], "sizeDelta": [-40, 80]})",
       {20, 630},
       {1260, 710}},
      {"pivot off centre moves the rectangle, not the point",
       R"({"type": "UiRect", "pivot": [0, 1], "sizeDelta": [200, 50]})",
       {640, 310},
       {840, 360}},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Load(std::string(R"([{"name": "Hud", "components": [{"type": "Canvas"}],
        "children": [{"name": "E", "components": [)") +
                     c.rect + "]}]}]"));
    // Corner 0 is the lower left and corner 2 the upper right, with y going up; these two fix an
    // unrotated rectangle.
    std::array<Vec2, 4> k = Get<UiRect>("/Hud/E").ScreenCorners();
    EXPECT_NEAR(k[0].x, c.lower.x, 1e-3f);
    EXPECT_NEAR(k[0].y, c.lower.y, 1e-3f);
    EXPECT_NEAR(k[2].x, c.upper.x, 1e-3f);
    EXPECT_NEAR(k[2].y, c.upper.y, 1e-3f);
    // The object's world position is the pivot point in pixels.
    UiRect& r = Get<UiRect>("/Hud/E");
    // The pivot is a fraction of the rectangle on each axis. For the top bar, (0.5, 1) gives x =
    // 20 + 1240 * 0.5 = 640 and y = 710.
    Vec2 pivotPoint = c.lower + (c.upper - c.lower) * r.pivot;
    EXPECT_NEAR(At("/Hud/E").Position().x, pivotPoint.x, 1e-3f);
    EXPECT_NEAR(At("/Hud/E").Position().y, pivotPoint.y, 1e-3f);
  }
}

TEST_F(LayoutTest, NestedRectanglesAnchorInTheirParentThroughPlainObjects) {
  // Panel covers (100, 100) to (300, 200). Fill stretches over it with 20 taken off each axis, so
  // 180 x 80 about the same centre, which leaves a margin of 10 on every side.
  ASSERT_TRUE(Load(R"([{"name": "Hud", "components": [{"type": "Canvas"}], "children": [
    {"name": "Panel", "components": [{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0],
       "pivot": [0, 0], "anchoredPosition": [100, 100], "sizeDelta": [200, 100]}],
     "children": [
       {"name": "Fill", "components": [{"type": "UiRect", "anchorMin": [0, 0],
          "anchorMax": [1, 1], "sizeDelta": [-20, -20]}]},
       {"name": "Group", "position": [0, 0, 0], "children": [
          {"name": "Corner", "components": [{"type": "UiRect", "anchorMin": [1, 1],
             "anchorMax": [1, 1], "pivot": [1, 1], "sizeDelta": [10, 10]}]}]}]}]}])"));
  ui->LayoutAll();
  std::array<Vec2, 4> fill = Get<UiRect>("/Hud/Panel/Fill").ScreenCorners();
  EXPECT_EQ(fill[0], Vec2(110, 110));
  EXPECT_EQ(fill[2], Vec2(290, 190));
  // The plain "Group" sits at the panel's pivot; its child still anchors in the panel.
  std::array<Vec2, 4> corner = Get<UiRect>("/Hud/Panel/Group/Corner").ScreenCorners();
  // The corner element hangs from the panel's upper right at (300, 200) and is 10 x 10. Group has
  // no UiRect, so it must be passed over when the parent rectangle is looked up.
  EXPECT_EQ(corner[0], Vec2(290, 190));
  EXPECT_EQ(corner[2], Vec2(300, 200));
}

TEST_F(LayoutTest, RotationAndScaleTurnTheRectangleAboutItsPivot) {
  ASSERT_TRUE(Load(R"([{"name": "Hud", "components": [{"type": "Canvas"}], "children": [
    {"name": "E", "rotation": [0, 0, 90], "scale": [2, 1, 1],
     "components": [{"type": "UiRect", "sizeDelta": [100, 40]}]}]}])"));
  UiRect& r = Get<UiRect>("/Hud/E");
  std::array<Vec2, 4> k = r.ScreenCorners();
  // 200 x 40 after the scale, stood on end by the turn: 40 wide, 200 tall round (640, 360).
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  // After a quarter turn corner 0 is no longer the lower left one, so the bounds are taken over
  // all four corners.
  for (Vec2 p : k) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  EXPECT_NEAR(minX, 620, 1e-3f);
  EXPECT_NEAR(maxX, 660, 1e-3f);
  EXPECT_NEAR(minY, 260, 1e-3f);
  EXPECT_NEAR(maxY, 460, 1e-3f);
  // This point is the reverse case of the next: the unturned rectangle reaches only from y = 340
  // to 380, so it is inside only because of the turn.
  EXPECT_TRUE(r.Contains({640, 450}));
  EXPECT_FALSE(r.Contains({690, 360}));  // inside the unturned rectangle, outside the turned one
}

TEST_F(LayoutTest, PlacingByPositionWritesTheAnchoredPositionAndSurvivesLayout) {
  ASSERT_TRUE(Load(R"([{"name": "Hud", "components": [{"type": "Canvas"}], "children": [
    {"name": "Marker", "components": [{"type": "UiRect", "anchoredPosition": [5, 5]}]},
    {"name": "Bar", "components": [{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 0],
       "pivot": [0.5, 0], "sizeDelta": [0, 20]}]}]}])"));
  Frame();
  SceneObject& marker = At("/Hud/Marker");
  // The default anchors are at the screen centre, so an offset of (5, 5) gives (645, 365).
  EXPECT_EQ(marker.Position(), Vec3(645, 365, 0));
  // A lock marker is put over its target by pixels.
  marker.SetPosition(Vec3(100, 200, 0));
  // Layout derives the position from anchoredPosition, so a placement that was not written back to
  // the field would be undone by the frame or by the explicit layout after it.
  Frame();
  ui->LayoutAll();
  EXPECT_EQ(marker.Position(), Vec3(100, 200, 0));
  // The field holds the offset from the anchor at the screen centre: 100 - 640 = -540 and 200 -
  // 360 = -160.
  EXPECT_EQ(Get<UiRect>("/Hud/Marker").anchoredPosition, Vec2(-540, -160));
  // And a change of the field moves the object.
  Get<UiRect>("/Hud/Marker").anchoredPosition = Vec2(0, 0);
  // No frame runs between the write and this read, so asking for the centre has to bring the
  // layout up to date by itself. The reads after the screen change below depend on the same.
  EXPECT_EQ(Get<UiRect>("/Hud/Marker").ScreenCentre(), Vec2(640, 360));

  // A new screen size re-lays the canvas out; stretched rectangles follow it.
  engine.screen = {800, 600};
  std::array<Vec2, 4> bar = Get<UiRect>("/Hud/Bar").ScreenCorners();
  EXPECT_EQ(bar[0], Vec2(0, 0));
  EXPECT_EQ(bar[2], Vec2(800, 20));
  // With a zero offset the marker stays on its anchor, which is now the centre of 800 x 600.
  EXPECT_EQ(Get<UiRect>("/Hud/Marker").ScreenCentre(), Vec2(400, 300));
}

TEST_F(LayoutTest, SizeAndOffsetsAccountForStretchedAnchors) {
  ASSERT_TRUE(Load(R"([{"name": "Hud", "components": [{"type": "Canvas"}], "children": [
    {"name": "Bar", "components": [{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 0],
       "sizeDelta": [0, 20]}]}]}])"));
  UiRect& bar = Get<UiRect>("/Hud/Bar");
  // The anchors span the full width but no height, so x is 1280 + 0 while y is sizeDelta alone.
  EXPECT_EQ(bar.Size(), Vec2(1280, 20));
  // SetSize takes the final size and stores what the anchors do not supply: 640 - 1280 = -640
  // across, and a plain 30 up, where there is no span.
  bar.SetSize({640, 30});
  EXPECT_EQ(bar.sizeDelta, Vec2(-640, 30));
  EXPECT_EQ(bar.Size(), Vec2(640, 30));
  // Offsets are measured from the anchor corners, here (0, 0) and (1280, 0), so the upper corner
  // lands at (1250, 25). They replace the size set above.
  bar.SetOffsets({10, 5}, {-30, 25});  // 10 in from the left, 30 from the right
  std::array<Vec2, 4> k = bar.ScreenCorners();
  EXPECT_EQ(k[0], Vec2(10, 5));
  EXPECT_EQ(k[2], Vec2(1250, 25));
}

TEST_F(LayoutTest, ScreenCentreAnswersOnlyForUiElements) {
  // Loose has a UiRect but no canvas above it, and Plain has no UiRect; either lack means there is
  // no screen centre to give.
  ASSERT_TRUE(Load(R"([{"name": "Hud", "components": [{"type": "Canvas"}], "children": [
    {"name": "E", "components": [{"type": "UiRect", "anchoredPosition": [100, 0]}]}]},
    {"name": "Loose", "components": [{"type": "UiRect"}]}, {"name": "Plain"}])"));
  EXPECT_EQ(ui->ScreenCentre(At("/Hud/E")), std::optional<Vec2>(Vec2(740, 360)));
  EXPECT_EQ(ui->ScreenCentre(At("/Loose")), std::nullopt);
  EXPECT_EQ(ui->ScreenCentre(At("/Plain")), std::nullopt);
}

// One layout for every screen: a canvas with a reference short side is that many pixels on its
// shorter side, whatever the screen, and bad references keep plain screen pixels.
TEST_F(LayoutTest, AReferenceShortSideScalesTheCanvasToTheScreen) {
  struct Case {
    const char* what;
    int width, height;
    // Kept as text because it is pasted into the scene's JSON.
    const char* reference;
    // Screen pixels per canvas unit: the shorter side divided by the reference, so 1080 / 720 =
    // 1.5 for both large screens whichever way they are turned. A reference of zero or less gives
    // 1.
    float scale;
  } cases[] = {
      {"landscape at the reference", 1280, 720, "720", 1},
      {"portrait at the reference", 720, 1280, "720", 1},
      {"a large landscape screen", 1920, 1080, "720", 1.5f},
      {"a large portrait screen", 1080, 2340, "720", 1.5f},
      {"a small screen", 640, 360, "720", 0.5f},
      {"none", 1920, 1080, "0", 1},
      {"a negative reference", 1920, 1080, "-720", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.screen = {c.width, c.height};
    ASSERT_TRUE(Load(std::string(R"([{"name": "Hud", "components": [{"type": "Canvas",
        "referenceShortSide": )") +
                     c.reference + R"(}], "children": [
      {"name": "Corner", "components": [{"type": "UiRect", "anchorMin": [1, 0], "anchorMax": [1, 0],
         "pivot": [1, 0], "anchoredPosition": [-10, 20], "sizeDelta": [100, 40]}]},
      {"name": "Bar", "components": [{"type": "UiRect", "anchorMin": [0, 1], "anchorMax": [1, 1],
         "pivot": [0.5, 1], "sizeDelta": [0, 50]}]}]}])"));
    const Vec2 screen(float(c.width), float(c.height));
    std::array<Vec2, 4> corner = Get<UiRect>("/Hud/Corner").ScreenCorners();
    // Corner 3 is the lower right one. At 1920 x 1080 the offset of (-10, 20) becomes 15 and 30
    // pixels, which puts it at (1905, 30).
    EXPECT_NEAR(corner[3].x, screen.x - 10 * c.scale, 1e-2f);  // still on the right edge
    EXPECT_NEAR(corner[3].y, 20 * c.scale, 1e-2f);
    // Corners 1 and 2 are the ends of the top edge, so their distance is the width: 100 units, or
    // 150 pixels at a scale of 1.5.
    EXPECT_NEAR(corner[2].x - corner[1].x, 100 * c.scale, 1e-2f);
    std::array<Vec2, 4> bar = Get<UiRect>("/Hud/Bar").ScreenCorners();
    EXPECT_NEAR(bar[0].x, 0, 1e-2f);  // stretched across the whole screen
    // The stretch works in canvas units, 1280 wide at 1920 x 1080, and scaling by 1.5 brings it
    // back to the full screen width.
    EXPECT_NEAR(bar[2].x, screen.x, 1e-2f);
    EXPECT_NEAR(bar[2].y, screen.y, 1e-2f);
    EXPECT_NEAR(bar[2].y - bar[0].y, 50 * c.scale, 1e-2f);
    // Taps find the scaled button where it is drawn.
    EXPECT_TRUE(Get<UiRect>("/Hud/Corner").Contains(corner[3] + Vec2(-5, 5) * c.scale));
  }
}

}  // namespace
}  // namespace ls::test
