// The tween clock through the real frame loop with fixed frame times (1/8 s unless a test says
// otherwise, so timers add up exactly): playback styles, delays, the time-scale switch, the 0.2 s
// step limit, playback operations, the easing curve and stopping a target's pulse.
#include "game/ui/x_property_tweens.h"
#include "tests/game/ui/game_ui_fixture.h"

namespace lockshot::test {
namespace {

// A power of two, hence exact in binary: eight frames add up to exactly 1. It also stays below the
// 0.2 s step limit, so each frame counts in full.
constexpr float kDt = 0.125f;

class TweenerTest : public GameUiFixture {
 protected:
  // A canvas with one image /Canvas/Fade carrying an XTweenAlpha with these extra fields.
  XTweenAlpha& FadeWith(const std::string& fields) {
    // The extra fields are appended after "from" and "to", so a caller can repeat those keys and
    // the later value wins. Each call loads a scene again; a test that calls this twice goes on
    // with the newer reference.
    Load(R"([{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Fade", "components": [{"type": "UiRect"}, {"type": "Image"},
        {"type": "XTweenAlpha", "from": 1, "to": 0)" +
         (fields.empty() ? "" : ", " + fields) + "}]}]}]");
    return Get<XTweenAlpha>("/Canvas/Fade");
  }
  float Alpha() { return Get<ls::UiImage>("/Canvas/Fade").color.a; }
};

// With the default duration of one second and a run from 1 to 0, alpha is 1 minus the timer: four
// frames make 0.5 s and alpha 0.5, eight reach the end.
TEST_F(TweenerTest, ADefaultTweenRunsOneSecondOfRealTimeThenDisablesItselfAndReplaysOnEnable) {
  XTweenAlpha& fade = FadeWith("");
  EXPECT_FLOAT_EQ(Alpha(), 1);
  Frames(4, kDt);
  EXPECT_FLOAT_EQ(Alpha(), 0.5f);
  EXPECT_TRUE(fade.Enabled());
  Frames(4, kDt);
  EXPECT_FLOAT_EQ(Alpha(), 0);
  EXPECT_FALSE(fade.Enabled());
  EXPECT_FALSE(fade.playing);
  // The timer stays at the end after the run; it is enabling the component again that rewinds it.
  EXPECT_FLOAT_EQ(fade.tweenTimer, 1);

  fade.SetEnabled(true);  // resetAndPlayOnEnable: back to the start, running again
  EXPECT_FLOAT_EQ(Alpha(), 1);
  Frames(2, kDt);
  EXPECT_FLOAT_EQ(Alpha(), 0.75f);
}

TEST_F(TweenerTest, AThreeSecondFrameAdvancesATweenByTwoTenthsOnly) {
  XTweenAlpha& fade = FadeWith("");
  Frames(1, 3.0f);
  EXPECT_FLOAT_EQ(fade.tweenTimer, 0.2f);
  EXPECT_FLOAT_EQ(Alpha(), 0.8f);
}

// With the flag off, a time scale other than 1 stops the tween instead of slowing it: four frames
// at 0.5 leave the timer at 0.
TEST_F(TweenerTest, WithIgnoreTimescaleFalseATweenStandsStillInSlowMotion) {
  XTweenAlpha& fade = FadeWith(R"("ignoreTimescale": false)");
  engine.time.timeScale = 0.5f;
  Frames(4, kDt);
  EXPECT_FLOAT_EQ(fade.tweenTimer, 0);
  EXPECT_FLOAT_EQ(Alpha(), 1);
  engine.time.timeScale = 1;
  Frames(2, kDt);
  EXPECT_FLOAT_EQ(fade.tweenTimer, 0.25f);  // real time, not scaled time
  // The default ignores the time scale altogether.
  XTweenAlpha& other = FadeWith("");
  // Even a time scale of 0, as in a paused game, does not hold back a tween with the default
  // setting.
  engine.time.timeScale = 0;
  Frames(2, kDt);
  EXPECT_FLOAT_EQ(other.tweenTimer, 0.25f);
}

// The delay is counted as a negative timer that climbs to 0. Four frames use up 0.5 s exactly, and
// the fifth moves the timer to 0.125, giving alpha 0.875.
TEST_F(TweenerTest, AStartDelayHoldsTheStartValueAndANegativeOneTurnsPositive) {
  XTweenAlpha& fade = FadeWith(R"("startDelay": 0.5)");
  Frames(4, kDt);
  EXPECT_FLOAT_EQ(fade.tweenTimer, 0);
  EXPECT_FLOAT_EQ(Alpha(), 1);
  Frames(1, kDt);
  EXPECT_FLOAT_EQ(Alpha(), 0.875f);

  XTweenAlpha& negative = FadeWith(R"("startDelay": -0.5)");
  Frames(1, kDt);
  EXPECT_FLOAT_EQ(negative.startDelay, 0.5f);
  // One frame into the delay: -0.5 + 0.125.
  EXPECT_FLOAT_EQ(negative.tweenTimer, -0.375f);
}

// The frame that reaches the end writes the end value, then turns round with the timer at 0.99,
// not 1. The next frame gives 0.99 - 0.125 = 0.865.
TEST_F(TweenerTest, PingPongRunsForwardThenBackFromJustBelowTheEndThenForwardAgain) {
  XTweenAlpha& fade = FadeWith(R"("playStyle": "PingPong")");
  Frames(8, kDt);
  EXPECT_EQ(fade.reverse, -1);
  EXPECT_NEAR(fade.tweenTimer, 0.99f, 1e-5);
  EXPECT_FLOAT_EQ(Alpha(), 0);
  Frames(1, kDt);
  EXPECT_NEAR(fade.tweenTimer, 0.865f, 1e-5);
  EXPECT_NEAR(Alpha(), 0.135f, 1e-5);
  // Seven more frames take off 0.875 s: 0.865 - 0.875 = -0.01, which passes the start.
  Frames(7, kDt);
  // Past 0: forwards again, the overshoot of 0.01 s waited out as a delay.
  EXPECT_EQ(fade.reverse, 1);
  EXPECT_NEAR(fade.tweenTimer, -0.01f, 1e-5);
  EXPECT_FLOAT_EQ(Alpha(), 1);
  Frames(1, kDt);
  EXPECT_NEAR(fade.tweenTimer, 0.115f, 1e-5);
  // The timer is already positive, but the frame began below 0 and so still writes the start
  // value. The value moves again from the following frame.
  EXPECT_FLOAT_EQ(Alpha(), 1);
  Frames(1, kDt);
  EXPECT_NEAR(fade.tweenTimer, 0.24f, 1e-5);
  EXPECT_NEAR(Alpha(), 0.76f, 1e-5);
  EXPECT_TRUE(fade.Enabled());
}

// PlayReverse moves the timer from 0.125 to 0.99. Eight frames take off one second and reach
// -0.01, which passes zero and puts the timer back at 0.99, so each lap of the loop ends where it
// began.
TEST_F(TweenerTest, ALoopRunningBackwardsRestartsJustBelowItsEndEachTimeItPassesZero) {
  XTweenAlpha& fade = FadeWith(R"("playStyle": "Loop")");
  Frames(1, kDt);
  fade.PlayReverse();
  EXPECT_NEAR(fade.tweenTimer, 0.99f, 1e-6);
  for (int lap = 0; lap < 2; ++lap) {
    Frames(8, kDt);
    EXPECT_EQ(fade.reverse, -1);
    EXPECT_NEAR(fade.tweenTimer, 0.99f, 1e-5) << lap;
  }
  Frames(1, kDt);
  EXPECT_NEAR(fade.tweenTimer, 0.865f, 1e-5);
}

TEST_F(TweenerTest, ZeroDurationWritesTheEndValueEveryFrameAndNeverEnds) {
  Load(R"([{"name": "Barrel", "components": [
    {"type": "XTweenScaleTransform", "duration": 0, "from": [1, 1, 1], "to": [2, 2, 2]}]}])");
  ls::SceneObject& barrel = At("/Barrel");
  auto& pulse = Get<XTweenScaleTransform>("/Barrel");
  for (int i = 0; i < 3; ++i) {
    // Something else changes the scale before each frame; reading 2 afterwards proves that the
    // tween writes every frame and not just once.
    barrel.SetLocalScale(ls::Vec3(5));
    Frames(1, kDt);
    EXPECT_EQ(barrel.LocalScale(), ls::Vec3(2));
  }
  EXPECT_TRUE(pulse.playing);
  EXPECT_TRUE(pulse.Enabled());
}

