// Window events into the engine's input, without a window.
#include <gtest/gtest.h>

#include "platform/render/render.h"

namespace ls {
namespace {

using K = WindowEvent::Kind;

WindowEvent Mouse(K kind, float x, float y, Vec2 delta = Vec2(0)) {
  WindowEvent e;
  e.kind = kind;
  e.position = {x, y};
  e.delta = delta;
  return e;
}

WindowEvent Finger(K kind, int64_t finger, float x, float y) {
  WindowEvent e = Mouse(kind, x, y);
  e.finger = finger;
  return e;
}

// One frame as the engine runs it: the input layer starts the frame, then the events arrive.
class Frames : public ::testing::Test {
 protected:
  void Step(std::vector<WindowEvent> events) {
    input_.BeginFrame();
    feed_.Feed(events, input_);
  }
  const Touch& Only() {
    EXPECT_EQ(input_.TouchCount(), 1);
    return input_.GetTouch(0);
  }
  WindowInput feed_;
  Input input_;
};

TEST_F(Frames, MouseDragPlaysFingerZeroThroughEveryPhase) {
  Step({Mouse(K::MouseDown, 100, 50)});
  EXPECT_EQ(Only().phase, TouchPhase::Began);
  EXPECT_EQ(Only().fingerId, 0);
  Step({Mouse(K::MouseMove, 110, 60, {10, 10})});
  EXPECT_EQ(Only().phase, TouchPhase::Moved);
  EXPECT_EQ(Only().deltaPosition, Vec2(10, 10));
  Step({});
  EXPECT_EQ(Only().phase, TouchPhase::Stationary);
  Step({Mouse(K::MouseUp, 110, 60)});
  EXPECT_EQ(Only().phase, TouchPhase::Ended);
  Step({});
  EXPECT_EQ(input_.TouchCount(), 0);
}

TEST_F(Frames, TapWithinOneFrameIsSeenAsBeganThenEnded) {
  Step({Mouse(K::MouseDown, 5, 5), Mouse(K::MouseUp, 5, 5)});
  EXPECT_EQ(Only().phase, TouchPhase::Began);
  Step({});
  EXPECT_EQ(Only().phase, TouchPhase::Ended);
  Step({});
  EXPECT_EQ(input_.TouchCount(), 0);

  // Two quick taps of a real finger in one frame come out one phase per frame.
  Step({Finger(K::FingerDown, 77, 1, 1), Finger(K::FingerUp, 77, 1, 1),
        Finger(K::FingerDown, 77, 2, 2), Finger(K::FingerUp, 77, 2, 2)});
  std::vector<TouchPhase> seen = {Only().phase};
  for (int i = 0; i < 3; ++i) {
    Step({});
    seen.push_back(Only().phase);
  }
  EXPECT_EQ(seen, (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Ended, TouchPhase::Began,
                                           TouchPhase::Ended}));
  EXPECT_EQ(Only().position, Vec2(2, 2));
}

TEST_F(Frames, RealFingersGetTheLowestFreeIds) {
  Step({Finger(K::FingerDown, 9001, 10, 10), Finger(K::FingerDown, 42, 20, 20)});
  ASSERT_EQ(input_.TouchCount(), 2);
  EXPECT_EQ(input_.FindTouch(0)->position, Vec2(10, 10));
  EXPECT_EQ(input_.FindTouch(1)->position, Vec2(20, 20));
  Step({Finger(K::FingerUp, 9001, 10, 10), Finger(K::FingerMove, 42, 25, 20)});
  EXPECT_EQ(input_.FindTouch(0)->phase, TouchPhase::Ended);
  EXPECT_EQ(input_.FindTouch(1)->phase, TouchPhase::Moved);
  // The freed id 0 goes to the next finger (or the mouse) once its end has been seen.
  Step({Mouse(K::MouseDown, 30, 30)});
  EXPECT_EQ(input_.FindTouch(0)->position, Vec2(30, 30));
  EXPECT_EQ(input_.FindTouch(0)->phase, TouchPhase::Began);
}

TEST_F(Frames, MouseMotionFeedsTheMouseAxesWithOrWithoutAButton) {
  feed_.mouseAxisPerPixel = 0.5f;
  Step({Mouse(K::MouseMove, 0, 0, {4, -2}), Mouse(K::MouseMove, 0, 0, {2, 0})});
  EXPECT_FLOAT_EQ(input_.MouseAxis("Mouse X"), 3);
  EXPECT_FLOAT_EQ(input_.MouseAxis("Mouse Y"), -1);
  EXPECT_EQ(input_.TouchCount(), 0);  // no button, no touch
  Step({});
  EXPECT_FLOAT_EQ(input_.MouseAxis("Mouse X"), 0);
}

TEST_F(Frames, KeysGoDownForOneFrame) {
  WindowEvent r;
  r.kind = K::Key;
  r.key = Key::R;
  WindowEvent esc = r;
  esc.key = Key::Escape;
  Step({r, esc});
  EXPECT_TRUE(input_.KeyDown(Key::R));
  EXPECT_TRUE(input_.KeyDown(Key::Escape));
  EXPECT_FALSE(input_.KeyDown(Key::P));
  Step({});
  EXPECT_FALSE(input_.KeyDown(Key::R));
}

// A window that hands out the events queued for the next frame.
class FakeWindow : public Window {
 public:
  void PollEvents(std::vector<WindowEvent>& out) override {
    out.insert(out.end(), next.begin(), next.end());
    next.clear();
  }
  void ToggleFullscreen() override { ++fullscreenToggles; }
  std::vector<WindowEvent> next;
  int fullscreenToggles = 0;
};

// The window system owns the window's events in the engine's input phase: the input layer sees
// the touches in the same frame, and size, full screen, focus and close are handled there.
TEST(WindowSystemTest, AFramesWindowEventsReachInputScreenAndListeners) {
  Engine engine;
  FakeWindow window;
  auto* events = engine.AddSystem(std::make_unique<WindowSystem>(engine, window));
  std::vector<std::string> heard;
  events->AddFocusListener([&](bool focused) { heard.push_back(focused ? "focus" : "blur"); });
  events->AddQuitListener([&] { heard.push_back("quit"); });

  WindowEvent resized, f11, blur, quit;
  resized.kind = K::Resized;
  resized.width = 800;
  resized.height = 600;
  f11.kind = K::Key;
  f11.key = Key::F11;
  blur.kind = K::FocusLost;
  quit.kind = K::Quit;
  window.next = {Mouse(K::MouseDown, 10, 20), resized, f11, blur};
  engine.Step(1.0f / 60);
  ASSERT_EQ(engine.input.TouchCount(), 1);
  EXPECT_EQ(engine.input.GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(engine.screen.width, 800);
  EXPECT_EQ(engine.screen.height, 600);
  EXPECT_EQ(window.fullscreenToggles, 1);
  EXPECT_FALSE(events->QuitRequested());

  window.next = {quit, quit};
  engine.Step(1.0f / 60);
  EXPECT_TRUE(events->QuitRequested());
  EXPECT_EQ(heard, (std::vector<std::string>{"blur", "quit"}));  // one close, however many events
}

// A focus change posted by the script or a test is heard in the next input phase, after what the
// window itself reported, once; a run without a window hears it too.
TEST(WindowSystemTest, PostedFocusIsHeardOnceAfterTheWindowsOwnEvents) {
  Engine engine;
  FakeWindow window;
  auto* events = engine.AddSystem(std::make_unique<WindowSystem>(engine, window));
  std::vector<std::string> heard;
  events->AddFocusListener([&](bool focused) { heard.push_back(focused ? "focus" : "blur"); });
  WindowEvent blur;
  blur.kind = K::FocusLost;
  window.next = {blur};
  events->PostFocus(true);
  EXPECT_TRUE(heard.empty());
  engine.Step(1.0f / 60);
  engine.Step(1.0f / 60);
  EXPECT_EQ(heard, (std::vector<std::string>{"blur", "focus"}));

  Engine headless;
  auto* render = headless.AddSystem(std::make_unique<RenderSystem>(headless));
  auto* noWindow = headless.AddSystem(std::make_unique<WindowSystem>(headless, *render));
  bool lost = false;
  noWindow->AddFocusListener([&](bool focused) { lost = !focused; });
  noWindow->PostFocus(false);
  headless.Step(1.0f / 60);
  EXPECT_TRUE(lost);
}

}  // namespace
}  // namespace ls
