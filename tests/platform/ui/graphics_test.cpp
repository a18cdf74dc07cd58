// Images and texts as triangles: where glyph pixels land, what is rebuilt and rasterised when,
// mesh effects, and a real frame drawn offscreen.
#include <algorithm>

#include "platform/render/render.h"
#include "tests/platform/ui/ui_fixture.h"

namespace ls::test {
namespace {

// Paints the lower half of an element black, so a test can see when and on what it ran.
class HalfShade : public Component, public UiMeshEffect {
 public:
  int calls = 0;
  static void Reflect(TypeBuilder<HalfShade>&) {}
  void ModifyMesh(std::vector<UiVertex>& vertices) override {
    ++calls;
    float lo = 1e9f, hi = -1e9f;
    for (const UiVertex& v : vertices)
      lo = std::min(lo, v.position.y), hi = std::max(hi, v.position.y);
    for (UiVertex& v : vertices)
      if (v.position.y < (lo + hi) / 2) v.r = v.g = v.b = 0;
  }
};

class GraphicsTest : public UiFixture {
 protected:
  GraphicsTest() {
    if (!ComponentRegistry::Global().Find("HalfShade"))
      ComponentRegistry::Global().Register<HalfShade>("HalfShade");
  }
  void LoadText(const std::string& text, const std::string& alignment, Vec2 size = {400, 100}) {
    ASSERT_TRUE(Load(R"([{"name": "Hud", "components": [{"type": "Canvas"}], "children": [
      {"name": "T", "components": [{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0],
         "pivot": [0, 0], "anchoredPosition": [100, 200], "sizeDelta": [)" +
                     std::to_string(size.x) + ", " + std::to_string(size.y) + R"(]},
         {"type": "TextElement", "text": ")" +
                     text + R"(", "fontSize": 40, "alignment": ")" + alignment +
                     R"(", "color": [1, 0.5, 0, 1]}]}]}])"));
  }
  // Screen pixels of the text's quad whose glyph coverage is above half.
  std::vector<Vec2> GlyphPixels(TextElement& t) {
    TextureHandle texture = kNoTexture;
    const std::vector<UiVertex>& mesh = ui->MeshOf(t, renderer, &texture);
    const Image* image = ui->TextImage(t);
    std::vector<Vec2> out;
    if (!image || mesh.size() != 6) return out;
    Vec2 upperLeft = mesh[1].position;  // the quad's v = 0 corner
    for (int y = 0; y < image->height; ++y)
      for (int x = 0; x < image->width; ++x)
        if (image->rgba[(static_cast<size_t>(y) * image->width + x) * 4 + 3] > 128)
          out.push_back(upperLeft + Vec2(x + 0.5f, -(y + 0.5f)));
    return out;
  }
  Renderer renderer;  // no target: a texture store, as in a headless run
};

TEST_F(GraphicsTest, TextGlyphsLandInsideTheRectangleWhereTheAlignmentPutsThem) {
  struct Case {
    const char* alignment;
    bool left, right, top, bottom;  // which side of the rectangle the ink hugs
  };
  const Case cases[] = {{"upperLeft", true, false, true, false},
                        {"center", false, false, false, false},
                        {"lowerRight", false, true, false, true},
                        {"right", false, true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    LoadText("SCORE 42", c.alignment);
    std::vector<Vec2> ink = GlyphPixels(Get<TextElement>("/Hud/T"));
    ASSERT_GT(ink.size(), 200u);
    Vec2 lo(1e9f), hi(-1e9f);
    for (Vec2 p : ink) lo = glm::min(lo, p), hi = glm::max(hi, p);
    EXPECT_GE(lo.x, 100);
    EXPECT_LE(hi.x, 500);
    EXPECT_GE(lo.y, 200);
    EXPECT_LE(hi.y, 300);
    // The ink sits within a few pixels (the font's side bearings and line gap) of the sides the
    // alignment names, and well away from the others.
    EXPECT_EQ(lo.x - 100 < 8, c.left);
    EXPECT_EQ(500 - hi.x < 8, c.right);
    EXPECT_EQ(300 - hi.y < 16, c.top);
    EXPECT_EQ(lo.y - 200 < 16, c.bottom);
  }
}

// A text's image is cut to its ink and its quad covers the ink alone, where the glyphs were;
// under a mesh effect, which works on the quad's corners, the quad keeps the whole text's
// rectangle and its texture coordinates reach past the cut image to put each glyph pixel on
// the same screen pixel.
TEST_F(GraphicsTest, ATextsQuadCoversItsInkAndAnEffectKeepsTheWholeRectangle) {
  std::string element = R"({"components": [{"type": "UiRect", "anchorMin": [0, 0],
      "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [100, 200],
      "sizeDelta": [400, 100]}, {"type": "TextElement", "text": "HI", "fontSize": 40,
      "alignment": "center"})";
  ASSERT_TRUE(Load(R"([{"name": "Hud", "components": [{"type": "Canvas"}], "children": [
      {"name": "Plain", )" +
                   element.substr(1) + R"(]},
      {"name": "Shaded", )" +
                   element.substr(1) + R"(, {"type": "HalfShade"}]}]}])"));
  TextElement& plain = Get<TextElement>("/Hud/Plain");
  const std::vector<UiVertex> quad = ui->MeshOf(plain, renderer);
  const std::vector<UiVertex> shaded = ui->MeshOf(Get<TextElement>("/Hud/Shaded"), renderer);
  const Image* image = ui->TextImage(plain);
  ASSERT_TRUE(image && quad.size() == 6 && shaded.size() == 6);
  // Corners 0 and 2 are the lower-left and upper-right ones.
  EXPECT_LT(quad[2].position.x - quad[0].position.x, 120);
  EXPECT_EQ(quad[2].position.x - quad[0].position.x, image->width);
  EXPECT_GE(shaded[2].position.x - shaded[0].position.x, 390);
  std::vector<Vec2> ink = GlyphPixels(plain);
  ASSERT_GT(ink.size(), 100u);
  size_t n = 0;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      if (image->rgba[(static_cast<size_t>(y) * image->width + x) * 4 + 3] <= 128) continue;
      const Vec2 uv((x + 0.5f) / image->width, (y + 0.5f) / image->height);
      const Vec2 along = (uv - shaded[0].uv) / (shaded[2].uv - shaded[0].uv);
      const Vec2 at = shaded[0].position + along * (shaded[2].position - shaded[0].position);
      ASSERT_LT(n, ink.size());
      EXPECT_NEAR(at.x, ink[n].x, 0.01f);
      EXPECT_NEAR(at.y, ink[n].y, 0.01f);
      ++n;
    }
}

