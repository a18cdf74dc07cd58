// Animator files: key interpolation, refused files and their messages, sharing, and the
// animators the game ships.
#include "platform/animation/animator_asset.h"

#include <cmath>
#include <limits>

#include "tests/platform/animation/animation_fixture.h"

namespace ls::test {
namespace {

TEST(TrackSampleTest, InterpolatesBetweenKeysAndHoldsOutside) {
  struct Case {
    Interpolation interpolation;
    float time;
    float expected;
  };
  // Keys 0 at 1 s, 10 at 2 s, a jump to 20 at the same time, 30 at 3 s.
  const Case cases[] = {
      {Interpolation::Linear, 0.0f, 0},  {Interpolation::Linear, 1.25f, 2.5f},
      {Interpolation::Linear, 2.0f, 10}, {Interpolation::Linear, 2.5f, 25},
      {Interpolation::Linear, 9.0f, 30}, {Interpolation::Smooth, 1.25f, 1.5625f},
      {Interpolation::Smooth, 1.5f, 5},  {Interpolation::Smooth, 2.75f, 28.4375f},
      {Interpolation::Step, 1.99f, 0},   {Interpolation::Step, 2.5f, 20},
      {Interpolation::Step, 3.0f, 30},
  };
  for (const Case& c : cases) {
    Track t;
    t.interpolation = c.interpolation;
    // Two keys share 2 s to make a jump. At exactly 2.0 linear still gives the earlier 10, while
    // 2.5 blends from the later key, halfway from 20 to 30. The Smooth values follow u*u*(3 - 2u):
    // at 1.25 s u is 0.25, which becomes 0.15625 and gives 1.5625; at 2.75 s 0.75 becomes 0.84375,
    // hence 28.4375.
    t.keys = {{1, Vec3(0)}, {2, Vec3(10)}, {2, Vec3(20)}, {3, Vec3(30)}};
    // Step holds the last key reached, so 1.99 gives 0 and 2.5 gives 20. Checking y is enough, as
    // Vec3(n) fills all three components with the same number.
    EXPECT_NEAR(t.Sample(c.time).y, c.expected, 1e-4f)
        << "interpolation " << static_cast<int>(c.interpolation) << " at " << c.time;
  }
}

// State times a broken frame time can produce: the clip time stays within the clip and the
// sampler holds an end key, never reading past the keys (a single-key track had nothing after
// its key to read) nor returning a pose that is not a number.
TEST(TrackSampleTest, TimesThatAreNoNumberOrOutOfTheClipHoldAnEndKey) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const double dnan = std::numeric_limits<double>::quiet_NaN();
  const double dinf = std::numeric_limits<double>::infinity();
  struct ClipCase {
    bool loop;
    double stateTime;
    float expected;
  };
  const ClipCase clipCases[] = {
      {true, dnan, 0},
      {true, dinf, 2},
      {true, -dinf, 0},
      {true, -3, 0},
      {true, 5, 1},
      {false, dnan, 0},
      {false, dinf, 2},
      {false, -dinf, 0},
      {false, -3, 0},
      {false, 5, 2},
      {true, 1e300, static_cast<float>(std::fmod(1e300, 2.0))},
  };
  // With a length of 2, looping takes 5 s to fmod(5, 2) = 1 and holding clamps it to 2. Negative
  // times give 0 in both modes, so -3 does not wrap to 1. The 1e300 case needs the remainder taken
  // in double, since that value does not fit a float.
  for (const ClipCase& c : clipCases) {
    Clip clip;
    clip.length = 2;
    clip.loop = c.loop;
    EXPECT_EQ(clip.ClipTime(c.stateTime), c.expected)
        << (c.loop ? "looping" : "holding") << " at " << c.stateTime;
  }

