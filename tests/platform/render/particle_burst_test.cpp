// Particle bursts loaded from scene files: where the particles go and how fast on scaled time,
// gravity, fading and dying, repeatable under a seed, and drawn in one batch.
#include <glm/gtc/constants.hpp>

#include "tests/platform/render/render_fixture.h"

namespace ls::testing {
namespace {

// A headless engine: bursts move whether or not frames are drawn.
class ParticleTest : public ::testing::Test {
 protected:
  ParticleTest() {
    static int counter = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("lockshot_particles_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // A folder of this name left by an earlier process that had the same id is stale.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "scenes");
    RegisterCoreComponents();
    engine_.assets.root = dir_.string();
    render_ = engine_.AddSystem(std::make_unique<RenderSystem>(engine_));
  }
  ~ParticleTest() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // One burst at /Burst, with these fields; it plays on its first frame.
  ParticleBurst* Load(const std::string& fields, const std::string& pose = "") {
    std::ofstream(dir_ / "scenes" / "Fx.json")
        << R"({"name": "Fx", "objects": [{"name": "Burst", )" << pose
        << R"( "components": [{"type": "ParticleBurst", )" << fields << "}]}]}";
    std::string error;
    EXPECT_TRUE(engine_.LoadSceneNow("Fx", &error)) << error;
    SceneObject* o = engine_.FindByPath("/Burst");
    return o ? o->Find<ParticleBurst>() : nullptr;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_.Step(1.0f / 60);
  }

  std::filesystem::path dir_;
  Engine engine_;
  RenderSystem* render_ = nullptr;
};

TEST_F(ParticleTest, ParticlesFlyWithinTheSpreadAtTheirSpeedOnScaledTime) {
  const Vec3 origin(1, 2, 3);
  ParticleBurst* burst = Load(R"("count": 50, "speed": 4, "spread": 20, "lifetime": 10)",
                              R"("position": [1, 2, 3], "rotation": [0, 90, 0],)");
  ASSERT_NE(burst, nullptr);
  EXPECT_EQ(burst->LiveParticles(), 0);
  Frames(30);  // half a second from the first frame's burst
  ASSERT_EQ(burst->LiveParticles(), 50);
  float widest = 0;
  for (const ParticleBurst::Particle& p : burst->Particles()) {
    Vec3 flown = p.position - origin;
    EXPECT_NEAR(glm::length(flown), 2.0f, 1e-3f);
    float off = glm::degrees(std::acos(std::clamp(glm::normalize(flown).x, -1.0f, 1.0f)));
    EXPECT_LE(off, 20.01f);  // forward is +x after a quarter turn
    widest = std::max(widest, off);
  }
  EXPECT_GT(widest, 10);  // spread out, not one line

  // Slow motion: they crawl.
  engine_.time.timeScale = 0.1f;
  Frames(30);
  EXPECT_NEAR(glm::length(burst->Particles()[0].position - origin), 2.2f, 1e-3f);
  engine_.time.timeScale = 0;
  Frames(30);
  EXPECT_NEAR(glm::length(burst->Particles()[0].position - origin), 2.2f, 1e-3f);
}

TEST_F(ParticleTest, ParticlesDieAfterTheirLifetimeAndThenCostNothing) {
  ParticleBurst* burst = Load(R"("lifetime": 0.5)");
  ASSERT_NE(burst, nullptr);
  Frames(1);
  EXPECT_EQ(burst->LiveParticles(), 20);
  EXPECT_EQ(render_->LiveBursts().size(), 1u);
  Frames(23);
  EXPECT_EQ(burst->LiveParticles(), 20);
  Frames(12);
  EXPECT_EQ(burst->LiveParticles(), 0);
  EXPECT_TRUE(render_->LiveBursts().empty());

  // In slow motion they last longer in real time.
  engine_.time.timeScale = 0.5f;
  burst->Play();
  Frames(36);
  EXPECT_EQ(burst->LiveParticles(), 20);
  Frames(30);
  EXPECT_EQ(burst->LiveParticles(), 0);
}

TEST_F(ParticleTest, GravityPullsParticlesByTheWorldsGravity) {
  render_->worldGravity = [] { return Vec3(0, -10, 0); };
  struct Case {
    const char* gravity;
    float drop;  // after half a second from rest: g t^2 / 2
  } cases[] = {{"0", 0}, {"1", 1.25f}, {"0.5", 0.625f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gravity);
    ParticleBurst* burst =
        Load(std::string(R"("count": 3, "speed": 0, "lifetime": 5, "gravity": )") + c.gravity,
             R"("position": [0, 5, 0],)");
    ASSERT_NE(burst, nullptr);
    Frames(30);
    // Stepped once a frame, the fall runs a little ahead of the exact curve.
    EXPECT_NEAR(5 - burst->Particles()[0].position.y, c.drop, c.drop * 0.04f + 1e-5f);
    EXPECT_EQ(burst->Particles()[0].position.x, 0);
  }
}

TEST_F(ParticleTest, TheSameSeedGivesTheSameBurst) {
  auto positions = [this](uint64_t seed) {
    engine_.random.Seed(seed);
    ParticleBurst* burst = Load(R"("spread": 60)");
    Frames(10);
    std::vector<Vec3> out;
    for (const ParticleBurst::Particle& p : burst->Particles()) out.push_back(p.position);
    return out;
  };
  std::vector<Vec3> first = positions(7);
  EXPECT_EQ(positions(7), first);
  EXPECT_NE(positions(8), first);
}

TEST_F(ParticleTest, PlayIsCalledByNameAndTheDumpShowsTheLiveCount) {
  ParticleBurst* burst = Load(R"("count": 5, "playOnAwake": false)");
  ASSERT_NE(burst, nullptr);
  EXPECT_EQ(burst->LiveParticles(), 0);
  const MethodInfo* play = burst->Type().FindMethod("Play");
  ASSERT_NE(play, nullptr);
  play->call(burst);
  play->call(burst);
  EXPECT_EQ(burst->LiveParticles(), 10);
  Json fields = engine_.DumpComponent(*burst)["fields"];
  std::vector<std::string> names;
  for (auto& [key, value] : fields.items()) names.push_back(key);
  EXPECT_EQ(names,
            (std::vector<std::string>{"count", "lifetime", "speed", "spread", "size", "startColor",
                                      "endColor", "gravity", "playOnAwake", "liveParticles"}));
  EXPECT_EQ(fields["liveParticles"], 10);
}

TEST_F(ParticleTest, BadCountsAndAGoneObjectLeaveNothingBehind) {
  ParticleBurst* burst = Load(R"("count": -5)");
  Frames(1);
  EXPECT_EQ(burst->LiveParticles(), 0);
  burst = Load(R"("count": 2000000000, "lifetime": 0.1)");
  Frames(1);
  EXPECT_EQ(burst->LiveParticles(), ParticleBurst::kMaxCount);
  Load(R"("count": 4)");
  Frames(1);
  EXPECT_EQ(render_->LiveBursts().size(), 1u);
  engine_.FindByPath("/Burst")->SetActive(false);
  EXPECT_TRUE(render_->LiveBursts().empty());
  engine_.FindByPath("/Burst")->SetActive(true);
  engine_.FindByPath("/Burst")->Find<ParticleBurst>()->Play();
  EXPECT_EQ(render_->LiveBursts().size(), 1u);
  engine_.Destroy(engine_.FindByPath("/Burst"));
  Frames(1);
  EXPECT_TRUE(render_->LiveBursts().empty());
}

// Game code that copies a template and then places the copy gets the burst where it put it.
TEST_F(ParticleTest, ACopyPlacedAfterItIsMadeBurstsWhereItWasPut) {
  std::filesystem::create_directories(dir_ / "templates");
  std::ofstream(dir_ / "templates" / "Blood.json") << R"({"name": "Blood", "root": {"name": "Blood",
      "components": [{"type": "ParticleBurst", "speed": 0}]}})";
  SceneObject* copy = engine_.Copy(TemplateRef{"Blood"});
  ASSERT_NE(copy, nullptr);
  copy->SetPosition({5, 1, 0});
  Frames(1);
  ParticleBurst* burst = copy->Find<ParticleBurst>();
  ASSERT_EQ(burst->LiveParticles(), 20);
  EXPECT_EQ(burst->Particles()[0].position, Vec3(5, 1, 0));
}