TEST_F(TweenerTest, PlayReverseRunsFromThePresentValueBackToFrom) {
  Load(R"([{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Badge", "scale": [2, 2, 2], "components": [{"type": "UiRect"},
      {"type": "XTweenScale", "from": [1, 1, 1], "to": [3, 3, 3],
       "resetAndPlayOnEnable": false, "playing": false}]}]}])");
  auto& scale = Get<XTweenScale>("/Canvas/Badge");
  ls::SceneObject& badge = At("/Canvas/Badge");
  Frames(1, kDt);  // the first frame captures (2, 2, 2)
  EXPECT_EQ(scale.value, ls::Vec3(2));
  // The captured scale of 2 becomes the working end instead of the configured 3, and the timer
  // starts at 0.99. The next frame gives 1 + 0.865 = 1.865, and six more bring the timer to 0.115
  // and the scale to 1.115.
  scale.PlayReverse();
  Frames(1, kDt);
  EXPECT_NEAR(badge.LocalScale().x, 1.865f, 1e-5);
  Frames(6, kDt);
  EXPECT_NEAR(badge.LocalScale().x, 1.115f, 1e-5);
  // The timer passes 0 here, which ends a run that plays once: the scale is exactly `from`,
  // without the overshoot.
  Frames(1, kDt);
  EXPECT_EQ(badge.LocalScale(), ls::Vec3(1));
  EXPECT_FALSE(scale.Enabled());
  EXPECT_FLOAT_EQ(scale.tweenTimer, 1);  // a Once run ends at `duration`, backwards too
}