  struct SampleCase {
    std::vector<Keyframe> keys;
    float time;
    float expected;
  };
  const std::vector<Keyframe> one = {{0.5f, Vec3(7)}};
  const std::vector<Keyframe> three = {{0.5f, Vec3(1)}, {1, Vec3(2)}, {1.5f, Vec3(3)}};
  const SampleCase sampleCases[] = {
      {one, nan, 7},   {one, inf, 7},   {one, -inf, 7},   {one, -1, 7},   {one, 0.7f, 7},
      {three, nan, 1}, {three, inf, 3}, {three, -inf, 1}, {three, -1, 1}, {three, 9, 3},
  };
  for (const SampleCase& c : sampleCases) {
    Track t;
    t.keys = c.keys;
    // The comparison can be exact because an end key is held unblended. It also catches a result
    // that is not a number, which equals nothing, itself included.
    EXPECT_EQ(t.Sample(c.time), Vec3(c.expected)) << c.keys.size() << " keys at " << c.time;
  }
}

TEST(AnimatorLibraryTest, LoadsEachFileOnceAndSharesIt) {
  AnimationFolder folder;
  Assets assets;
  assets.root = folder.Root();
  folder.Animator("One", R"({"default": "A", "states": {"A": {}}})");
  auto first = AnimatorLibrary::Load(assets, "One");
  ASSERT_NE(first, nullptr);
  // A second read of the file would now give state B. The same pointer and state A below show that
  // the first animator is handed out again.
  folder.Animator("One", R"({"default": "B", "states": {"B": {}}})");
  EXPECT_EQ(AnimatorLibrary::Load(assets, "One"), first);
  EXPECT_EQ(first->states[first->defaultState].name, "A");
}

// A refused file's whole text and the start of the logged reason, which opens with the place: a
// line if the text does not parse, otherwise a key path such as clips.c.length.
struct BadFile {
  const char* json;
  const char* message;  // after "animators/Bad.json: "
};

class BadAnimatorTest : public ::testing::TestWithParam<BadFile> {};

// Two machines name the same bad file, so a reason logged per machine would count two. The
// trigger, the Play and the four frames that follow must add no further line.
TEST_P(BadAnimatorTest, IsRefusedOnceWithItsPlaceAndTheMachinesStayInert) {
  RegisterAnimationTestComponents();
  AnimationFolder folder;
  folder.Animator("Bad", GetParam().json);
  folder.Scene("Two", R"({"name": "Two", "objects": [
    {"name": "A", "components": [{"type": "AnimationStateMachine", "controller": "animator:Bad"}]},
    {"name": "B", "components": [{"type": "AnimationStateMachine", "controller": "animator:Bad"}],
     "children": [{"name": "Spine"}]}]})");
  Engine engine;
  engine.assets.root = folder.Root();
  Log::SetEcho(false);
  Log::Clear();
  std::string error;
  // Loading still succeeds: a refused animator costs the scene its animation, not its objects.
  ASSERT_TRUE(engine.LoadSceneNow("Two", &error)) << error;
  auto* machine = engine.FindByPath("/B")->Find<AnimationStateMachine>();
  machine->SetTrigger("die");
  machine->Play("Idle");
  for (int i = 0; i < 4; ++i) engine.Step(kDt);
  Log::SetEcho(true);

  EXPECT_EQ(LogCount(std::string("animators/Bad.json: ") + GetParam().message), 1)
      << "log has: " << (Log::Lines().empty() ? "" : Log::Lines().back().text);
  // Fails if anything else was logged, such as a complaint that Play found no state to enter.
  EXPECT_EQ(Log::Lines().size(), 1u);
  EXPECT_TRUE(machine->IsInert());
  EXPECT_EQ(machine->CurrentState(), "");
  // The scene gives Spine no rotation, so exact equality with the identity (w comes first) shows
  // that no pose was written to it.
  EXPECT_EQ(engine.FindByPath("/B/Spine")->LocalRotation(), Quat(1, 0, 0, 0));
  Json fields = engine.DumpComponent(*machine)["fields"];
  EXPECT_TRUE(fields["state"].is_null());
  // A trigger set on an inert machine is still remembered and listed, though no animator is there
  // to take it.
  EXPECT_EQ(fields["triggers"], Json::array({"die"}));
}