// Drawn: a large particle in front of the camera fades from its start colour to nothing, and any
// number of bursts costs one draw.
TEST_F(RenderFixture, ParticlesFadeOverTheirLifeAndDrawInOneBatch) {
  AddCamera({0, 0, 0, 1});
  WriteAsset("scenes", "Fx.json", R"({"name": "Fx", "objects": [
    {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera",
       "backgroundColor": [0, 0, 0, 1]}]},
    {"name": "Big", "position": [0, 0, 3], "components": [{"type": "ParticleBurst",
       "count": 1, "speed": 0, "size": 2, "lifetime": 1,
       "startColor": [1, 0, 0, 1], "endColor": [1, 0, 0, 0]}]}]})");
  std::string error;
  ASSERT_TRUE(engine_.LoadSceneNow("Fx", &error)) << error;
  EXPECT_GT(Centre(Frame()).r, 220);
  for (int i = 0; i < 50; ++i) engine_.Step(1.0f / 60);
  float late = Centre(Frame()).r;
  EXPECT_LT(late, 60);
  EXPECT_GT(late, 5);  // faded, not yet gone
  const int oneBurst = render_->GetRenderer().LastStats().drawCalls;

  WriteAsset("scenes", "Many.json", R"({"name": "Many", "objects": [
    {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
    {"name": "A", "position": [0, 0, 3], "components": [{"type": "ParticleBurst", "lifetime": 5}]},
    {"name": "B", "position": [1, 0, 3], "components": [{"type": "ParticleBurst", "lifetime": 5}]},
    {"name": "C", "position": [2, 0, 3], "components": [{"type": "ParticleBurst", "lifetime": 5}]}]})");
  ASSERT_TRUE(engine_.LoadSceneNow("Many", &error)) << error;
  Frame();
  EXPECT_EQ(render_->GetRenderer().LastStats().particles, 60);
  EXPECT_EQ(render_->GetRenderer().LastStats().drawCalls, oneBurst);
}

}  // namespace
}  // namespace ls::testing
