// Tweens and timelines driven through the engine's frame loop with fixed frame times: item order
// and timing, both clocks, eases, stopping, and targets that die while they are tweened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/tween/tween.h"

namespace ls::test {
namespace {

// A component for tweens whose callbacks reach into a component.
class Gauge : public Component {
 public:
  float value = 0;
  static void Reflect(TypeBuilder<Gauge>& t) { t.Field("value", &Gauge::value); }
};

// A component that keeps a handle to the tween it plays, as a scene field.
class Pan : public Component {
 public:
  Tween pan;
  static void Reflect(TypeBuilder<Pan>& t) { t.Field("pan", &Pan::pan); }
};

float YawDegrees(Quat q) {
  Vec3 f = q * Vec3(0, 0, 1);
  return glm::degrees(std::atan2(f.x, f.z));
}

class TweenTest : public ::testing::Test {
 protected:
  TweenTest() {
    ComponentRegistry::Global().Register<Gauge>("TweenTestGauge");
    ComponentRegistry::Global().Register<Pan>("TweenTestPan");
  }
  void Frames(int n, float dt = 0.1f) {
    for (int i = 0; i < n; ++i) engine.Step(dt);
  }
  int64_t Frame() const { return engine.time.frameCount; }
  std::string At(const std::string& what) const { return what + "@" + std::to_string(Frame()); }

