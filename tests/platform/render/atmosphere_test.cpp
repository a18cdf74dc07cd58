// The sky, the sun, distance fog and blob shadows: loaded from scene files, refused on bad
// data, and drawn into a small offscreen frame.
#include "tests/platform/render/render_fixture.h"

namespace ls::testing {
namespace {

constexpr Color kDarkRed{0.4f, 0.05f, 0.05f, 1};

class AtmosphereTest : public RenderFixture {
 protected:
  // A scene of one object carrying these components; false with the loader's message.
  bool LoadScene(const std::string& components, std::string& error) {
    WriteAsset("scenes", "Look.json",
               R"({"name": "Look", "objects": [{"name": "Sky", "components": [)" + components +
                   "]}, {\"name\": \"Hips\", \"position\": [1, 3, 2]}]}");
    return engine_.LoadSceneNow("Look", &error);
  }
};

TEST_F(AtmosphereTest, FieldsLoadDumpAndRefuseBadValuesNamingTheField) {
  std::string error;
  ASSERT_TRUE(LoadScene(R"({"type": "Atmosphere", "skyColor": [0, 0, 1, 1], "sunSize": 4,
      "fogStart": 10, "fogEnd": 60},
      {"type": "BlobShadow", "radius": 0.8, "opacity": 0.6, "follow": "@/Hips",
       "fadeHeight": 3})",
                        error))
      << error;
  SceneObject* sky = engine_.FindByPath("/Sky");
  ASSERT_NE(sky, nullptr);
  Json atmosphere = engine_.DumpComponent(*sky->Find<Atmosphere>())["fields"];
  EXPECT_EQ(atmosphere["skyColor"], Json::parse("[0, 0, 1, 1]"));
  EXPECT_EQ(atmosphere["sunSize"], 4);
  EXPECT_EQ(atmosphere["fogStart"], 10);
  EXPECT_EQ(atmosphere["fogEnd"], 60);
  ASSERT_TRUE(atmosphere.contains("horizonColor") && atmosphere.contains("sunColor") &&
              atmosphere.contains("fogColor"));
  Json shadow = engine_.DumpComponent(*sky->Find<BlobShadow>())["fields"];
  EXPECT_FLOAT_EQ(shadow["radius"].get<float>(), 0.8f);
  EXPECT_FLOAT_EQ(shadow["opacity"].get<float>(), 0.6f);
  EXPECT_EQ(shadow["follow"], "/Hips");
  EXPECT_EQ(shadow["fadeHeight"], 3);

