// The sky, the sun, distance fog and blob shadows: loaded from scene files, refused on bad
// data, and drawn into a small offscreen frame.
#include "tests/platform/render/render_fixture.h"

namespace ls::testing {
namespace {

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

}  // namespace
}  // namespace ls::testing