  Engine engine;
  TweenSystem& tweens = *engine.AddSystem(std::make_unique<TweenSystem>(engine));
  std::vector<std::string> log;
};

struct TimelineCase {
  const char* name;
  float timeScale;
  bool timelineIgnoresTimeScale;
  float frame;
  std::vector<std::string> expected;
  int64_t lastFrame;  // the frame in which the timeline ends
};
void PrintTo(const TimelineCase& c, std::ostream* os) {
  *os << c.name;
}

class TimelineTimingTest : public TweenTest, public ::testing::WithParamInterface<TimelineCase> {};

// Scale 0.3 s, interval 0.2 s, two callbacks, value 0.1 s, a callback: 0.6 s in all.
TEST_P(TimelineTimingTest, RunsItemsInOrderAndTakesTheSummedTime) {
  const TimelineCase& c = GetParam();
  engine.time.timeScale = c.timeScale;
  SceneObject* marker = engine.CreateObject("Marker");
  float lastValue = -1;
  // The tween's own mark is the opposite of the timeline's: inside a timeline it must not count.
  Tween grow = tweens.ScaleTo(*marker, Vec3(2), 0.3f)
                   .IgnoreTimeScale(!c.timelineIgnoresTimeScale)
                   .OnComplete([&] { log.push_back(At("grown")); });
  Timeline timeline = tweens.CreateTimeline();
  timeline.IgnoreTimeScale(c.timelineIgnoresTimeScale)
      .Append(grow)
      .AppendInterval(0.2f)
      .AppendCallback([&] { log.push_back(At("a")); })
      .AppendCallback([&] { log.push_back(At("b")); })
      .Append(tweens.Value(0.0f, 1.0f, 0.1f, [&](float v) { lastValue = v; }))
      .AppendCallback([&] { log.push_back(At("c")); })
      .OnComplete([&] { log.push_back(At("done")); });
  EXPECT_FLOAT_EQ(timeline.Duration(), 0.6f);
  EXPECT_EQ(tweens.PlayingCount(), 1u);  // the items play inside the timeline, not alone

  while (timeline.IsAlive() && Frame() < 100) Frames(1, c.frame);

  EXPECT_EQ(log, c.expected);
  EXPECT_EQ(Frame(), c.lastFrame);
  EXPECT_EQ(marker->LocalScale(), Vec3(2));  // exactly the end, whatever the frames
  EXPECT_EQ(lastValue, 1.0f);
  EXPECT_FALSE(grow.IsAlive());
  EXPECT_EQ(tweens.PlayingCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, TimelineTimingTest,
    ::testing::Values(
        TimelineCase{"Scaled", 1, false, 0.1f, {"grown@3", "a@5", "b@5", "c@6", "done@6"}, 6},
        TimelineCase{
            "SlowMotion", 0.5f, false, 0.1f, {"grown@6", "a@10", "b@10", "c@12", "done@12"}, 12},
        TimelineCase{
            "IgnoresSlowMotion", 0.5f, true, 0.1f, {"grown@3", "a@5", "b@5", "c@6", "done@6"}, 6},
        TimelineCase{
            "IgnoresAFrozenGame", 0, true, 0.1f, {"grown@3", "a@5", "b@5", "c@6", "done@6"}, 6},
        // 0.25 s frames end items mid-frame: the rest of the frame carries on into the next ones.
        TimelineCase{
            "CarriesOvershoot", 1, false, 0.25f, {"grown@2", "a@2", "b@2", "c@3", "done@3"}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TweenTest, StoppingALookAtHalfwayLeavesTheRotationHalfway) {
  SceneObject* cam = engine.CreateObject("Cam");
  bool completed = false;
  Tween turn = tweens.LookAt(*cam, Vec3(10, 0, 0), 1.0f).OnComplete([&] { completed = true; });
  Frames(5);
  turn.Stop();
  // Half the time with the default out-quad ease is three quarters of the 90 degree turn.
  EXPECT_NEAR(YawDegrees(cam->Rotation()), 67.5f, 0.01f);
  EXPECT_FALSE(turn.IsAlive());
  Frames(10);
  turn.Stop();  // stopping a stopped tween does nothing
  EXPECT_NEAR(YawDegrees(cam->Rotation()), 67.5f, 0.01f);
  EXPECT_FALSE(completed);
}

TEST_F(TweenTest, LookAtEndsFacingThePointWithWorldUpAsUp) {
  struct Case {
    Vec3 from, point;
  } cases[] = {{{0, 0, 0}, {10, 0, 0}},
               {{1, 2, 3}, {-4, 7, -1}},
               {{0, 0, 0}, {0, -5, 1}},
               {{0, 1, 0}, {0, 1, 0}}};  // the point where the object stands: no turn
  for (const Case& c : cases) {
    SceneObject* o = engine.CreateObject("Looker");
    o->SetPosition(c.from);
    o->SetEuler(Vec3(0, 30, 0));
    Quat before = o->Rotation();
    tweens.LookAt(*o, c.point, 0.3f);
    Frames(3);
    Vec3 to = c.point - c.from;
    if (glm::dot(to, to) < 1e-6f) {
      EXPECT_NEAR(glm::abs(glm::dot(o->Rotation(), before)), 1.0f, 1e-5f);
      continue;
    }
    Vec3 f = o->Forward();
    EXPECT_NEAR(glm::dot(f, glm::normalize(to)), 1.0f, 1e-5f) << c.point.x << c.point.y;
    EXPECT_NEAR(o->Right().y, 0.0f, 1e-4f);  // no roll
    EXPECT_GT(o->Up().y, 0.0f);
  }
}

TEST_F(TweenTest, TimeScaleZeroFreezesScaledTweensButNotUnscaledOnes) {
  engine.time.timeScale = 0;
  std::vector<float> scaled, real;
  Tween slow = tweens.Value(0.0f, 1.0f, 0.3f, [&](float v) { scaled.push_back(v); });
  tweens.Value(0.0f, 1.0f, 0.3f, [&](float v) { real.push_back(v); }).IgnoreTimeScale();
  Timeline frozen = tweens.CreateTimeline().AppendCallback([&] { log.push_back(At("frozen")); });
  Frames(5);
  EXPECT_TRUE(scaled.empty());
  EXPECT_TRUE(log.empty());  // a callback takes no time, but a frozen timeline runs nothing
  ASSERT_EQ(real.size(), 3u);
  EXPECT_EQ(real.back(), 1.0f);
  EXPECT_TRUE(slow.IsAlive() && frozen.IsAlive());

  engine.time.timeScale = 1;
  Frames(3);
  EXPECT_EQ(log, std::vector<std::string>{"frozen@6"});
  ASSERT_EQ(scaled.size(), 3u);
  EXPECT_EQ(scaled.back(), 1.0f);
}

TEST_F(TweenTest, EveryKindOfTweenEasesOutQuadByDefault) {
  SceneObject* o = engine.CreateObject("Eased");
  float value = 0;
  Color color{0, 0, 0, 0};
  tweens.Value(0.0f, 8.0f, 1.0f, [&](float v) { value = v; });
  tweens.Value(Color{0, 0, 0, 0}, Color{1, 1, 1, 1}, 1.0f, [&](Color c) { color = c; });
  tweens.ScaleTo(*o, Vec3(5), 1.0f);
  tweens.RotateTo(*o, EulerToQuat(Vec3(0, 80, 0)), 1.0f);
  Frames(5);
  EXPECT_FLOAT_EQ(value, 6.0f);
  EXPECT_FLOAT_EQ(color.g, 0.75f);
  EXPECT_FLOAT_EQ(o->LocalScale().x, 4.0f);
  EXPECT_NEAR(YawDegrees(o->Rotation()), 60.0f, 0.01f);
}

TEST_F(TweenTest, EasesStartAtZeroEndAtOneAndShapeTheMiddle) {
  struct Case {
    Ease ease;
    float atHalf;
  } cases[] = {{Ease::Linear, 0.5f},    {Ease::InQuad, 0.25f},    {Ease::OutQuad, 0.75f},
               {Ease::InOutQuad, 0.5f}, {Ease::OutCubic, 0.875f}, {Ease::OutBack, 1.0876975f}};
  for (const Case& c : cases) {
    EXPECT_EQ(Evaluate(c.ease, 0), 0.0f);
    EXPECT_EQ(Evaluate(c.ease, 1), 1.0f);
    EXPECT_NEAR(Evaluate(c.ease, 0.5f), c.atHalf, 1e-5f) << static_cast<int>(c.ease);
  }
  EXPECT_EQ(kDefaultEase, Ease::OutQuad);
  EXPECT_NEAR(Evaluate(Ease::InOutQuad, 0.25f), 0.125f, 1e-6f);

  float value = 0;
  tweens.Value(0.0f, 1.0f, 1.0f, [&](float v) { value = v; }).SetEase(Ease::InQuad);
  Frames(5);
  EXPECT_FLOAT_EQ(value, 0.25f);
}

TEST_F(TweenTest, ADestroyedTargetEndsItsTweenQuietly) {
  SceneObject* o = engine.CreateObject("Doomed");
  bool completed = false;
  Tween grow = tweens.ScaleTo(*o, Vec3(3), 1.0f).OnComplete([&] { completed = true; });
  Frames(2);
  engine.Destroy(o);  // destroyed at the end of the next frame
  Frames(2);
  EXPECT_FALSE(grow.IsAlive());
  EXPECT_EQ(tweens.PlayingCount(), 0u);
  Frames(10);
  EXPECT_FALSE(completed);
}

// In a timeline the dead target's tween keeps its time, so the later steps keep theirs.
TEST_F(TweenTest, ATimelineKeepsItsTimingWhenATweenTargetDies) {
  SceneObject* o = engine.CreateObject("Doomed");
  Timeline timeline = tweens.CreateTimeline();
  timeline.Append(tweens.ScaleTo(*o, Vec3(3), 0.5f)).AppendCallback([&] {
    log.push_back(At("after"));
  });
  Frames(1);
  engine.Destroy(o);
  Frames(10);
  EXPECT_EQ(log, std::vector<std::string>{"after@5"});
  EXPECT_FALSE(timeline.IsAlive());
}

TEST_F(TweenTest, LinkedTweensAndTimelinesEndWithTheirComponent) {
  SceneObject* holder = engine.CreateObject("Holder");
  Gauge* gauge = holder->Add<Gauge>();
  int updates = 0;
  Tween fill = tweens
                   .Value(0.0f, 1.0f, 1.0f,
                          [gauge, &updates](float v) {
                            gauge->value = v;
                            ++updates;
                          })
                   .LinkTo(*gauge);
  Timeline steps = tweens.CreateTimeline().LinkTo(*gauge);
  steps.AppendInterval(0.35f).AppendCallback([gauge, this] {
    gauge->value = -1;
    log.push_back("step");
  });
  Frames(2);
  engine.Destroy(holder);
  Frames(1);  // the holder goes at the end of this frame; later updates would touch freed memory
  int updatesBefore = updates;
  Frames(10);
  EXPECT_EQ(updates, updatesBefore);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(fill.IsAlive());
  EXPECT_FALSE(steps.IsAlive());
}

TEST_F(TweenTest, StoppingATimelineRunsNothingMore) {
  SceneObject* o = engine.CreateObject("Turner");
  Tween turn = tweens.RotateTo(*o, EulerToQuat(Vec3(0, 90, 0)), 1.0f);
  Timeline timeline = tweens.CreateTimeline();
  timeline.AppendCallback([&] { log.push_back("first"); }).Append(turn).AppendCallback([&] {
    log.push_back("never");
  });
  Frames(3);
  timeline.Stop();
  float yaw = YawDegrees(o->Rotation());
  EXPECT_GT(yaw, 1.0f);
  Frames(20);
  EXPECT_EQ(YawDegrees(o->Rotation()), yaw);  // the turn stays where it was
  EXPECT_EQ(log, std::vector<std::string>{"first"});
  EXPECT_FALSE(turn.IsAlive());
  EXPECT_FALSE(timeline.IsAlive());
  timeline.Stop();

  // A callback that stops its own timeline keeps the callbacks after it from running.
  Timeline self = tweens.CreateTimeline();
  self.AppendCallback([&] { self.Stop(); }).AppendCallback([&] { log.push_back("after stop"); });
  Frames(2);
  EXPECT_EQ(log, std::vector<std::string>{"first"});
  EXPECT_FALSE(self.IsAlive());
}

TEST_F(TweenTest, TweensMadeByACallbackStartInTheNextFrame) {
  std::vector<std::string> values;
  Timeline timeline = tweens.CreateTimeline();
  timeline.AppendInterval(0.1f).AppendCallback([&] {
    tweens.Value(0.0f, 1.0f, 0.2f, [&](float v) { values.push_back(At(std::to_string(v))); })
        .SetEase(Ease::Linear);
  });
  Frames(4);
  EXPECT_EQ(values, (std::vector<std::string>{"0.500000@2", "1.000000@3"}));
}

TEST_F(TweenTest, ATweenPassingItsEndStopsExactlyThereAndCompletesOnce) {
  SceneObject* o = engine.CreateObject("Grower");
  int completions = 0;
  Tween grow = tweens.ScaleTo(*o, Vec3(1.7f, 0.3f, 2), 0.25f).OnComplete([&] { ++completions; });
  Frames(2);
  EXPECT_TRUE(grow.IsAlive());
  Frames(1);
  EXPECT_EQ(o->LocalScale(), Vec3(1.7f, 0.3f, 2));
  EXPECT_FALSE(grow.IsAlive());
  Frames(3);
  EXPECT_EQ(completions, 1);

  // A zero-length tween lands on its end in its first frame.
  tweens.ScaleTo(*o, Vec3(4), 0).OnComplete([&] { ++completions; });
  Frames(1);
  EXPECT_EQ(o->LocalScale(), Vec3(4));
  EXPECT_EQ(completions, 2);
}

// A tween field is a live handle: a scene file may only leave it empty, and the dump tells
// whether it still plays.
TEST_F(TweenTest, ATweenFieldLoadsOnlyEmptyAndDumpsWhetherItPlays) {
  auto root = std::filesystem::temp_directory_path() /
              ("lockshot_tween_field_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "scenes");
  engine.assets.root = root.string();
  auto scene = [&](const std::string& name, const std::string& pan) {
    std::ofstream(root / "scenes" / (name + ".json"))
        << R"({"name": ")" << name << R"(", "objects": [{"name": "Rig", "components": [)"
        << R"({"type": "TweenTestPan", "pan": )" << pan << "}]}]}";
  };
  scene("Empty", "null");
  scene("Number", "2");
  std::string error;
  EXPECT_FALSE(engine.LoadSceneNow("Number", &error));
  EXPECT_NE(error.find("expected null (a tween is made while playing), got 2"), std::string::npos)
      << error;
  ASSERT_TRUE(engine.LoadSceneNow("Empty", &error)) << error;
  Pan* pan = engine.FindActiveObject("Rig")->Find<Pan>();
  auto dumped = [&] { return engine.DumpComponent(*pan)["fields"]["pan"]; };
  EXPECT_EQ(dumped(), Json(nullptr));
  pan->pan = tweens.ScaleTo(pan->Object(), Vec3(2), 0.2f);
  Frames(1);
  EXPECT_EQ(dumped(), Json("playing"));
  Frames(2);
  EXPECT_EQ(dumped(), Json(nullptr));
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace ls::test
