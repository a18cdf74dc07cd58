// The automation script against a running engine: taps land on an object's screen point and
// lift on the next frame; drags move every frame and lift at the end.
#include <gtest/gtest.h>

#include "platform/core/camera.h"
#include "platform/runner/automation_script.h"

namespace ls {
namespace {

class ScriptTest : public ::testing::Test {
 protected:
  ScriptTest() {
    RegisterCoreComponents();
    SceneObject* cam = engine.CreateObject("Cam");
    cam->tag = "MainCamera";
    cam->Add<Camera>();
    target = engine.CreateObject("Target");
    target->SetPosition({0, 0, 10});
    engine.beforeFrame = [this] { ASSERT_TRUE(script.RunFrame(engine, hooks, error)) << error; };
  }
  void Load(const char* json) { ASSERT_TRUE(script.Parse(Json::parse(json), error)) << error; }
  Engine engine;
  SceneObject* target;
  AutomationScript script;
  ScriptHooks hooks;
  std::string error;
};

TEST_F(ScriptTest, TapGoesDownOnTheObjectAndUpOnTheNextFrame) {
  Load(R"([{"frame": 2, "tap": "/Target"}])");
  engine.Step(0.1f);
  EXPECT_EQ(engine.input.TouchCount(), 0);
  engine.Step(0.1f);
  ASSERT_EQ(engine.input.TouchCount(), 1);
  EXPECT_EQ(engine.input.GetTouch(0).phase, TouchPhase::Began);
  EXPECT_NEAR(engine.input.GetTouch(0).position.x, 640, 0.01);
  EXPECT_NEAR(engine.input.GetTouch(0).position.y, 360, 0.01);
  engine.Step(0.1f);
  EXPECT_EQ(engine.input.GetTouch(0).phase, TouchPhase::Ended);
  engine.Step(0.1f);
  EXPECT_EQ(engine.input.TouchCount(), 0);
}

TEST_F(ScriptTest, DragMovesInAStraightLineAndLiftsAtTheEnd) {
  Load(R"([{"at": 0, "drag": {"from": [100, 100], "to": [300, 100], "seconds": 0.4}}])");
  engine.Step(0.1f);  // down at 100
  std::vector<float> xs;
  for (int i = 0; i < 4; ++i) {
    engine.Step(0.1f);
    xs.push_back(engine.input.GetTouch(0).position.x);
  }
  EXPECT_NEAR(xs[0], 150, 0.5);
  EXPECT_NEAR(xs[2], 250, 0.5);
  EXPECT_EQ(engine.input.GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_NEAR(xs[3], 300, 0.5);
  EXPECT_NEAR(engine.input.TouchAxis("Mouse X"), 50 * engine.input.touchAxisScale, 0.1);
}

// The input layer keeps one phase per finger and frame: a press in the frame an earlier one lifts
// would overwrite the lift, and the UI, which clicks on the lift, would miss the earlier click.
// Each press waits for the frame after the lift, in order.
TEST_F(ScriptTest, PressesOnConsecutiveFramesEachGoDownAndUpInTurn) {
  hooks.uiCentre = [](SceneObject& o) -> std::optional<Vec2> {
    return o.name == "Target" ? Vec2(100, 50) : Vec2(200, 50);
  };
  engine.CreateObject("Other");
  struct Case {
    const char* script;
    std::vector<std::pair<TouchPhase, float>> finger;  // phase and x, frame by frame from 1
  } cases[] = {
      {R"([{"frame": 1, "click": "/Target"}, {"frame": 2, "click": "/Other"}])",
       {{TouchPhase::Began, 100},
        {TouchPhase::Ended, 100},
        {TouchPhase::Began, 200},
        {TouchPhase::Ended, 200}}},
      {R"([{"frame": 1, "click": "/Target"}, {"frame": 2, "click": "/Other"},
           {"frame": 3, "click": "/Target"}])",
       {{TouchPhase::Began, 100},
        {TouchPhase::Ended, 100},
        {TouchPhase::Began, 200},
        {TouchPhase::Ended, 200},
        {TouchPhase::Began, 100},
        {TouchPhase::Ended, 100}}},
      // A click due while a drag is still down waits for the drag to lift.
      {R"([{"frame": 1, "drag": {"from": [300, 10], "to": [400, 10], "seconds": 0.1}},
           {"frame": 2, "click": "/Target"}])",
       {{TouchPhase::Began, 300},
        {TouchPhase::Ended, 400},
        {TouchPhase::Began, 100},
        {TouchPhase::Ended, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    script = AutomationScript();
    Load(c.script);
    for (auto [phase, x] : c.finger) {
      engine.Step(0.1f);
      ASSERT_EQ(engine.input.TouchCount(), 1) << engine.time.frameCount;
      EXPECT_EQ(engine.input.GetTouch(0).phase, phase) << engine.time.frameCount;
      EXPECT_NEAR(engine.input.GetTouch(0).position.x, x, 0.01) << engine.time.frameCount;
    }
    engine.Step(0.1f);
    EXPECT_EQ(engine.input.TouchCount(), 0);
  }
}

TEST_F(ScriptTest, BadActionsAreRefusedWithTheirPlace) {
  AutomationScript s;
  EXPECT_FALSE(s.Parse(Json::parse(R"([{"frame": 1, "key": "Q"}])"), error));
  EXPECT_NE(error.find("action 0"), std::string::npos);
  EXPECT_FALSE(s.Parse(Json::parse(R"([{"tap": "/Target"}])"), error));
  EXPECT_NE(error.find("needs \"at\" or \"frame\""), std::string::npos);
  // 2^32 + 1 is no finger 1.
  EXPECT_FALSE(s.Parse(Json::parse(R"([{"frame": 1, "touch": "began", "x": 1, "y": 1,
                                        "finger": 4294967297}])"),
                       error));
  EXPECT_NE(error.find("\"finger\" takes a number"), std::string::npos) << error;
}

// Found by the script fuzzer: a name or a path with a line break in it came out as two lines.
TEST_F(ScriptTest, ALineBreakInAnActionOrAPathLeavesTheMessageOneLine) {
  const char* scripts[] = {R"([{"frame": 1, "q\nuit": true}])",
                           R"([{"frame": 1, "tap": "/No\nbody"}])",
                           R"([{"frame": 1, "click": "/Target\n"}])"};
  for (const char* text : scripts) {
    AutomationScript s;
    std::string message;
    bool ran = s.Parse(Json::parse(text), message);
    if (ran) {
      engine.beforeFrame = [&] { ran = s.RunFrame(engine, hooks, message); };
      engine.Step(1.0f / 60);
    }
    EXPECT_FALSE(ran) << text;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_NE(message.find("\\n"), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace ls