TEST_F(GraphicsTest, LongTextsWrapAtTheRectangleWidth) {
  LoadText("TAP AND DRAG FINGER TO LOOK AROUND", "center", {300, 200});
  const Image* image = ui->TextImage(Get<TextElement>("/Hud/T"));
  ASSERT_NE(image, nullptr);
  EXPECT_LE(image->width, 300);
  EXPECT_GT(image->height, 80);  // more than one line of 40-pixel text
}

TEST_F(GraphicsTest, AnUnchangedTextIsRasterisedOnceOverManyFrames) {
  LoadText("LEVEL 3", "center");
  TextElement& t = Get<TextElement>("/Hud/T");
  for (int i = 0; i < 120; ++i) {
    Frame();
    ui->Submit(renderer);
    renderer.ClearUi();
  }
  EXPECT_EQ(ui->TextRasterizations(), 1);
  EXPECT_EQ(UiSystem::RebuildsOf(t), 1);
  // A colour change rebuilds the mesh but reuses the pixels; a new text rasterises once more.
  t.color = Color{1, 1, 1, 0.5f};
  ui->Submit(renderer);
  EXPECT_EQ(UiSystem::RebuildsOf(t), 2);
  EXPECT_EQ(ui->TextRasterizations(), 1);
  t.text = "LEVEL 4";
  for (int i = 0; i < 10; ++i) ui->Submit(renderer);
  EXPECT_EQ(ui->TextRasterizations(), 2);
  EXPECT_EQ(UiSystem::RebuildsOf(t), 3);
}

TEST_F(GraphicsTest, HeadlessFramesWithoutADrawLayOutButRasteriseNothing) {
  LoadText("3", "center");
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(ui->TextRasterizations(), 0);
  EXPECT_EQ(ui->ScreenCentre(At("/Hud/T")), std::optional<Vec2>(Vec2(300, 250)));
}

TEST_F(GraphicsTest, ImagesAreTintedQuadsAndMeshEffectsRewriteThemOnRebuild) {
  ASSERT_TRUE(Load(R"([{"name": "Hud", "components": [{"type": "Canvas"}], "children": [
    {"name": "Dot", "components": [{"type": "UiRect", "sizeDelta": [64, 64]},
       {"type": "Image", "sprite": "sprite:circle", "color": [1, 0, 0, 0.5]},
       {"type": "HalfShade"}]}]}])"));
  UiImage& image = Get<UiImage>("/Hud/Dot");
  TextureHandle texture = kNoTexture;
  std::vector<UiVertex> mesh = ui->MeshOf(image, renderer, &texture);
  EXPECT_NE(texture, kNoTexture);
  ASSERT_EQ(mesh.size(), 6u);
  for (const UiVertex& v : mesh) {
    EXPECT_TRUE(v.position.x == 608 || v.position.x == 672) << v.position.x;
    EXPECT_EQ(v.a, 128);
    // The effect shaded the lower corners only.
    EXPECT_EQ(v.r, v.position.y > 360 ? 255 : 0);
  }
  HalfShade& effect = Get<HalfShade>("/Hud/Dot");
  EXPECT_EQ(effect.calls, 1);
  for (int i = 0; i < 5; ++i) ui->Submit(renderer);
  EXPECT_EQ(effect.calls, 1);  // nothing changed, nothing rebuilt
  At("/Hud/Dot").SetPosition(Vec3(100, 100, 0));
  ui->Submit(renderer);
  EXPECT_EQ(effect.calls, 2);
  image.sprite = SpriteRef{"white"};
  ui->Submit(renderer);
  EXPECT_EQ(effect.calls, 3);
}