// The first two entries fail while parsing. Columns count the raw string's indentation: 91
// characters precede 1e400 on its line, hence column 92, so reindenting that entry changes the
// expected message. 1e400 is too large for a double. The other entries parse and break a rule of
// the format; their reasons count list items from 0, so the second key out of order is keys[1].
INSTANTIATE_TEST_SUITE_P(
    Files, BadAnimatorTest,
    ::testing::Values(
        BadFile{R"({"default": "Idle", )", "line 1"},
        BadFile{R"({"default": "Idle", "states": {"Idle": {}},
                    "transitions": [{"from": "Idle", "trigger": "x", "to": "Idle", "fade": 1e400}]})",
                "line 2, column 92: number overflow parsing '1e400'"},
        BadFile{R"(["Idle"])", "(top): expected an object"},
        BadFile{R"({"default": "Nope", "states": {"Idle": {}}})", "default: no state \"Nope\""},
        BadFile{R"({"default": "Idle", "states": {}})", "states: an animator needs at least one"},
        BadFile{R"({"default": "Idle", "states": {"Idle": {"clip": "walk"}}})",
                "states.Idle.clip: no clip \"walk\""},
        BadFile{R"({"default": "Idle", "states": {"Idle": {}},
                    "transitions": [{"from": "*", "trigger": "die", "to": "Dead"}]})",
                "transitions[0].to: no state \"Dead\""},
        BadFile{R"({"default": "Idle", "states": {"Idle": {}},
                    "transitions": [{"from": "Idle", "triger": "die", "to": "Idle"}]})",
                "transitions[0].triger: unknown key"},
        BadFile{R"({"default": "Idle", "states": {"Idle": {}},
                    "transitions": [{"from": "Idle", "to": "Idle"}]})",
                "transitions[0]: a transition needs a \"trigger\" or an \"exitTime\""},
        BadFile{R"({"default": "Idle", "states": {"Idle": {}},
                    "transitions": [{"from": "*", "exitTime": 1, "to": "Idle"}]})",
                "transitions[0].exitTime: an exit time needs a from state with a clip"},
        BadFile{R"({"default": "Idle", "states": {"Idle": {}},
                    "transitions": [{"from": "Idle", "trigger": "x", "to": "Idle", "fade": -1}]})",
                "transitions[0].fade: expected a number of 0 or more, got -1"},
        BadFile{R"({"default": "Idle", "states": {"Idle": {}},
                    "clips": {"c": {"length": 0}}})",
                "clips.c.length: a clip lasts longer than 0 seconds"},
        BadFile{R"({"default": "Idle", "states": {"Idle": {}},
                    "clips": {"c": {"length": 1, "events": [{"time": 2, "method": "X"}]}}})",
                "clips.c.events[0].time: beyond the clip's length 1"},
        BadFile{R"({"default": "Idle", "states": {"Idle": {}},
                    "clips": {"c": {"length": 1, "tracks": [{"keys": []}]}}})",
                "clips.c.tracks[0]: a track names either a \"bone\" or a \"path\""},
        BadFile{R"({"default": "Idle", "states": {"Idle": {}},
                    "clips": {"c": {"length": 1, "tracks": [{"bone": "Spine", "property": "colour",
                    "keys": [{"time": 0, "value": [0, 0, 0]}]}]}}})",
                "clips.c.tracks[0].property: expected \"position\", \"rotation\" or \"scale\""},
        BadFile{R"({"default": "Idle", "states": {"Idle": {}},
                    "clips": {"c": {"length": 1, "tracks": [{"bone": "Spine",
                    "keys": [{"time": 0.5, "value": [0, 0, 0]}, {"time": 0.2, "value": [1, 0, 0]}]}]}}})",
                "clips.c.tracks[0].keys[1].time: keys must come in time order"},
        BadFile{
            R"({"default": "Idle", "states": {"Idle": {}},
                    "clips": {"c": {"length": 1, "tracks": [{"bone": "Spine",
                    "keys": [{"time": 0, "value": [0, "up", 0]}]}]}}})",
            "clips.c.tracks[0].keys[0].value: expected a list of 3 numbers, got [0,\"up\",0]"}));

// The bones named in assets/animators/README.md, as a template would nest them.
SceneObject* BuildHumanoid(Engine& engine) {
  // Clips look bones up by name or path, and a missing one is logged, which fails the test below.
  // Names and nesting here must therefore match the shipped clips.
  SceneObject* root = engine.CreateObject("Figure");
  SceneObject* hips = engine.CreateObject("Hips", root);
  SceneObject* spine = engine.CreateObject("Spine", hips);
  SceneObject* chest = engine.CreateObject("Chest", spine);
  engine.CreateObject("Head", chest);
  for (const char* side : {"Left", "Right"}) {
    std::string s = side;
    SceneObject* upper = engine.CreateObject(s + "UpperArm", chest);
    SceneObject* lower = engine.CreateObject(s + "LowerArm", upper);
    engine.CreateObject(s + "Hand", lower);
    engine.CreateObject(s + "LowerLeg", engine.CreateObject(s + "UpperLeg", hips));
  }
  return root;
}