TEST_F(TweenerTest, PlaybackOperationsSetTimerDirectionAndWorkingEnds) {
  XTweenAlpha& fade = FadeWith(R"("from": 0, "to": 1)");
  // Sample writes the value for the given fraction and stops playback, so the three frames below
  // change nothing.
  fade.Sample(0.5f);
  EXPECT_FLOAT_EQ(Alpha(), 0.5f);
  EXPECT_FALSE(fade.playing);
  Frames(3, kDt);
  EXPECT_FLOAT_EQ(Alpha(), 0.5f);

  fade.Play();  // on from the present value towards `to`, timer untouched
  EXPECT_TRUE(fade.playing);
  EXPECT_FLOAT_EQ(fade.startAlpha, 0.5f);
  EXPECT_FLOAT_EQ(fade.endAlpha, 1);

  fade.PlayBack();  // was forwards: now backwards from just below the end, towards `from`
  EXPECT_EQ(fade.reverse, -1);
  EXPECT_NEAR(fade.tweenTimer, 0.99f, 1e-6);
  EXPECT_FLOAT_EQ(fade.startAlpha, 0);
  EXPECT_FLOAT_EQ(fade.endAlpha, 0.5f);
  // PlayBack toggles: called on a tween already running backwards, it clears the direction and
  // rewinds the timer to 0.
  fade.PlayBack();
  EXPECT_EQ(fade.reverse, 0);
  EXPECT_FLOAT_EQ(fade.tweenTimer, 0);

  // Set by hand so that ResetToBegin has something to undo.
  fade.tweenTimer = 0.5f;
  fade.ResetToBegin();
  EXPECT_FLOAT_EQ(fade.tweenTimer, 0);
  fade.Stop();
  EXPECT_FALSE(fade.playing);
  fade.SetActive(false);
  EXPECT_FALSE(fade.Enabled());
}

TEST_F(TweenerTest, TheEasingCurveIsHermiteBetweenKeysAndHoldsItsEndsOutsideThem) {
  EasingCurve straight;
  // The default curve is a straight line from 0 to 1. Outside its keys it keeps the nearest end
  // value, and a curve without keys gives 0.
  EXPECT_FLOAT_EQ(straight.Evaluate(0.25f), 0.25f);
  EXPECT_FLOAT_EQ(straight.Evaluate(-0.01f), 0);
  EXPECT_FLOAT_EQ(straight.Evaluate(1.2f), 1);
  EasingCurve none{{}};
  EXPECT_FLOAT_EQ(none.Evaluate(0.5f), 0);

  // Flat tangents ease in and out: 3s^2 - 2s^3.
  XTweenAlpha& fade =
      FadeWith(R"("animationCurve": {"keys": [{"time": 0, "value": 0}, {"time": 1, "value": 1}]})");
  // Two frames reach 0.25, where the curve gives 3 * 0.0625 - 2 * 0.015625 = 0.15625. Keys given
  // without tangents are flat, unlike those of the default curve.
  Frames(2, kDt);
  EXPECT_FLOAT_EQ(Alpha(), 1 - 0.15625f);
  EXPECT_FLOAT_EQ(fade.animationCurve.Evaluate(0.5f), 0.5f);
}