TEST_F(GraphicsTest, DrawOrderFollowsTheHierarchyAndTheCanvasSortOrder) {
  // The top canvas comes first in the file but has the higher sortOrder; C is B's child.
  ASSERT_TRUE(Load(R"([
    {"name": "Top", "components": [{"type": "Canvas", "sortOrder": 2}], "children": [
      {"name": "A", "components": [{"type": "UiRect", "anchoredPosition": [-40, 0]},
         {"type": "Image", "color": [1, 0, 0, 1]}]}]},
    {"name": "Hud", "components": [{"type": "Canvas"}], "children": [
      {"name": "B", "components": [{"type": "UiRect"}, {"type": "Image", "color": [0, 1, 0, 1]}],
       "children": [{"name": "C", "components": [{"type": "UiRect", "anchoredPosition": [40, 0]},
          {"type": "Image", "color": [0, 0, 1, 1]}]}]},
      {"name": "Off", "active": false, "components": [{"type": "UiRect"}, {"type": "Image"}]}]}])"));
  engine.screen = {320, 180};
  ui->Submit(renderer);
  EXPECT_EQ(renderer.PendingUiVertices(), 18u);  // three quads; the inactive one is not drawn
  renderer.ClearUi();

  Renderer gpu;
  std::string why;
  if (!gpu.Start({RendererOptions::Target::Offscreen, 320, 180}, &why))
    GTEST_SKIP() << "no offscreen GL here: " << why;
  ui->Submit(gpu);
  gpu.DrawFrame(FrameView{}, {});
  Image frame;
  ASSERT_TRUE(gpu.ReadPixels(frame));
  auto colourAt = [&](int x) {  // on the middle row
    const uint8_t* p = &frame.rgba[(static_cast<size_t>(90) * frame.width + x) * 4];
    return std::string(p[0] > 128 ? "r" : "") + (p[1] > 128 ? "g" : "") + (p[2] > 128 ? "b" : "");
  };
  EXPECT_EQ(colourAt(120), "r");  // A over B: the higher sortOrder wins
  EXPECT_EQ(colourAt(160), "r");  // A over B and C
  EXPECT_EQ(colourAt(190), "b");  // the child over its parent
  EXPECT_EQ(colourAt(230), "b");
  EXPECT_EQ(colourAt(300), "");
}

TEST_F(GraphicsTest, AnInnerCanvasStacksByItsOwnSortOrderWhereverItSits) {
  // One HUD: markers (red, order -1) come last in the file yet go under the overlay (green, the
  // HUD's 0); a banner (blue, order 3) comes first yet covers both. Each overlaps the next.
  ASSERT_TRUE(Load(R"([{"name": "Hud", "components": [{"type": "Canvas"}], "children": [
    {"name": "Banner", "components": [{"type": "Canvas", "sortOrder": 3},
       {"type": "UiRect", "anchoredPosition": [60, 0]}, {"type": "Image", "color": [0, 0, 1, 1]}]},
    {"name": "Overlay", "components": [{"type": "UiRect"}, {"type": "Image", "color": [0, 1, 0, 1]}]},
    {"name": "Markers", "components": [{"type": "Canvas", "sortOrder": -1}], "children": [
      {"name": "Cross", "components": [{"type": "UiRect", "anchoredPosition": [-60, 0]},
         {"type": "Image", "color": [1, 0, 0, 1]}]}]}]}])"));
  engine.screen = {320, 180};
  Renderer gpu;
  std::string why;
  if (!gpu.Start({RendererOptions::Target::Offscreen, 320, 180}, &why))
    GTEST_SKIP() << "no offscreen GL here: " << why;
  ui->Submit(gpu);
  gpu.DrawFrame(FrameView{}, {});
  Image frame;
  ASSERT_TRUE(gpu.ReadPixels(frame));
  auto colourAt = [&](int x) {
    const uint8_t* p = &frame.rgba[(static_cast<size_t>(90) * frame.width + x) * 4];
    return std::string(p[0] > 128 ? "r" : "") + (p[1] > 128 ? "g" : "") + (p[2] > 128 ? "b" : "");
  };
  // 100-pixel squares: the cross spans 50..150, the overlay 110..210, the banner 170..270.
  EXPECT_EQ(colourAt(80), "r");
  EXPECT_EQ(colourAt(140), "g");  // the overlay over the markers
  EXPECT_EQ(colourAt(190), "b");  // the banner over the overlay
  EXPECT_EQ(colourAt(250), "b");
}