// One run on a fresh engine. The pairs are taken in order, each trigger set in whatever state the
// previous pair left, so Enemy needs a second row to reach Shoot without Aim.
struct Shipped {
  const char* animator;
  std::vector<std::pair<std::string, std::string>> triggerThenState;
};

TEST(ShippedAnimatorsTest, LoadBindToTheDocumentedBonesAndTakeTheGamesTriggers) {
  RegisterAnimationComponents();
  // Foot and Door list no triggers, so they only have to load and play for a second without a
  // message. Weapon shoots twice to show that a second shot is taken soon after the first.
  const Shipped shipped[] = {
      {"Enemy", {{"aim", "Aim"}, {"shoot", "Shoot"}, {"cover", "Cover"}, {"die", "Die"}}},
      {"Enemy", {{"shoot", "Shoot"}, {"die", "Die"}}},
      {"Civilian", {{"aim", "Scared"}, {"cover", "Cover"}, {"die", "Die"}}},
      {"Weapon", {{"shoot", "Shoot"}, {"shoot", "Shoot"}, {"spin", "Spin"}}},
      {"PlayerBody", {{"die", "Die"}}},
      {"Foot", {}},
      {"Door", {}},
  };
  for (const Shipped& s : shipped) {
    SCOPED_TRACE(s.animator);
    Engine engine;
    engine.assets.root = std::string(LOCKSHOT_TEST_SOURCE) + "/assets";
    Log::Clear();
    auto* machine = BuildHumanoid(engine)->Add<AnimationStateMachine>();
    machine->SetController(s.animator);
    ASSERT_FALSE(machine->IsInert());
    // About a second in the starting state, so that its clip plays before the first trigger
    // arrives.
    for (int i = 0; i < 30; ++i) engine.Step(1.0f / 30);
    for (const auto& [trigger, state] : s.triggerThenState) {
      machine->SetTrigger(trigger);
      engine.Step(1.0f / 30);
      EXPECT_EQ(machine->CurrentState(), state) << "after " << trigger;
      EXPECT_FALSE(machine->IsTriggerSet(trigger));
      for (int i = 0; i < 5; ++i) engine.Step(1.0f / 30);
    }
    // The streamed front() is evaluated only when the check fails, and then the log has at least
    // one line.
    EXPECT_EQ(Log::Lines().size(), 0u) << Log::Lines().front().text;
  }
}

TEST(ShippedAnimatorsTest, ShotsAndSpinsReturnToIdleByThemselves) {
  RegisterAnimationComponents();
  Engine engine;
  engine.assets.root = std::string(LOCKSHOT_TEST_SOURCE) + "/assets";
  SceneObject* weapon = engine.CreateObject("Weapon");
  // A rest position away from the origin tells a clip that adds to it from one that overwrites it;
  // at zero both would end alike.
  weapon->SetLocalPosition({0.2f, -0.1f, 0.4f});
  auto* machine = weapon->Add<AnimationStateMachine>();
  machine->SetController("Weapon");
  for (const char* trigger : {"shoot", "spin"}) {
    machine->SetTrigger(trigger);
    // Sixty frames are two seconds, in which the shot or spin must be over and the rest pose
    // reached; a longer clip would need more frames.
    for (int i = 0; i < 60; ++i) engine.Step(1.0f / 30);
    EXPECT_EQ(machine->CurrentState(), "Idle") << trigger;
    // Back at the rest pose the template placed it in.
    EXPECT_TRUE(SameRotation(weapon->LocalRotation(), {0, 0, 0}));
    EXPECT_NEAR(glm::length(weapon->LocalPosition() - Vec3(0.2f, -0.1f, 0.4f)), 0, 1e-5f);
  }
}

}  // namespace
}  // namespace ls::test