TEST_F(TweenerTest, AFovTweenWithoutACameraSaysSoAndLeavesEverythingAlone) {
  Load(R"([
    {"name": "Eye", "components": [{"type": "Camera", "fieldOfView": 60},
                                   {"type": "XTweenFOV", "from": 50, "to": 30}]},
    {"name": "Blind", "components": [{"type": "XTweenFOV", "from": 50, "to": 30}]}])");
  Frames(4, kDt);
  // Half way from 50 to 30. The camera's own 60 plays no part, because the tween starts from its
  // configured `from`.
  EXPECT_FLOAT_EQ(Get<ls::Camera>("/Eye").fieldOfView, 40);
  EXPECT_TRUE(Get<XTweenFOV>("/Eye").hasCamera);
  EXPECT_FALSE(Get<XTweenFOV>("/Blind").hasCamera);
  EXPECT_FLOAT_EQ(Get<XTweenFOV>("/Blind").value, 0);
  EXPECT_GE(LogCount(ls::LogLevel::Error,
                     "Blind is missing a Camera, Tween requires Camera "
                     "component to do it's job."),
            1);
}

// Four frames bring the three tweens half way. Tint leaves its child out, Group has no graphic of
// its own, and Own has both a graphic and a child to reach.
TEST_F(TweenerTest, ColourAndAlphaTweensReachTheDescendantsOnlyWithIncludeChildren) {
  Load(R"([{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Tint", "components": [{"type": "UiRect"}, {"type": "Image", "color": [0, 0, 0, 0.5]},
      {"type": "XTweenColor", "from": [0, 0, 0, 1], "to": [1, 0.5, 0, 1]}],
     "children": [{"name": "Child", "components": [{"type": "UiRect"},
       {"type": "TextElement", "color": [0, 0, 1, 0.25]}]}]},
    {"name": "Group", "components": [{"type": "UiRect"},
      {"type": "XTweenAlpha", "from": 1, "to": 0, "includeChildren": true}],
     "children": [{"name": "Child", "components": [{"type": "UiRect"}, {"type": "RawImage"}]}]},
    {"name": "Own", "components": [{"type": "UiRect"}, {"type": "Image"},
      {"type": "XTweenColor", "includeChildren": true, "from": [0, 0, 0, 0], "to": [1, 1, 1, 0]}],
     "children": [{"name": "Child", "components": [{"type": "UiRect"}, {"type": "Image"}]}]}]}])");
  Frames(4, kDt);
  // Red, green and blue move; the image keeps its own alpha and a child is left alone.
  EXPECT_EQ(Get<ls::UiImage>("/Canvas/Tint").color, (ls::Color{0.5f, 0.25f, 0, 0.5f}));
  // `type` records which graphic the tween found on its own object and stays empty when there is
  // none.
  EXPECT_EQ(Get<XTweenColor>("/Canvas/Tint").type, "Image");
  EXPECT_EQ(Get<ls::TextElement>("/Canvas/Tint/Child").color, (ls::Color{0, 0, 1, 0.25f}));
  // No graphic of its own: the fallback value, written to the descendants alone.
  EXPECT_EQ(Get<XTweenAlpha>("/Canvas/Group").type, "");
  EXPECT_FLOAT_EQ(Get<ls::RawImage>("/Canvas/Group/Child").color.a, 0.5f);
  // With includeChildren every descendant takes all four channels of the value, whose alpha is
  // what SetValue read (the image's 1), not the configured 0.
  EXPECT_EQ(Get<ls::UiImage>("/Canvas/Own/Child").color, (ls::Color{0.5f, 0.5f, 0.5f, 1}));
}

