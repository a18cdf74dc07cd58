#include "tests/platform/render/render_fixture.h"

namespace ls::testing {
namespace {

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kDarkBlue{0.1f, 0.1f, 0.3f, 1};

TEST_F(RenderFixture, LitCubeShowsInTheCentreOverTheBackground) {
  WriteAsset("materials", "Chalk.json", R"({"color": [1, 1, 1, 1]})");
  AddCamera(kDarkBlue);
  AddSun();
  AddMesh("cube", {0, 0, 4}, "Chalk")->SetEuler({-30, 45, 0});
  Image frame = Frame();
  ASSERT_EQ(frame.width, 96);
  ASSERT_EQ(frame.height, 64);
  Rgb centre = Centre(frame), corners = Corners(frame);
  EXPECT_NEAR(corners.r, 0.1f * 255, 3);
  EXPECT_NEAR(corners.b, 0.3f * 255, 3);
  EXPECT_GT(centre.Brightness(), 120);
  // Neutral white under a white sun: no tint of the background leaks in.
  EXPECT_NEAR(centre.r, centre.g, 6);
}

TEST_F(RenderFixture, SunLightsTheSideThatFacesItAndAmbientTheRest) {
  WriteAsset("materials", "Chalk.json", R"({"color": [1, 1, 1, 1]})");
  AddCamera(kDarkBlue);
  SceneObject* sun = AddSun({90, 0, 0});  // shining straight down
  AddMesh("sphere", {0, 0, 4}, "Chalk")->SetLocalScale(Vec3(2.5f));
  Image frame = Frame();
  Rgb top = Mean(frame, 0.47f, 0.22f, 0.53f, 0.28f);
  Rgb bottom = Mean(frame, 0.47f, 0.72f, 0.53f, 0.78f);
  EXPECT_GT(top.Brightness(), 200);
  EXPECT_NEAR(bottom.Brightness(), 0.43f * 255, 12);  // ambient alone

  sun->Find<Light>()->intensity = 0;
  EXPECT_NEAR(Mean(Frame(), 0.47f, 0.22f, 0.53f, 0.28f).Brightness(), 0.43f * 255, 12);
}

TEST_F(RenderFixture, ObjectsBehindTheCameraOrOutOfViewAreCulled) {
  AddCamera(kDarkBlue);
  AddMesh("sphere", {0, 0, 5});
  AddMesh("sphere", {0, 0, -5});
  AddMesh("sphere", {40, 0, 5});
  Frame();
  const RenderStats& stats = render_->GetRenderer().LastStats();
  EXPECT_EQ(stats.objectsDrawn, 1);
  EXPECT_EQ(stats.objectsCulled, 2);
}

// A long thin object's sphere reaches far past the object itself; only what its turned box
// leaves in the view is drawn, and what is drawn shows. The frame is 1.5 times as wide as high
// under a 60 degree field of view, so its right edge runs 40.9 degrees off the view's axis.
TEST_F(RenderFixture, LongObjectsAreCulledByTheirBoxNotTheirSphere) {
  struct Case {
    const char* what;
    Vec3 position, scale, euler;
    bool drawn;
  } cases[] = {
      {"a rod across the view behind the camera", {0, 0, -1}, {20, 0.5f, 0.5f}, {0, 0, 0}, false},
      {"a rod along the view's right edge, outside",
       {7.7f, 0, 6.6f},
       {0.5f, 0.5f, 20},
       {0, 40.9f, 0},
       false},
      {"the same rod turned to cross the view",
       {7.7f, 0, 6.6f},
       {0.5f, 0.5f, 20},
       {0, -40, 0},
       true},
      {"a rod across the view in front", {0, 0, 6}, {20, 0.5f, 0.5f}, {0, 0, 0}, true},
  };
  AddCamera(kDarkBlue);
  WriteAsset("materials", "White.json", R"({"color": [1, 1, 1, 1], "lit": false})");
  SceneObject* rod = AddMesh("cube", {0, 0, 0}, "White");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rod->SetPosition(c.position);
    rod->SetLocalScale(c.scale);
    rod->SetEuler(c.euler);
    const Image frame = Frame();
    const RenderStats& stats = render_->GetRenderer().LastStats();
    EXPECT_EQ(stats.objectsDrawn, c.drawn ? 1 : 0);
    EXPECT_EQ(stats.objectsCulled, c.drawn ? 0 : 1);
    uint8_t brightest = 0;
    for (size_t p = 0; p < frame.rgba.size(); p += 4)
      brightest = std::max(brightest, frame.rgba[p + 1]);
    EXPECT_EQ(brightest > 200, c.drawn);
  }
}

// Objects of one mesh share a draw whatever their materials, and each keeps its own colour and
// its own lighting: a lit material under no light shows the ambient alone, an unlit one its
// colour.
TEST_F(RenderFixture, OneMeshInManyMaterialsIsOneDrawAndEachKeepsItsLook) {
  WriteAsset("materials", "Red.json", R"({"color": [1, 0, 0, 1], "lit": false})");
  WriteAsset("materials", "Grey.json", R"({"color": [0.5, 0.5, 0.5, 1], "lit": false})");
  WriteAsset("materials", "LitGrey.json", R"({"color": [0.5, 0.5, 0.5, 1]})");
  AddCamera(kDarkBlue);
  AddMesh("cube", {0, 0, 5}, "Grey");
  Frame();
  const int oneCube = render_->GetRenderer().LastStats().drawCalls;
  AddMesh("cube", {-1.5f, 0, 5}, "Red");
  AddMesh("cube", {1.5f, 0, 5}, "LitGrey");
  const Image frame = Frame();
  EXPECT_EQ(render_->GetRenderer().LastStats().drawCalls, oneCube);
  const Rgb left = Mean(frame, 0.3f, 0.45f, 0.35f, 0.55f);
  const Rgb middle = Mean(frame, 0.47f, 0.45f, 0.53f, 0.55f);
  const Rgb right = Mean(frame, 0.65f, 0.45f, 0.7f, 0.55f);
  EXPECT_GT(left.r, 240);
  EXPECT_LT(left.g + left.b, 15);
  EXPECT_NEAR(middle.Brightness(), 0.5f * 255, 3);
  EXPECT_NEAR(right.r, 0.5f * 0.42f * 255, 4);
  EXPECT_NEAR(right.b, 0.5f * 0.46f * 255, 4);
}

TEST_F(RenderFixture, NearestSurfaceWinsWhateverTheDrawOrder) {
  WriteAsset("materials", "Red.json", R"({"color": [1, 0, 0, 1], "lit": false})");
  WriteAsset("materials", "Green.json", R"({"color": [0, 1, 0, 1], "lit": false})");
  AddCamera(kDarkBlue);
  AddMesh("cube", {0, 0, 3}, "Green");
  AddMesh("cube", {0, 0, 6}, "Red")->SetLocalScale({4, 4, 1});
  Rgb centre = Centre(Frame());
  EXPECT_GT(centre.g, 240);
  EXPECT_LT(centre.r, 15);
  // The bigger red cube shows around the green one.
  EXPECT_GT(Mean(Frame(), 0.32f, 0.45f, 0.36f, 0.55f).r, 240);
}

TEST_F(RenderFixture, EveryBuiltInMeshAndAnObjFileDraw) {
  WriteAsset("meshes", "wedge.obj", "v -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0 0.5 0\nf 1 3 2\n");
  WriteAsset("materials", "Flat.json", R"({"color": [1, 1, 0, 1], "lit": false})");
  AddCamera(kDarkBlue);
  SceneObject* thing = AddMesh("cube", {0, 0, 3}, "Flat");
  for (const char* mesh :
       {"cube", "sphere", "capsule", "cylinder", "cone", "plane", "quad", "wedge"}) {
    SCOPED_TRACE(mesh);
    thing->Find<MeshRenderer>()->mesh.name = mesh;
    // The plane lies flat: tilt it towards the camera. The wedge's one triangle faces the
    // file's -z, towards a camera that looks along +z.
    thing->SetEuler(std::string(mesh) == "plane" ? Vec3(-90, 0, 0) : Vec3(0));
    thing->SetLocalScale(std::string(mesh) == "plane" ? Vec3(0.1f) : Vec3(1));
    Rgb centre = Mean(Frame(), 0.48f, 0.5f, 0.52f, 0.56f);
    EXPECT_GT(centre.r, 240);
    EXPECT_GT(centre.g, 240);
    EXPECT_LT(centre.b, 15);
  }
}

TEST_F(RenderFixture, CameraOfHigherDepthReplacesTheMainView) {
  AddCamera({1, 0, 0, 1}, 0, "Main");
  SceneObject* bullet = AddCamera({0, 0, 1, 1}, 1, "BulletCam");
  Rgb shown = Centre(Frame());
  EXPECT_GT(shown.b, 240);
  EXPECT_LT(shown.r, 15);

  bullet->SetActive(false);
  shown = Centre(Frame());
  EXPECT_GT(shown.r, 240);
  EXPECT_LT(shown.b, 15);

  // Its values are read every frame.
  engine_.FindActiveObject("Main")->Find<Camera>()->backgroundColor = {0, 1, 0, 1};
  EXPECT_GT(Centre(Frame()).g, 240);
}

TEST_F(RenderFixture, FieldOfViewChangesWhatTheCameraSees) {
  WriteAsset("materials", "Flat.json", R"({"color": [1, 1, 1, 1], "lit": false})");
  SceneObject* cam = AddCamera({0, 0, 0, 1});
  AddMesh("cube", {0, 0, 4}, "Flat");
  Camera* camera = cam->Find<Camera>();
  camera->fieldOfView = 93;
  float wide = Mean(Frame(), 0, 0, 1, 1).Brightness();
  camera->fieldOfView = 30;
  float narrow = Mean(Frame(), 0, 0, 1, 1).Brightness();
  EXPECT_GT(narrow, wide * 3);
}

struct PostCase {
  const char* name;
  const char* profile;
  float cornerToCentre;  // expected corner brightness / centre brightness
  float tolerance;
  Rgb centre;  // expected centre colour
};

class PostProcessTest : public RenderFixture, public ::testing::WithParamInterface<PostCase> {};

TEST_P(PostProcessTest, ProfileShapesTheFrame) {
  const PostCase& c = GetParam();
  WriteAsset("profiles", "Look.json", c.profile);
  AddVolume(AddCamera(kWhite), "Look");
  Image frame = Frame();
  Rgb centre = Centre(frame), corners = Corners(frame);
  EXPECT_NEAR(corners.Brightness() / std::max(centre.Brightness(), 1.0f), c.cornerToCentre,
              c.tolerance);
  EXPECT_NEAR(centre.r, c.centre.r, 4);
  EXPECT_NEAR(centre.g, c.centre.g, 4);
  EXPECT_NEAR(centre.b, c.centre.b, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Looks, PostProcessTest,
    ::testing::Values(
        PostCase{
            "Neutral", R"({"chromaticAberration": 0, "vignette": 0})", 1, 0.02f, {255, 255, 255}},
        PostCase{
            "FullVignetteDarkensTheCorners", R"({"vignette": 1})", 0.05f, 0.08f, {255, 255, 255}},
        PostCase{"AimingVignette", R"({"vignette": 0.5})", 0.52f, 0.08f, {255, 255, 255}},
        PostCase{"ColorFilterTints", R"({"colorFilter": [1, 0.5, 0, 1]})", 1, 0.02f, {255, 128, 0}},
        PostCase{"FilterAndVignetteTogether",
                 R"({"vignette": 1, "colorFilter": [0, 0, 1, 1]})",
                 0.05f,
                 0.08f,
                 {0, 0, 255}}),
    [](const ::testing::TestParamInfo<PostCase>& info) { return info.param.name; });

TEST_F(RenderFixture, ChromaticAberrationSplitsColoursAtEdgesAwayFromTheCentre) {
  WriteAsset("materials", "Flat.json", R"({"color": [1, 1, 1, 1], "lit": false})");
  WriteAsset("profiles", "Look.json", R"({"chromaticAberration": 0})");
  engine_.screen = {320, 200};  // the drift is a few pixels at this size
  AddVolume(AddCamera({0, 0, 0, 1}), "Look");
  // A tall white bar near the right edge: its sides fringe once the colours drift apart.
  AddMesh("cube", {1.6f, 0, 4}, "Flat")->SetLocalScale({0.4f, 10, 1});
  auto fringe = [](const Image& image) {
    int coloured = 0;
    for (size_t p = 0; p < image.rgba.size(); p += 4)
      if (std::abs(int(image.rgba[p]) - int(image.rgba[p + 2])) > 60) ++coloured;
    return coloured;
  };
  EXPECT_EQ(fringe(Frame()), 0);
  render_->Assets().FindProfile("Look")->chromaticAberration = 1;
  EXPECT_GT(fringe(Frame()), 40);
}

TEST_F(RenderFixture, FringingAndVignetteLeaveTheMiddleOfTheViewAlone) {
  WriteAsset("materials", "Flat.json", R"({"color": [1, 1, 1, 1], "lit": false})");
  WriteAsset("profiles", "Look.json", R"({"chromaticAberration": 1, "vignette": 1})");
  engine_.screen = {640, 360};
  AddVolume(AddCamera({0, 0, 0, 1}), "Look");
  // A short thin post, as a far target is on screen, a little off the centre mark and then
  // out towards the edge (x at 0.65 and 0.92 of the view).
  SceneObject* post = AddMesh("cube", {0, 0, 4}, "Flat");
  post->SetLocalScale({0.1f, 0.5f, 1});
  struct Case {
    float x;
    bool fringed;
  } cases[] = {{1.23f, false}, {3.45f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    post->SetPosition({c.x, 0, 4});
    Image frame = Frame();
    int coloured = 0;
    for (size_t p = 0; p < frame.rgba.size(); p += 4)
      if (std::abs(int(frame.rgba[p]) - int(frame.rgba[p + 2])) > 60) ++coloured;
    if (c.fringed)
      EXPECT_GT(coloured, 40);
    else
      EXPECT_EQ(coloured, 0);
  }
  // On white, the full vignette keeps the middle (out to a quarter of the view from its
  // centre) untouched and darkens the corners.
  engine_.FindByPath("/Camera")->Find<Camera>()->backgroundColor = kWhite;
  Image frame = Frame();
  EXPECT_GT(Mean(frame, 0.25f, 0.25f, 0.75f, 0.75f).Brightness(), 250);
  EXPECT_LT(Corners(frame).Brightness(), 30);
}

// The fringing works only over the parts of the view where it moves a pixel: each fringed pixel
// must still take its red and blue from where the drift says, anywhere in the view, at the
// aiming strength in both orientations as at one that reaches the middle, and in a view that
// covers part of the frame.
TEST_F(RenderFixture, FringedPixelsTakeRedAndBlueFromWhereTheDriftSaysAllOverTheView) {
  WriteAsset("materials", "Flat.json", R"({"color": [1, 1, 1, 1], "lit": false})");
  WriteAsset("profiles", "Look.json", R"({"chromaticAberration": 0})");
  SceneObject* cam = AddVolume(AddCamera({0, 0, 0, 1}), "Look");
  // A grid of thin white bars over black: edges both ways everywhere.
  for (int i = -12; i <= 12; ++i) {
    AddMesh("cube", {0.37f * i, 0, 4}, "Flat")->SetLocalScale({0.06f, 20, 0.1f});
    AddMesh("cube", {0, 0.37f * i, 4}, "Flat")->SetLocalScale({20, 0.06f, 0.1f});
  }
  struct Case {
    int width, height;
    float aberration;
    std::array<float, 4> viewport;
  } cases[] = {
      {1280, 720, 0.08f, {0, 0, 1, 1}},
      {720, 1280, 0.08f, {0, 0, 1, 1}},
      {640, 360, 0.3f, {0, 0, 1, 1}},
      {640, 360, 0.3f, {0.25f, 0, 0.75f, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                 std::to_string(c.aberration) + ", view from x " + std::to_string(c.viewport[0]));
    engine_.screen = {c.width, c.height};
    cam->Find<Camera>()->viewport = c.viewport;
    PostProfile* look = render_->Assets().FindProfile("Look");
    look->chromaticAberration = 0;
    const Image plain = Frame();
    look->chromaticAberration = c.aberration;
    const Image fringed = Frame();
    // The view's pixels in the image, top row first.
    const int x0 = static_cast<int>(std::lround(c.viewport[0] * c.width));
    const int w = static_cast<int>(std::lround((c.viewport[0] + c.viewport[2]) * c.width)) - x0;
    const int h = c.height;
    auto at = [&](const Image& image, int x, int y, int channel) {
      return image.rgba[(static_cast<size_t>(y) * image.width + x0 + x) * 4 + channel];
    };
    int moved = 0, wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float fx = (x + 0.5f) / w - 0.5f, fy = (y + 0.5f) / h - 0.5f;
        const float grow = (fx * fx + fy * fy) * 2 * c.aberration * 0.025f;
        const float sx = fx * grow * w, sy = fy * grow * h;
        // Where the drift is a whole pixel to within rounding, either side of it is right.
        if (std::abs(sx - std::round(sx)) < 0.01f || std::abs(sy - std::round(sy)) < 0.01f)
          continue;
        const int dx = static_cast<int>(sx), dy = static_cast<int>(sy);
        moved += dx != 0 || dy != 0;
        const int redX = std::clamp(x - dx, 0, w - 1), redY = std::clamp(y - dy, 0, h - 1);
        const int blueX = std::clamp(x + dx, 0, w - 1), blueY = std::clamp(y + dy, 0, h - 1);
        const bool right = std::abs(at(fringed, x, y, 0) - at(plain, redX, redY, 0)) <= 1 &&
                           std::abs(at(fringed, x, y, 1) - at(plain, x, y, 1)) <= 1 &&
                           std::abs(at(fringed, x, y, 2) - at(plain, blueX, blueY, 2)) <= 1;
        if (!right && wrong++ < 5) ADD_FAILURE() << "pixel " << x << "," << y << " of the view";
      }
    EXPECT_GT(moved, w * h / 100);  // the drift is there to see, out in the corners at least
    EXPECT_EQ(wrong, 0);
  }
}

// Without fringing the vignette is blended over the frame, over the outer ring alone with a
// white filter: every pixel, inside the ring's hole and out in the corners, darkens as far as
// its distance from the view's centre says, whichever way the view is shaped and tinted.
TEST_F(RenderFixture, VignetteDarkensEachPixelByItsDistanceFromTheCentre) {
  struct Case {
    const char* name;
    int width, height;
    float vignette, aberration;
    Color filter;
  } cases[] = {
      {"white", 320, 200, 0.8f, 0, {1, 1, 1, 1}},
      {"tall, fringing under a pixel", 200, 320, 0.8f, 0.05f, {1, 1, 1, 1}},
      {"tinted", 320, 200, 0.5f, 0, {1, 0.5f, 1, 1}},
  };
  WriteAsset("profiles", "Look.json", R"({"vignette": 0})");
  AddVolume(AddCamera(kWhite), "Look");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PostProfile* look = render_->Assets().FindProfile("Look");
    look->vignette = c.vignette;
    look->chromaticAberration = c.aberration;
    look->colorFilter = c.filter;
    engine_.screen = {c.width, c.height};
    Image frame = Frame();
    for (float u = 0.01f; u < 1; u += 0.049f)
      for (float v : {0.02f, 0.3f, 0.5f, 0.62f, 0.97f}) {
        const float away = std::hypot(u - 0.5f, v - 0.5f);
        const float t = std::clamp((away - 0.3f) / 0.38f, 0.0f, 1.0f);
        const float keep = 1 - c.vignette * t * t * (3 - 2 * t);
        Rgb got = Mean(frame, u, v, u, v);
        EXPECT_NEAR(got.r, 255 * keep * c.filter.r, 3) << u << "," << v;
        EXPECT_NEAR(got.g, 255 * keep * c.filter.g, 3) << u << "," << v;
      }
  }
}

// The vignette's triangles tile the outer ring exactly once: a missing one leaves a patch
// undarkened, one drawn twice darkens it twice, wherever round the ring it lies (the seam where
// the last side meets the first included). So every pixel of the view is checked, not a sample.
TEST_F(RenderFixture, VignetteDarkensEveryPixelOnce) {
  WriteAsset("profiles", "Look.json", R"({"vignette": 0.9})");
  AddVolume(AddCamera(kWhite), "Look");
  for (auto [width, height] : {std::pair{320, 200}, std::pair{150, 260}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    engine_.screen = {width, height};
    const Image frame = Frame();
    int wrong = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const float away = std::hypot((x + 0.5f) / width - 0.5f, (y + 0.5f) / height - 0.5f);
        const float t = std::clamp((away - 0.3f) / 0.38f, 0.0f, 1.0f);
        const float keep = 1 - 0.9f * t * t * (3 - 2 * t);
        const int got = frame.rgba[(static_cast<size_t>(y) * width + x) * 4];
        if (std::abs(got - 255 * keep) > 3 && wrong++ < 5)
          ADD_FAILURE() << x << "," << y << ": " << got << ", not " << 255 * keep;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(RenderFixture, MultisamplingSoftensEdgesOfEveryView) {
  WriteAsset("materials", "Flat.json", R"({"color": [1, 1, 1, 1], "lit": false})");
  AddCamera({0, 0, 0, 1});
  // A corner view too: each view is resolved into its own rectangle.
  AddCamera({0, 0, 0, 1}, 1, "Corner")->Find<Camera>()->viewport = {0.6f, 0.6f, 0.4f, 0.4f};
  AddMesh("cube", {0, 0, 4}, "Flat")->SetEuler({0, 0, 30});
  auto blended = [](const Image& image, float x0, float x1) {
    int n = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = static_cast<int>(x0 * image.width); x < x1 * image.width; ++x) {
        int v = image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
        if (v > 40 && v < 215) ++n;
      }
    return n;
  };
  Image sharp = Frame();
  EXPECT_EQ(blended(sharp, 0, 0.55f), 0);
  render_->GetRenderer().SetSamples(4);
  Image soft = Frame();
  if (render_->GetRenderer().Samples() < 2) GTEST_SKIP() << "no multisampling here";
  EXPECT_GT(blended(soft, 0, 0.55f), 10);  // the main view's edges
  EXPECT_GT(blended(soft, 0.62f, 1), 4);   // the corner view's
  // Away from the edges nothing moved.
  EXPECT_NEAR(Mean(soft, 0.47f, 0.45f, 0.53f, 0.55f).Brightness(), 255, 1);
  EXPECT_NEAR(Mean(soft, 0, 0, 0.1f, 0.1f).Brightness(), 0, 1);
}

TEST_F(RenderFixture, SharedMaterialAndProfileChangesShowOnEveryUser) {
  WriteAsset("materials", "Skin.json", R"({"color": [1, 1, 1, 1], "lit": false})");
  WriteAsset("profiles", "Main.json", R"({"vignette": 0})");
  WriteAsset("profiles", "Vintage.json", R"({"colorFilter": [1, 0.8, 0.5, 1]})");
  SceneObject* cam = AddVolume(AddCamera({0, 0, 0, 1}), "Main");
  SceneObject* left = AddMesh("cube", {-1, 0, 4}, "Skin", "Left");
  SceneObject* right = AddMesh("cube", {1, 0, 4}, "Skin", "Right");
  Material* skin = FindMaterial(engine_, "Skin");
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(left->Find<MeshRenderer>()->GetMaterial(), skin);
  EXPECT_EQ(right->Find<MeshRenderer>()->GetMaterial(), skin);

  skin->color = {1, 0, 0, 1};  // a blinking skin
  Image frame = Frame();
  EXPECT_GT(Mean(frame, 0.3f, 0.45f, 0.34f, 0.55f).r, 240);
  EXPECT_LT(Mean(frame, 0.3f, 0.45f, 0.34f, 0.55f).g, 15);
  EXPECT_GT(Mean(frame, 0.66f, 0.45f, 0.7f, 0.55f).r, 240);
  EXPECT_LT(Mean(frame, 0.66f, 0.45f, 0.7f, 0.55f).g, 15);

  // Level end: the volume takes another profile; writes to the old one no longer show.
  PostProcessVolume* volume = cam->Find<PostProcessVolume>();
  PostProfile* main = volume->GetProfile();
  volume->SetProfile(FindProfile(engine_, "Vintage"));
  main->colorFilter = {0, 1, 0, 1};
  Rgb tinted = Mean(Frame(), 0.3f, 0.45f, 0.34f, 0.55f);
  EXPECT_GT(tinted.r, 240);
  EXPECT_LT(tinted.g, 15);  // red skin times the vintage filter's 0.8 green is still no green
  EXPECT_EQ(volume->GetProfile()->name, "Vintage");
}

TEST_F(RenderFixture, UiLayerDrawsOverPostProcessingInSortOrder) {
  WriteAsset("profiles", "Dark.json", R"({"vignette": 1, "colorFilter": [0.2, 0.2, 0.2, 1]})");
  AddVolume(AddCamera(kWhite), "Dark");
  const uint8_t green[4] = {0, 255, 0, 255};
  Renderer& r = render_->GetRenderer();
  TextureHandle tex = r.CreateTexture(1, 1, green);
  auto quad = [](float x0, float y0, float x1, float y1, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<UiVertex> v;
    for (Vec2 p :
         {Vec2(x0, y0), Vec2(x1, y0), Vec2(x1, y1), Vec2(x0, y0), Vec2(x1, y1), Vec2(x0, y1)})
      v.push_back({p, {0.5f, 0.5f}, r, g, b, 255});
    return v;
  };
  // Bottom-left corner (pixel origin is bottom-left): a textured quad, then an untextured red
  // one submitted first with a higher key that must end up on top of its right half.
  render_->AddUiPass([&](Renderer& ui) {
    ui.SubmitUi(kNoTexture, quad(8, 0, 16, 8, 255, 0, 0), 5);
    ui.SubmitUi(tex, quad(0, 0, 16, 8, 255, 255, 255), 1);
  });
  Image frame = Frame();
  // Rows are top first, so the bottom-left quad sits in the last rows.
  Rgb under = Mean(frame, 0, 0.9f, 0.07f, 1);
  EXPECT_GT(under.g, 240);  // not darkened by the vignette or the filter
  EXPECT_LT(under.r, 15);
  Rgb onTop = Mean(frame, 0.1f, 0.9f, 0.16f, 1);
  EXPECT_GT(onTop.r, 240);
  EXPECT_LT(onTop.g, 15);
  EXPECT_LT(Mean(frame, 0, 0, 0.07f, 0.1f).Brightness(), 30);  // the top-left corner stays dark

  // Updating the texture changes what the next frame shows.
  const uint8_t blue[4] = {0, 0, 255, 255};
  r.UpdateTexture(tex, 1, 1, blue);
  under = Mean(Frame(), 0, 0.9f, 0.07f, 1);
  EXPECT_GT(under.b, 240);
  EXPECT_LT(under.g, 15);
}

// A menu's plain opaque background over the whole frame hides the 3D views, which are then left
// out; anything short of that (a gap, some transparency, a texture, a quad that is not split
// along one diagonal) still lets the view show where it is not covered.
TEST_F(RenderFixture, AnOpaquePanelOverTheWholeFrameHidesTheViewsAndNothingLessDoes) {
  AddCamera(kWhite);
  const uint8_t clearPixel[4] = {255, 0, 0, 0};
  TextureHandle seeThrough = render_->GetRenderer().CreateTexture(1, 1, clearPixel);
  struct Case {
    const char* name;
    std::vector<Vec2> corners;
    uint8_t alpha;
    bool textured;
    bool hidden;
    Vec2 white;  // a point (parts of the frame, from the top left) where the view shows
  };
  const std::vector<Vec2> whole = {{0, 0}, {96, 0}, {96, 64}, {0, 0}, {96, 64}, {0, 64}};
  const Case cases[] = {
      {"the whole frame", whole, 255, false, true, {}},
      {"past every edge",
       {{-9, -5}, {99, -5}, {99, 70}, {-9, -5}, {99, 70}, {-9, 70}},
       255,
       false,
       true,
       {}},
      {"a column short",
       {{0, 0}, {95, 0}, {95, 64}, {0, 0}, {95, 64}, {0, 64}},
       255,
       false,
       false,
       {0.995f, 0.5f}},
      {"one half twice",
       {{0, 0}, {96, 0}, {96, 64}, {0, 0}, {96, 0}, {96, 64}},
       255,
       false,
       false,
       {0.05f, 0.1f}},
      {"translucent", whole, 128, false, false, {0.5f, 0.5f}},
      {"textured", whole, 255, true, false, {0.5f, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int pass = render_->AddUiPass([&](Renderer& ui) {
      std::vector<UiVertex> panel;
      for (Vec2 p : c.corners) panel.push_back({p, {0.5f, 0.5f}, 255, 0, 0, c.alpha});
      ui.SubmitUi(c.textured ? seeThrough : kNoTexture, panel, 1);
      // Under the panel, then over it.
      std::vector<UiVertex> below, above;
      for (Vec2 p : {Vec2(0, 0), Vec2(8, 0), Vec2(8, 8), Vec2(0, 0), Vec2(8, 8), Vec2(0, 8)}) {
        below.push_back({p, {0.5f, 0.5f}, 0, 0, 255, 255});
        above.push_back({p + Vec2(88, 0), {0.5f, 0.5f}, 0, 255, 0, 255});
      }
      ui.SubmitUi(kNoTexture, below, 0);
      ui.SubmitUi(kNoTexture, above, 2);
    });
    Image frame = Frame();
    render_->RemoveUiPass(pass);
    EXPECT_EQ(render_->GetRenderer().LastStats().views, c.hidden ? 0 : 1);
    Rgb aboveShown = Mean(frame, 0.95f, 0.9f, 1, 1);
    EXPECT_GT(aboveShown.g, 240);
    EXPECT_LT(aboveShown.r, 15);
    if (c.hidden) {
      Rgb middle = Mean(frame, 0.1f, 0.1f, 0.9f, 0.8f);
      EXPECT_GT(middle.r, 250);
      EXPECT_LT(middle.g + middle.b, 5);
      EXPECT_LT(Mean(frame, 0, 0.9f, 0.05f, 1).b, 5);  // the quad under the panel is covered
    } else {
      Rgb shown = Mean(frame, c.white.x, c.white.y, c.white.x, c.white.y);
      EXPECT_GT(shown.g, c.alpha == 255 ? 240 : 100);
    }
  }
}

// Wider than any device's textures: the driver refuses the pixels and the texture samples as
// black, so it is drawn as nothing instead, with one warning.
TEST_F(RenderFixture, AnImageLargerThanTheDevicesTexturesShowsAsNothing) {
  AddCamera(kWhite);
  Renderer& r = render_->GetRenderer();
  const int width = 1 << 16;
  std::vector<uint8_t> green;
  for (int i = 0; i < width; ++i) green.insert(green.end(), {0, 255, 0, 255});
  TextureHandle tex = r.CreateTexture(width, 1, green.data());
  render_->AddUiPass([&](Renderer& ui) {
    std::vector<UiVertex> v;
    for (Vec2 p : {Vec2(0, 0), Vec2(96, 0), Vec2(96, 64), Vec2(0, 0), Vec2(96, 64), Vec2(0, 64)})
      v.push_back({p, {0.5f, 0.5f}, 255, 255, 255, 255});
    ui.SubmitUi(tex, v);
  });
  Log::SetEcho(false);
  Log::Clear();
  Rgb shown = Mean(Frame(), 0.2f, 0.2f, 0.8f, 0.8f);
  Log::SetEcho(true);
  EXPECT_GT(shown.Brightness(), 240);  // the white background
  int warnings = 0;
  for (const LogLine& l : Log::Lines())
    warnings += l.text.find("larger than this device's textures") != std::string::npos;
  EXPECT_EQ(warnings, 1);
}

TEST_F(RenderFixture, TexturedTransparentMaterialBlendsOverWhatIsBehind) {
  // A 2x1 texture: red left half, blue right half (the image's top row first).
  Image tex{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
  ASSERT_TRUE(WritePng((dir_ / "sprites" / "halves.png").string(), tex, nullptr));
  WriteAsset("materials", "Halves.json", R"({"texture": "halves", "lit": false})");
  WriteAsset("materials", "Glass.json",
             R"({"color": [0, 0, 0, 0.5], "lit": false, "transparent": true})");
  AddCamera({0, 0, 0, 1});
  AddMesh("quad", {0, 0, 4}, "Halves")->SetLocalScale({8, 8, 1});
  Image frame = Frame();
  EXPECT_GT(Mean(frame, 0.1f, 0.4f, 0.2f, 0.6f).r, 200);
  EXPECT_GT(Mean(frame, 0.8f, 0.4f, 0.9f, 0.6f).b, 200);

  AddMesh("quad", {0, 0, 3}, "Glass")->SetLocalScale({8, 8, 1});
  Rgb behindGlass = Mean(Frame(), 0.1f, 0.4f, 0.2f, 0.6f);
  EXPECT_NEAR(behindGlass.r, 128, 40);
}

// A mesh whose every triangle has one texture coordinate at all three corners, like the set's
// pieces on their colour sheet, is coloured per vertex: each face shows its own texel, tinted
// by the material, the sheet's top row where the file's v is high.
TEST_F(RenderFixture, EachFaceOfASwatchedMeshShowsItsTexelOfTheSheet) {
  Image sheet{1, 2, {255, 255, 0, 255, 0, 255, 255, 255}};  // yellow over cyan
  ASSERT_TRUE(WritePng((dir_ / "sprites" / "sheet.png").string(), sheet, nullptr));
  WriteAsset("materials", "Sheet.json",
             R"({"texture": "sheet", "color": [1, 0.5, 1, 1], "lit": false})");
  // Two unit squares side by side, each with a texture coordinate of its own.
  WriteAsset("meshes", "swatches.obj",
             "v -1 -0.5 0\nv 0 -0.5 0\nv 0 0.5 0\nv -1 0.5 0\nv 1 -0.5 0\nv 1 0.5 0\n"
             "vt 0.5 0.75\nvt 0.5 0.25\n"
             "f 1/1 4/1 3/1\nf 1/1 3/1 2/1\nf 2/2 3/2 6/2\nf 2/2 6/2 5/2\n");
  AddCamera({0, 0, 0, 1});
  AddMesh("swatches", {0, 0, 2}, "Sheet")->SetLocalScale({2, 2, 1});
  Image frame = Frame();
  Rgb screenLeft = Mean(frame, 0.2f, 0.4f, 0.3f, 0.6f);
  Rgb screenRight = Mean(frame, 0.7f, 0.4f, 0.8f, 0.6f);
  // The file's x is mirrored into the game's frame: its first square shows on the right.
  EXPECT_NEAR(screenRight.r, 255, 3);
  EXPECT_NEAR(screenRight.g, 128, 3);
  EXPECT_NEAR(screenRight.b, 0, 3);
  EXPECT_NEAR(screenLeft.r, 0, 3);
  EXPECT_NEAR(screenLeft.g, 128, 3);
  EXPECT_NEAR(screenLeft.b, 255, 3);
}

// A mesh of flat faces takes each face's shade from one corner and lets the faces round a point
// share its vertex; lit from the side, every face shows what it shows with a vertex a corner.
TEST_F(RenderFixture, FlatFacesSharingTheirCornersShadeAsWithACornerEach) {
  const std::string shape =
      "v -1 -1 0.5\nv 1 -1 0.5\nv 1 1 0.5\nv -1 1 0.5\nv 0 0 -0.5\n"
      "vt 0 0\nvt 1 0\nvt 0 1\n";
  // The same pyramid; the second one's corners differ in a coordinate its material never reads.
  WriteAsset("meshes", "shared.obj", shape + "f 1 5 2\nf 2 5 3\nf 3 5 4\nf 4 5 1\nf 1 2 3 4\n");
  WriteAsset("meshes", "cornered.obj",
             shape +
                 "f 1/1 5/2 2/3\nf 2/1 5/2 3/3\nf 3/1 5/2 4/3\nf 4/1 5/2 1/3\n"
                 "f 1/1 2/2 3/3 4/1\n");
  WriteAsset("materials", "Chalk.json", R"({"color": [1, 0.8, 0.6, 1]})");
  AddCamera(kDarkBlue);
  AddSun({20, -60, 0});
  SceneObject* pyramid = AddMesh("cornered", {0, 0, 4}, "Chalk");
  pyramid->SetEuler({10, 15, 0});
  const Image cornered = Frame();
  pyramid->Find<MeshRenderer>()->mesh.name = "shared";
  const Image shared = Frame();
  ASSERT_EQ(shared.rgba.size(), cornered.rgba.size());
  int most = 0;
  for (size_t i = 0; i < shared.rgba.size(); ++i)
    most = std::max(most, std::abs(shared.rgba[i] - cornered.rgba[i]));
  EXPECT_LE(most, 1);
  // The four sides each show their own shade.
  const Rgb left = Mean(shared, 0.40f, 0.45f, 0.44f, 0.55f);
  const Rgb right = Mean(shared, 0.56f, 0.45f, 0.60f, 0.55f);
  const Rgb top = Mean(shared, 0.47f, 0.30f, 0.53f, 0.36f);
  const Rgb bottom = Mean(shared, 0.47f, 0.64f, 0.53f, 0.70f);
  EXPECT_GT(std::abs(left.Brightness() - right.Brightness()), 8);
  EXPECT_GT(std::abs(top.Brightness() - bottom.Brightness()), 8);
}

TEST_F(RenderFixture, ScreenshotWritesThePngTheWayItShows) {
  AddCamera({1, 0, 0, 1});
  Engine& e = engine_;
  e.Step(1.0f / 60);
  const std::string path = (dir_ / "shot.png").string();
  render_->RequestScreenshot(path);
  Frame();
  Image shot;
  ASSERT_TRUE(LoadImage(path, shot, nullptr));
  EXPECT_EQ(shot.width, 96);
  EXPECT_EQ(shot.height, 64);
  EXPECT_GT(Mean(shot, 0, 0, 1, 1).r, 240);

  const std::string nowhere = (dir_ / "no such folder" / "x.png").string();
  render_->RequestScreenshot(nowhere);
  Frame();
  EXPECT_FALSE(std::filesystem::exists(nowhere));
  ASSERT_FALSE(Log::Lines().empty());
  EXPECT_EQ(Log::Lines().back().level, LogLevel::Error);
  EXPECT_NE(Log::Lines().back().text.find(nowhere), std::string::npos) << Log::Lines().back().text;
}

TEST_F(RenderFixture, FrameFollowsTheScreenSize) {
  AddCamera(kWhite);
  engine_.screen = {40, 30};
  Image frame = Frame();
  EXPECT_EQ(frame.width, 40);
  EXPECT_EQ(frame.height, 30);
}

TEST_F(RenderFixture, DumpShowsTheVolumesProfileValues) {
  WriteAsset(
      "profiles", "Aim.json",
      R"({"chromaticAberration": 0.4, "vignette": 0.925, "colorFilter": [1, 0.5, 0.25, 1]})");
  SceneObject* cam = AddVolume(AddCamera(kWhite), "Aim");
  Json dump = engine_.DumpComponent(*cam->Find<PostProcessVolume>());
  EXPECT_EQ(dump["fields"]["profile"], "profile:Aim");
  EXPECT_FLOAT_EQ(dump["fields"]["chromaticAberration"].get<float>(), 0.4f);
  EXPECT_FLOAT_EQ(dump["fields"]["vignette"].get<float>(), 0.925f);
  EXPECT_EQ(dump["fields"]["colorFilter"], Json::parse("[1, 0.5, 0.25, 1]"));
}

TEST_F(RenderFixture, SceneFileNamesMeshesMaterialsAndProfiles) {
  WriteAsset("materials", "Flat.json", R"({"color": [0, 1, 0, 1], "lit": false})");
  WriteAsset("profiles", "Main.json", R"({"vignette": 0})");
  WriteAsset("scenes", "Tiny.json", R"({"name": "Tiny", "objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [
      {"type": "Camera", "backgroundColor": [0, 0, 0, 1]},
      {"type": "PostProcessVolume", "profile": "profile:Main"}]},
    {"name": "Sun", "rotation": [50, -30, 0], "components": [
      {"type": "Light", "kind": "directional", "intensity": 1}]},
    {"name": "Box", "position": [0, 0, 4], "components": [
      {"type": "MeshRenderer", "mesh": "mesh:cube", "material": "material:Flat"}]}]})");
  std::string error;
  ASSERT_TRUE(engine_.LoadSceneNow("Tiny", &error)) << error;
  Rgb centre = Centre(Frame());
  EXPECT_GT(centre.g, 240);
  EXPECT_LT(centre.r, 15);

  WriteAsset("scenes", "Bad.json", R"({"name": "Bad", "objects": [{"name": "Box",
    "components": [{"type": "MeshRenderer", "mesh": "mesh:teapot"}]}]})");
  EXPECT_FALSE(engine_.LoadSceneNow("Bad", &error));
  EXPECT_NE(error.find("teapot"), std::string::npos) << error;
}

TEST(RenderHeadless, DrawsNothingUntilAScreenshotIsDue) {
  RenderOnTheCallingThread();
  RegisterCoreComponents();
  Engine engine;
  engine.screen = {32, 24};
  auto* render = engine.AddSystem(std::make_unique<RenderSystem>(engine));
  ASSERT_TRUE(render->Start());
  SceneObject* cam = engine.CreateObject("Camera");
  cam->Add<Camera>()->backgroundColor = {0, 0, 1, 1};
  // UI built in memory before there is any GL reaches the GPU later.
  const uint8_t red[4] = {255, 0, 0, 255};
  TextureHandle tex = render->GetRenderer().CreateTexture(1, 1, red);
  int passes = 0;
  render->AddUiPass([&](Renderer& r) {
    ++passes;
    std::vector<UiVertex> v;
    for (Vec2 p : {Vec2(0, 0), Vec2(8, 0), Vec2(8, 8), Vec2(0, 0), Vec2(8, 8), Vec2(0, 8)})
      v.push_back({p, {0, 0}, 255, 255, 255, 255});
    r.SubmitUi(tex, v);
  });
  for (int i = 0; i < 5; ++i) engine.Step(1.0f / 60);
  EXPECT_FALSE(render->GetRenderer().HasTarget());
  EXPECT_EQ(passes, 0);

  auto path = std::filesystem::temp_directory_path() /
              ("lockshot_headless_" + std::to_string(::getpid()) + ".png");
  render->RequestScreenshot(path.string());
  engine.Step(1.0f / 60);
  if (!render->GetRenderer().HasTarget()) GTEST_SKIP() << "no EGL offscreen rendering here";
  EXPECT_EQ(passes, 1);
  Image shot;
  ASSERT_TRUE(LoadImage(path.string(), shot, nullptr));
  std::filesystem::remove(path);
  EXPECT_GT(Mean(shot, 0.5f, 0, 1, 0.5f).b, 240);
  EXPECT_GT(Mean(shot, 0, 0.7f, 0.2f, 1).r, 240);
  engine.Step(1.0f / 60);
  EXPECT_EQ(passes, 1);  // drawn once, for the photograph
}

}  // namespace
}  // namespace ls::testing

namespace ls::testing {
namespace {

TEST(RenderWindow, WithoutADisplayTheRunGoesOnHeadless) {
  RenderOnTheCallingThread();
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  RegisterCoreComponents();
  Engine engine;
  engine.screen = {32, 24};
  auto* render = engine.AddSystem(
      std::make_unique<RenderSystem>(engine, RenderSettings{RenderSettings::Mode::Window}));
  std::string error;
  EXPECT_FALSE(render->Start(&error));
  EXPECT_NE(error.find("cannot open the window"), std::string::npos) << error;
  EXPECT_EQ(render->Settings().mode, RenderSettings::Mode::Headless);
  auto* window = engine.AddSystem(std::make_unique<WindowSystem>(engine, *render));
  engine.CreateObject("Camera")->Add<Camera>();
  engine.Step(1.0f / 60);
  EXPECT_FALSE(render->GetRenderer().HasTarget());
  EXPECT_FALSE(window->QuitRequested());
}

}  // namespace
}  // namespace ls::testing
