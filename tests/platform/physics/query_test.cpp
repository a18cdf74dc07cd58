// Queries between steps read the scene and leave nothing behind: a run that casts rays (the
// self-player choosing targets, the aim's look-ups, a debug look) steps exactly like one that does
// not, which is what keeps a recording and its replay frame for frame the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/core/camera.h"
#include "tests/platform/physics/physics_scene.h"

namespace ls::test {
namespace {

// Slides its object to and fro along x every frame, the way an animation moves a bone.
class Shuttle : public Component {
 public:
  static void Reflect(TypeBuilder<Shuttle>&) {}
  void OnFrame() override {
    ++frame_;
    float t = static_cast<float>(frame_ % 40) / 40.0f;
    float x = from.x + (to.x - from.x) * (t < 0.5f ? 2 * t : 2 - 2 * t);
    Object().SetPosition({x, from.y, from.z});
  }
  Vec3 from{0}, to{0};

 private:
  int frame_ = 0;
};

// A figure thrown onto the ground among crates that kinematic paddles shove about.
struct Playground {
  static constexpr int kLateFrame = 30;  // a paddle that comes late, between two steps

  Playground() {
    ComponentRegistry::Global().Register<Shuttle>("Shuttle");
    RegisterCoreComponents();
    const char* assets = std::getenv("LOCKSHOT_ASSETS");
    s.engine.assets.root = assets ? assets : "assets";
    SceneObject* ground = s.Object("Ground", {0, -0.5f, 0});
    s.Box(ground, {40, 1, 40});
    figure = s.engine.Copy(TemplateRef{"RagdollFigure"}, {0, 0.3f, 0}, Quat(1, 0, 0, 0));
    for (int i = 0; i < 4; ++i) {
      SceneObject* crate = crates.emplace_back(s.Object("Crate", {-1.5f + i, 0.25f, 1.2f}));
      s.Body(crate, false);
      s.Box(crate, Vec3(0.5f));
    }
    for (int i = 0; i < 3; ++i)
      paddles.push_back(Paddle({-3, 0.3f, 0.6f + 0.6f * i}, {3, 0.3f, 0.6f + 0.6f * i}));
  }

  SceneObject* Paddle(Vec3 from, Vec3 to) {
    SceneObject* paddle = s.Object("Paddle", from);
    s.Body(paddle, true);
    s.Box(paddle, {0.3f, 0.6f, 0.3f});
    auto* shuttle = paddle->Add<Shuttle>();
    shuttle->from = from;
    shuttle->to = to;
    return paddle;
  }

  // `query` runs between the steps of every frame, and once more right after the late paddle
  // came and the last one was thrown, before the test moves the late one on.
  void Run(int frames, const std::function<void(Playground&)>& query) {
    for (RigidBody* rb : figure->FindAllInDescendants<RigidBody>()) rb->isKinematic = false;
    figure->FindAllInDescendants<RigidBody>()[5]->AddForce({0, 20, 40}, ForceMode::Impulse);
    for (int f = 0; f < frames; ++f) {
      s.engine.Step(s.engine.time.fixedDeltaTime);
      if (f == kLateFrame) {
        // Set down on a crate: where it came and where the frame leaves it differ.
        Vec3 top = crates[0]->Position() + Vec3(0, 0.55f, 0);
        late = Paddle(top + Vec3(0, 0.02f, 0), top);
        late->Find<Shuttle>()->to = top;
        // And the last paddle handed over to physics with a push, as a kill does.
        paddles[2]->Find<Shuttle>()->SetEnabled(false);
        paddles[2]->Find<RigidBody>()->isKinematic = false;
        paddles[2]->Find<RigidBody>()->AddForce({0, 2, -3}, ForceMode::Impulse);
        justCame = true;
        if (query) query(*this);
        justCame = false;
        late->SetPosition(top);
      }
      if (query) query(*this);
    }
  }

  PhysicsScene s;
  SceneObject* figure = nullptr;
  std::vector<SceneObject*> crates, paddles;
  SceneObject* late = nullptr;
  // The late paddle is there, not yet where the frame leaves it, and the last one was just
  // thrown.
  bool justCame = false;
};

// Rays the way the game casts them, between the steps.
struct QueryCase {
  const char* name;
  std::function<void(Playground&)> query;
  friend void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }
};

// What the ray hit first, or null.
SceneObject* Ray(Playground& p, Vec3 origin, Vec3 target) {
  RaycastHit hit;
  return p.s.world->Raycast(origin, target - origin, hit) ? hit.transform : nullptr;
}

// Along each paddle's path, the last one's first, and across all of them.
void ThroughThePaddles(Playground& p) {
  for (int i = 2; i >= 0; --i) Ray(p, {-6, 0.3f, 0.6f + 0.6f * i}, {6, 0.3f, 0.6f + 0.6f * i});
  Ray(p, {0, 0.3f, -5}, {0, 0.3f, 5});
  Ray(p, {1, 3, 1.2f}, {1, -1, 1.2f});
}

// Between the paddles' paths and over them.
void BesideThePaddles(Playground& p) {
  Ray(p, {-6, 0.3f, 0.35f}, {6, 0.3f, 0.35f});
  Ray(p, {-6, 0.65f, 1.2f}, {6, 0.65f, 1.2f});
}

// From above at every body of the figure, as the self-player looks for something to hit.
void AtTheFigure(Playground& p) {
  for (RigidBody* rb : p.figure->FindAllInDescendants<RigidBody>())
    Ray(p, {0, 8, -4}, rb->Object().Position());
}

// Only at the late paddle and the thrown one, before anything stepped with them: both are seen
// where they are.
void AtWhatJustChanged(Playground& p) {
  if (!p.justCame) return;
  for (SceneObject* o : {p.late, p.paddles[2]})
    EXPECT_EQ(Ray(p, o->Position() + Vec3(0, 3, 0), o->Position()), o) << o->name;
}

class QueryTraceTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(QueryTraceTest, RaysBetweenStepsLeaveEveryBodyWhereItWouldHaveBeen) {
  constexpr int kFrames = 90;
  Playground quiet, asked;
  quiet.Run(kFrames, nullptr);
  asked.Run(kFrames, GetParam().query);
  std::vector<RigidBody*> a = quiet.s.engine.FindAllActive<RigidBody>();
  std::vector<RigidBody*> b = asked.s.engine.FindAllActive<RigidBody>();
  ASSERT_EQ(a.size(), b.size());
  ASSERT_EQ(a.size(), 14u + 4u + 4u);
  for (size_t i = 0; i < a.size(); ++i) {
    const SceneObject& x = a[i]->Object();
    const SceneObject& y = b[i]->Object();
    bool same = x.Position() == y.Position() && x.Rotation() == y.Rotation();
    EXPECT_TRUE(same) << x.name << " at " << i << ": " << glm::distance(x.Position(), y.Position())
                      << " m apart";
  }
  // The figure landed among the crates and the paddles touched them, or this shows nothing.
  EXPECT_NE(a[14]->Object().Position(), Vec3(-1.5f, 0.25f, 1.2f));
}

INSTANTIATE_TEST_SUITE_P(, QueryTraceTest,
                         ::testing::Values(QueryCase{"ThroughThePaddles", ThroughThePaddles},
                                           QueryCase{"BesideThePaddles", BesideThePaddles},
                                           QueryCase{"AtTheFigure", AtTheFigure},
                                           QueryCase{"AtWhatJustChanged", AtWhatJustChanged}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ls::test