TEST_F(TweenerTest, UiRectangleTweensSetSizeAnchorsAndPosition) {
  Load(R"([{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Bar", "components": [{"type": "UiRect", "sizeDelta": [200, 40]},
      {"type": "XTweenWidth", "from": 200, "to": 600}]},
    {"name": "Panel", "components": [{"type": "UiRect", "sizeDelta": [50, 50]},
      {"type": "XTweenRectPosition", "minFrom": [0, 0], "maxFrom": [0.5, 1],
       "minTo": [0.5, 0], "maxTo": [1, 1]}]},
    {"name": "Slide", "components": [{"type": "UiRect"},
      {"type": "XTweenPosition", "from": [0, -300, 0], "to": [0, 100, 0]}]}]}])");
  Frames(4, kDt);
  // Size() is a result of the layout, so a pass runs after the tweens have changed the fields it
  // depends on.
  ui->LayoutAll();
  EXPECT_EQ(Get<ls::UiRect>("/Canvas/Bar").Size(), ls::Vec2(400, 40));
  auto& panel = Get<ls::UiRect>("/Canvas/Panel");
  EXPECT_EQ(panel.anchorMin, ls::Vec2(0.25f, 0));
  EXPECT_EQ(panel.anchorMax, ls::Vec2(0.75f, 1));
  // The configured 50 x 50 is cleared by the tween; otherwise it would be added to the area
  // between the anchors. That area is half of 1280 wide and all of 720 high.
  EXPECT_EQ(panel.sizeDelta, ls::Vec2(0));
  EXPECT_EQ(panel.Size(), ls::Vec2(640, 720));  // fills its anchors on a 1280x720 screen
  EXPECT_EQ(Get<ls::UiRect>("/Canvas/Slide").anchoredPosition, ls::Vec2(0, -100));
}

// The owner decides the direction of the search: Explosive looks below the given object, Trap
// looks above it. That is why the barrel with Trap finds nothing, although its child has a pulse.
TEST_F(TweenerTest, StoppingATargetsPulseDisablesTheFirstScalePulseBelowOrAbove) {
  Load(R"([
    {"name": "Barrel", "children": [{"name": "Mesh", "components": [
      {"type": "XTweenScaleTransform", "playStyle": "PingPong", "to": [1.2, 1.2, 1.2]}]}]},
    {"name": "Trap", "components": [
      {"type": "XTweenScaleTransform", "playStyle": "PingPong", "to": [1.2, 1.2, 1.2]}],
     "children": [{"name": "Release"}]}])");
  Frames(2, kDt);
  ls::Vec3 left = At("/Barrel/Mesh").LocalScale();
  EXPECT_FALSE(StopTargetPulse(At("/Barrel"), PulseOwner::Trap));  // nothing above the barrel
  EXPECT_TRUE(StopTargetPulse(At("/Barrel"), PulseOwner::Explosive));
  EXPECT_TRUE(StopTargetPulse(At("/Trap/Release"), PulseOwner::Trap));
  EXPECT_FALSE(Get<XTweenScaleTransform>("/Barrel/Mesh").Enabled());
  EXPECT_FALSE(Get<XTweenScaleTransform>("/Trap").Enabled());
  Frames(3, kDt);
  EXPECT_EQ(At("/Barrel/Mesh").LocalScale(), left);  // it stays where the pulse left it
}

}  // namespace
}  // namespace lockshot::test

namespace lockshot::test {
namespace {

// The expected list fixes both the names and their order, so adding, renaming or moving a dumped
// field means updating it. The play style is dumped by name and the curve as a list of key
// objects.
TEST_F(TweenerTest, TheDumpShowsTheBaseFieldsThenTheTweensOwnInDeclarationOrder) {
  Load(R"([{"name": "Pulse", "components": [{"type": "XTweenScaleTransform",
    "playStyle": "PingPong", "animationCurve": {"keys": [{"time": 0, "value": 0},
                                                         {"time": 1, "value": 1}]}}]}])");
  ls::Json fields = engine.DumpComponent(Get<XTweenScaleTransform>("/Pulse"))["fields"];
  std::vector<std::string> names;
  for (auto it = fields.begin(); it != fields.end(); ++it) names.push_back(it.key());
  EXPECT_EQ(names, (std::vector<std::string>{
                       "tweenerVisible", "playStyle", "animationCurve", "duration", "startDelay",
                       "ignoreTimescale", "tweenTimer", "reverse", "playing",
                       "resetAndPlayOnEnable", "from", "startScale", "to", "endScale", "value"}));
  EXPECT_EQ(fields["playStyle"], "PingPong");
  EXPECT_EQ(fields["animationCurve"]["keys"][1]["value"], 1);
}

}  // namespace
}  // namespace lockshot::test