  struct Case {
    const char* component;
    const char* message;
  } cases[] = {
      {R"({"type": "Atmosphere", "sunSize": -1})", "sunSize: expected a number from 0 to 45"},
      {R"({"type": "Atmosphere", "sunSize": 90})", "sunSize: expected a number from 0 to 45"},
      {R"({"type": "Atmosphere", "fogStart": -5})", "fogStart: expected a number from 0"},
      {R"({"type": "Atmosphere", "fogEnd": "far"})", "fogEnd: expected a number, got \"far\""},
      {R"({"type": "Atmosphere", "skyColor": [1, 0]})", "skyColor: "},
      {R"({"type": "BlobShadow", "radius": -0.5})", "radius: expected a number from 0 to 1000"},
      {R"({"type": "BlobShadow", "opacity": 1.5})", "opacity: expected a number from 0 to 1"},
      {R"({"type": "BlobShadow", "fadeHeight": 0})", "fadeHeight: expected a number from 0.001"},
      {R"({"type": "BlobShadow", "follow": "@/Nobody"})", "follow: \"@/Nobody\" resolves to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.component);
    EXPECT_FALSE(LoadScene(c.component, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(error.find("Look.json: "), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

constexpr Color kZenith{0.1f, 0.2f, 0.9f, 1};
constexpr Color kHorizon{0.9f, 0.7f, 0.3f, 1};
constexpr Color kSun{1, 1, 1, 1};
constexpr Color kFog{1, 0, 1, 1};

Atmosphere* AddAtmosphere(SceneObject* on, float sunSize = 0, float fogStart = 0,
                          float fogEnd = 0) {
  Atmosphere* a = on->Add<Atmosphere>();
  a->skyColor = kZenith;
  a->horizonColor = kHorizon;
  a->sunColor = kSun;
  a->sunSize = sunSize;
  a->fogColor = kFog;
  a->fogStart = fogStart;
  a->fogEnd = fogEnd;
  return a;
}

float Distance(const Rgb& a, Color b) {
  return std::abs(a.r - b.r * 255) + std::abs(a.g - b.g * 255) + std::abs(a.b - b.b * 255);
}

TEST_F(AtmosphereTest, SkyRunsFromTheHorizonUpToTheZenithWithTheSunWhereTheLightComesFrom) {
  // Looking 30 degrees up: the frame's bottom edge is the horizon, its top 60 degrees up.
  SceneObject* camera = AddCamera(kDarkRed);
  camera->SetEuler({-30, 0, 0});
  AddSun({30, 180, 0});  // travelling down and back: the sun is right ahead of the camera
  AddAtmosphere(camera, 6);
  Image frame = Frame();
  Rgb bottom = Mean(frame, 0.1f, 0.96f, 0.3f, 1);
  Rgb top = Mean(frame, 0.1f, 0, 0.3f, 0.04f);
  EXPECT_LT(Distance(bottom, kHorizon), 40);
  EXPECT_LT(Distance(top, kZenith), Distance(top, kHorizon) / 3);
  EXPECT_LT(top.r, bottom.r - 100);
  EXPECT_LT(Distance(Mean(frame, 0.48f, 0.46f, 0.52f, 0.54f), kSun), 30);
  // Beside the disc the glow is faint: the sky shows through.
  Rgb beside = Mean(frame, 0.05f, 0.45f, 0.12f, 0.55f);
  EXPECT_GT(Distance(beside, kSun), 150);

  // Without a light there is no telling where the sun is; without an Atmosphere the camera's
  // background fills the view.
  engine_.FindByPath("/Sun")->SetActive(false);
  EXPECT_GT(Distance(Mean(Frame(), 0.48f, 0.46f, 0.52f, 0.54f), kSun), 150);
  camera->Find<Atmosphere>()->SetEnabled(false);
  EXPECT_LT(Distance(Centre(Frame()), kDarkRed), 6);
}

TEST_F(AtmosphereTest, FarMeshesFadeIntoTheFogAndNearOnesKeepTheirColour) {
  WriteAsset("materials", "Green.json", R"({"color": [0, 1, 0, 1], "lit": false})");
  WriteAsset("materials", "LitGreen.json", R"({"color": [0, 1, 0, 1]})");
  SceneObject* camera = AddCamera(kDarkRed);
  AddSun({0, 0, 0});  // from behind the camera: the faces it sees are fully lit
  AddAtmosphere(camera, 0, 10, 40);
  SceneObject* nearCube = AddMesh("cube", {-1.2f, 0, 4}, "", "Near");
  SceneObject* farCube = AddMesh("cube", {40, 0, 60}, "", "Far");
  farCube->SetLocalScale(Vec3(20));
  for (const char* material : {"Green", "LitGreen"}) {
    SCOPED_TRACE(material);
    nearCube->Find<MeshRenderer>()->material.name = material;
    farCube->Find<MeshRenderer>()->material.name = material;
    Image frame = Frame();
    Rgb near = Mean(frame, 0.28f, 0.45f, 0.37f, 0.55f);
    Rgb far = Mean(frame, 0.75f, 0.45f, 0.85f, 0.55f);
    EXPECT_GT(near.g, 200);
    EXPECT_LT(near.r + near.b, 20);
    EXPECT_LT(Distance(far, kFog), 30);
  }
}

// A ground whose middle lies nearer than the fog's start still fades where its far end lies in
// the fog: an object is drawn without fog only when all of it is nearer than the start.
TEST_F(AtmosphereTest, GroundReachingIntoTheFogFadesThereThoughItsMiddleIsClear) {
  WriteAsset("materials", "Green.json", R"({"color": [0, 1, 0, 1], "lit": false})");
  SceneObject* camera = AddCamera(kDarkRed);
  AddAtmosphere(camera, 0, 16, 24);
  // From 6 m above, 30 m deep from under the camera: its middle is 15 m ahead.
  AddMesh("plane", {0, -6, 15}, "Green")->SetLocalScale({2, 1, 3});
  Image frame = Frame();
  Rgb farEnd = Mean(frame, 0.4f, 0.69f, 0.6f, 0.73f);   // 24 to 30 m ahead
  Rgb nearEnd = Mean(frame, 0.4f, 0.88f, 0.6f, 0.98f);  // under 16 m
  EXPECT_LT(Distance(farEnd, kFog), 30);
  EXPECT_GT(nearEnd.g, 240);
  EXPECT_LT(nearEnd.r + nearEnd.b, 15);
}

// The colour filter goes into everything the view draws rather than over the finished view, so
// the filtered frame must be the white-filtered one times the filter, pixel for pixel: the sky
// and its sun, fog, a surface lit past white, an unlit one, particles, fringed and vignetted or
// not.
TEST_F(AtmosphereTest, ColourFilterTintsEverythingTheViewDrawsAlike) {
  WriteAsset("materials", "Mauve.json", R"({"color": [0.8, 0.5, 0.9, 1], "lit": false})");
  WriteAsset("profiles", "Look.json", R"({"vignette": 0})");
  engine_.screen = {160, 96};
  SceneObject* camera = AddVolume(AddCamera(kDarkRed), "Look");
  camera->SetEuler({5, 0, 0});
  AddSun({12, 160, 0})->Find<Light>()->intensity = 4;  // low ahead, in view, and blinding
  AddAtmosphere(camera, 8, 6, 20);
  AddMesh("plane", {0, -2, 10})->SetLocalScale(Vec3(3));  // lit past full white near by
  AddMesh("cube", {-1.2f, 0, 4});
  AddMesh("cube", {1.2f, 0, 4}, "Mauve");
  AddMesh("cube", {0, 1.5f, 14});  // half way into the fog
  ParticleBurst* burst = engine_.CreateObject("Burst")->Add<ParticleBurst>();
  burst->Object().SetPosition({0, -0.6f, 3});
  burst->count = 1;  // one blend: a stack of them rounds at each layer, tinted or not
  burst->speed = 0;
  burst->lifetime = 100;
  burst->size = 0.5f;
  burst->startColor = burst->endColor = {0.9f, 0.9f, 0.3f, 0.7f};
  const Color filter{1, 0.6f, 0.3f, 1};
  struct Look {
    const char* name;
    float vignette, aberration;
  } looks[] = {{"plain", 0, 0}, {"vignetted and fringed", 0.6f, 1}};
  for (const Look& look : looks) {
    SCOPED_TRACE(look.name);
    PostProfile* profile = render_->Assets().FindProfile("Look");
    profile->vignette = look.vignette;
    profile->chromaticAberration = look.aberration;
    profile->colorFilter = {1, 1, 1, 1};
    const Image white = Frame();
    profile->colorFilter = filter;
    const Image tinted = Frame();
    ASSERT_GT(burst->LiveParticles(), 0);
    if (look.vignette == 0) {  // the ground at the bottom is lit past white, not yet darkened
      EXPECT_GT(Mean(white, 0.3f, 0.96f, 0.7f, 1).Brightness(), 250);
    }
    int off = 0;
    for (size_t p = 0; p < white.rgba.size(); p += 4)
      for (int c = 0; c < 3; ++c) {
        const float want = white.rgba[p + c] * (&filter.r)[c];
        if (std::abs(tinted.rgba[p + c] - want) > 2.5f && off++ < 5)
          ADD_FAILURE() << "pixel " << p / 4 << " channel " << c << ": " << int(tinted.rgba[p + c])
                        << ", want " << want;
      }
    EXPECT_EQ(off, 0);
  }
}

TEST_F(AtmosphereTest, BlobShadowDarkensTheGroundUnderItsObjectAndFadesAsItRises) {
  WriteAsset("materials", "Sand.json", R"({"color": [0.9, 0.8, 0.6, 1], "lit": false})");
  SceneObject* camera = AddCamera(kDarkRed);
  camera->SetPosition({0, 6, 0});
  camera->SetEuler({90, 0, 0});  // straight down
  AddMesh("plane", {0, 0, 0}, "Sand", "Ground")->SetLocalScale(Vec3(2, 1, 2));
  SceneObject* hips = engine_.CreateObject("Hips");
  hips->SetPosition({0, 0.5f, 0});
  SceneObject* figure = engine_.CreateObject("Figure");
  BlobShadow* shadow = figure->Add<BlobShadow>();
  shadow->radius = 1;
  shadow->opacity = 0.8f;
  shadow->follow = hips;
  const float ground = Mean(Frame(), 0.05f, 0.05f, 0.15f, 0.15f).Brightness();
  struct Case {
    Vec3 hips;
    float darkest;  // the brightness under the hips, as a part of the bare ground's
  } cases[] = {{{0, 0.5f, 0}, 0.5f}, {{1.5f, 0.2f, 0}, 0.5f}, {{0, 1.5f, 0}, 0.9f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hips.x * 10 + c.hips.y);
    hips->SetPosition(c.hips);
    Image frame = Frame();
    // Seen from above with the camera's up along +z, world x runs to the right.
    const float x = 0.5f + c.hips.x * 0.5f / (6 * std::tan(glm::radians(30.0f)) * 1.5f);
    EXPECT_LT(Mean(frame, x - 0.02f, 0.47f, x + 0.02f, 0.53f).Brightness(), ground * c.darkest);
    EXPECT_GT(Mean(frame, x - 0.02f, 0.47f, x + 0.02f, 0.53f).Brightness(), ground * 0.1f);
  }
  // Above fadeHeight there is no disc at all.
  hips->SetPosition({0, 2.5f, 0});
  EXPECT_NEAR(Centre(Frame()).Brightness(), ground, 3);
}

}  // namespace
}  // namespace ls::testing