TEST_F(GraphicsTest, MissingFontsAndBadAlignmentsAreRefusedAtLoad) {
  std::string error = TryLoad(R"([{"name": "Hud", "components": [{"type": "Canvas"}], "children": [
    {"name": "T", "components": [{"type": "UiRect"}, {"type": "TextElement", "font": "font:Nope"}]}]}])");
  EXPECT_NE(error.find("components[1].font: no font asset \"Nope\""), std::string::npos) << error;
  error =
      TryLoad(R"([{"name": "T", "components": [{"type": "TextElement", "alignment": "top"}]}])");
  EXPECT_NE(error.find("components[0].alignment: expected one of"), std::string::npos) << error;
}

// A frame drawn by the real renderer: the text's pixels are bright inside its rectangle and the
// rest of the screen keeps the background.
TEST_F(GraphicsTest, AnOffscreenFrameShowsTheTextInsideItsRectangle) {
  Renderer gpu;
  std::string why;
  if (!gpu.Start({RendererOptions::Target::Offscreen, 320, 180}, &why))
    GTEST_SKIP() << "no offscreen GL here: " << why;
  engine.screen = {320, 180};
  ASSERT_TRUE(Load(R"([{"name": "Hud", "components": [{"type": "Canvas"}], "children": [
    {"name": "T", "components": [{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0],
       "pivot": [0, 0], "anchoredPosition": [20, 100], "sizeDelta": [200, 60]},
       {"type": "TextElement", "text": "HELLO", "fontSize": 48, "alignment": "upperLeft",
        "color": [1, 1, 1, 1]}]}]}])"));
  ui->Submit(gpu);
  FrameView view;
  view.background = Color{0, 0, 0, 1};
  gpu.DrawFrame(view, {});
  Image frame;
  ASSERT_TRUE(gpu.ReadPixels(frame));
  ASSERT_EQ(frame.width, 320);
  int inside = 0, outside = 0;
  for (int row = 0; row < frame.height; ++row)
    for (int x = 0; x < frame.width; ++x) {
      int y = frame.height - 1 - row;  // screen y is up, image rows go down
      bool bright = frame.rgba[(static_cast<size_t>(row) * frame.width + x) * 4] > 128;
      if (!bright) continue;
      (x >= 20 && x < 220 && y >= 100 && y < 160 ? inside : outside)++;
    }
  EXPECT_GT(inside, 300);
  EXPECT_EQ(outside, 0);
}

class DrawnUiTest : public UiFixture {
 protected:
  DrawnUiTest() : UiFixture(/*drawn=*/true) {}
};

// The way a headless run with --screenshot draws: the render system opens GL only for the shot
// and the UI comes in through its UI pass.
TEST_F(DrawnUiTest, AHeadlessScreenshotShowsTheUi) {
  engine.screen = {320, 180};
  ASSERT_TRUE(render->Start());
  ASSERT_TRUE(Load(R"([{"name": "Hud", "components": [{"type": "Canvas"}], "children": [
    {"name": "Box", "components": [{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0],
       "pivot": [0, 0], "anchoredPosition": [200, 20], "sizeDelta": [100, 50]},
       {"type": "Image", "color": [0, 1, 0, 1]}]},
    {"name": "T", "components": [{"type": "UiRect", "sizeDelta": [300, 60]},
       {"type": "TextElement", "text": "3", "fontSize": 40}]}]}])"));
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(ui->TextRasterizations(), 0);
  std::string path = TempFile("shot.png");
  render->RequestScreenshot(path);
  Frame();
  if (!render->GetRenderer().HasTarget()) GTEST_SKIP() << "no offscreen GL here";
  EXPECT_EQ(ui->TextRasterizations(), 1);
  Image shot;
  std::string error;
  ASSERT_TRUE(LoadImage(path, shot, &error)) << error;
  auto at = [&](int x, int y) {  // screen pixels, y up
    return &shot.rgba[(static_cast<size_t>(shot.height - 1 - y) * shot.width + x) * 4];
  };
  EXPECT_GT(at(250, 45)[1], 200);  // inside the green box
  EXPECT_LT(at(250, 45)[0], 50);
  int white = 0;
  for (int y = 60; y < 120; ++y)
    for (int x = 10; x < 310; ++x) white += at(x, y)[0] > 200 && at(x, y)[2] > 200;
  EXPECT_GT(white, 50);  // the "3"
}

}  // namespace
}  // namespace ls::test
