// Blink, text steps, pose-to-pose and camera tweens through the frame loop (1/8 s frames), and the
// vertical gradient through the UI system's mesh effect hook.
#include "game/ui/x_gradient.h"
#include "game/ui/x_property_tweens.h"
#include "game/ui/x_tween_blink.h"
#include "game/ui/x_tween_text.h"
#include "game/ui/x_tween_transform.h"
#include "game/ui/x_tween_transform_camera.h"
#include "tests/game/ui/game_ui_fixture.h"

namespace lockshot::test {
namespace {

// Drives the game's tween components and the vertical gradient in a headless engine and checks
// what ends up on the objects they act on. A tween test loads an inline scene, steps it in fixed
// frames and reads the components back, so it sees the state after whole frames. Components are
// fetched anew after each load. The gradient tests run no frames and ask for the mesh or hand
// vertices to ModifyMesh. An eighth of a second is exact in binary, so four frames make exactly
// 0.5 s and phases end on known frames.
constexpr float kDt = 0.125f;

class CompoundTweenTest : public GameUiFixture {
 protected:
  // /Canvas/Icon: an image with a child image, and an XTweenBlink with these extra fields.
  XTweenBlink& BlinkWith(const std::string& fields) {
    // The extra fields are spliced in after the component's type, with a leading comma just when
    // there are some, so that an empty argument still gives valid JSON.
    Load(R"([{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Icon", "components": [{"type": "UiRect"}, {"type": "Image"},
        {"type": "XTweenBlink")" +
         (fields.empty() ? "" : ", " + fields) + R"(}],
       "children": [{"name": "Glow", "components": [{"type": "UiRect"}, {"type": "Image"}]}]}
    ]}])");
    return Get<XTweenBlink>("/Canvas/Icon");
  }
  // Visibility of /Canvas/Icon after each of `frames` frames, as a string of 1s and 0s.
  std::string Visibility(int frames, const std::string& path = "/Canvas/Icon") {
    std::string out;
    for (int i = 0; i < frames; ++i) {
      // The frame runs before the reading, so a switch made in a frame already counts for it: 0.5
      // s visible reads 1110, not 1111.
      Frames(1, kDt);
      out += Get<ls::UiImage>(path).Enabled() ? '1' : '0';
    }
    return out;
  }
};

TEST_F(CompoundTweenTest, ABlinkWithDefaultsShowsHalfASecondHidesThreeQuartersInRealTimeForever) {
  BlinkWith("");
  engine.time.timeScale = 0;  // frozen game time does not stop a blink
  // 0.5 s visible (4 frames), 0.75 s hidden (6 frames), as seen after each frame.
  const std::string cycle = "1110000001";
  EXPECT_EQ(Visibility(30), cycle + cycle + cycle);
  EXPECT_TRUE(Get<XTweenBlink>("/Canvas/Icon").playing);
}

// Both cases run alike for 19 frames: 3 visible, 6 hidden, 4 visible, 6 hidden. They part in frame
// 20, where the second hidden phase closes: the image comes back for good, or stays off with
// deactivateWhenDone.
TEST_F(CompoundTweenTest, ABlinkWithACountEndsAfterThatManyHiddenPhases) {
  struct Case {
    bool deactivateWhenDone;
    const char* expected;  // 40 frames
  };
  const Case cases[] = {
      {false,
       "11100000011110000001"
       "11111111111111111111"},
      {true,
       "11100000011110000000"
       "00000000000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deactivateWhenDone);
    XTweenBlink& blink = BlinkWith(std::string(R"("count": 2, "deactivateWhenDone": )") +
                                   (c.deactivateWhenDone ? "true" : "false"));
    EXPECT_EQ(Visibility(40), c.expected);
    EXPECT_FALSE(blink.playing);
    EXPECT_EQ(blink.blinkTimes, 0);
  }
  // Count 0 ends at the close of the first visible phase, visible.
  BlinkWith(R"("count": 0)");
  // Twelve frames are longer than a whole cycle, so a hidden phase starting in frame 4 would show
  // up as zeros.
  EXPECT_EQ(Visibility(12), "111111111111");
  EXPECT_FALSE(Get<XTweenBlink>("/Canvas/Icon").playing);
}

TEST_F(CompoundTweenTest, ABlinkSwitchesTheDescendantsGraphicsOnlyWithIncludeChildren) {
  BlinkWith("");
  EXPECT_EQ(Visibility(5, "/Canvas/Icon/Glow"), "11100");
  BlinkWith(R"("includeChildren": false)");
  EXPECT_EQ(Visibility(5, "/Canvas/Icon/Glow"), "11111");
  // Shows that the blink did run: in frame 5 the parent is hidden while its child is not.
  EXPECT_FALSE(Get<ls::UiImage>("/Canvas/Icon").Enabled());
}

// The first entry, "3", does not appear in this run: the index starts at 0 with the original text
// still showing, and each quarter passed moves it on by one. A mark has to be exceeded, so the
// factor 0.25 of frame 2 still shows GO.
TEST_F(CompoundTweenTest, TextStepsShowEachTextOnceTheFactorPassesItsMark) {
  Load(R"([{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Count", "components": [{"type": "UiRect"}, {"type": "TextElement", "text": "GO"},
      {"type": "XTweenText", "values": ["3", "2", "1", "GO!"]}]},
    {"name": "Empty", "components": [{"type": "UiRect"}, {"type": "TextElement", "text": "-"},
      {"type": "XTweenText"}]}]}])");
  auto& text = Get<ls::TextElement>("/Canvas/Count");
  std::vector<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    Frames(1, kDt);
    seen.push_back(text.text);
  }
  // Factors 0.125 ... 1: past 0.25 (0.375), past 0.5 (0.625), past 0.75 (0.875).
  EXPECT_EQ(seen, (std::vector<std::string>{"GO", "GO", "2", "2", "1", "1", "GO!", "GO!"}));
  auto& tween = Get<XTweenText>("/Canvas/Count");
  EXPECT_EQ(tween.value, "GO");
  EXPECT_FLOAT_EQ(tween.markValue, 0.75f);
  // With no values there is nothing to step to, so the element keeps its text through the same
  // eight frames.
  EXPECT_EQ(Get<ls::TextElement>("/Canvas/Empty").text, "-");

  // The list is swapped on a live tween; both setters go by the new size, which makes 2 the last
  // index.
  tween.values = {"a", "b", "c"};
  tween.SetEndValue();
  EXPECT_EQ(tween.stringIndex, 2);
  tween.SetStartValue();
  EXPECT_EQ(tween.stringIndex, 0);
  // With the mark back at 0, a factor of -1 asks for a step back from index 0, where the index has
  // to stop.
  tween.markValue = 0;
  tween.ChangeValue(-1);  // nothing below the first text
  EXPECT_EQ(tween.stringIndex, 0);
}

// Without a `to`, the target is the pose captured from the mover itself. Four frames are half of
// the run: x is (0 + 10) / 2 = 5, the turn (0 + 90) / 2 = 45 and the scale (1 + 2) / 2 = 1.5.
TEST_F(CompoundTweenTest, ATransformTweenMovesFromTheFromPoseToItsOwnCapturedPose) {
  Load(R"([
    {"name": "Start", "position": [0, 0, 0]},
    {"name": "Mover", "position": [10, 0, 0], "rotation": [0, 90, 0], "scale": [2, 2, 2],
     "components": [{"type": "XTweenTransform", "from": "@/Start",
                     "resetAndPlayOnEnable": false}]}])");
  ls::SceneObject& mover = At("/Mover");
  Frames(4, kDt);
  EXPECT_NEAR(mover.Position().x, 5, 1e-4);
  EXPECT_NEAR(mover.Euler().y, 45, 1e-3);
  EXPECT_NEAR(mover.LocalScale().x, 1.5f, 1e-5);
  At("/Start").SetPosition({-100, 0, 0});  // frozen at capture: no effect on this run
  Frames(4, kDt);
  // The moved object is also the target, so its end pose has to be a copy. Read live, it would be
  // the halfway pose and x would not reach 10.
  EXPECT_NEAR(mover.Position().x, 10, 1e-4);
  auto& tween = Get<XTweenTransform>("/Mover");
  EXPECT_EQ(tween.fromTrans, &At("/Start"));
  EXPECT_EQ(tween.valueTrans, &mover);
  // Start has no UiRect; 100 by 100 is the size used in that case.
  EXPECT_EQ(tween.fromSize, ls::Vec2(100, 100));
}

// A and B have no rectangle to take a size from, so the position is blended, (100 + 300) / 2 =
// 200, while the card keeps its 120 by 60 instead of being pulled to a default size.
TEST_F(CompoundTweenTest, BetweenTwoPlainObjectsARectanglesSizeStaysAsItIs) {
  Load(R"([
    {"name": "A", "position": [100, 100, 0]},
    {"name": "B", "position": [300, 100, 0]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Card", "components": [{"type": "UiRect", "sizeDelta": [120, 60]},
        {"type": "XTweenTransform", "from": "@/A", "to": "@/B",
         "resetAndPlayOnEnable": false}]}]}])");
  Frames(4, kDt);
  auto& card = Get<ls::UiRect>("/Canvas/Card");
  EXPECT_EQ(card.Size(), ls::Vec2(120, 60));
  EXPECT_NEAR(card.Object().Position().x, 200, 1e-3);
  EXPECT_EQ(Get<XTweenTransform>("/Canvas/Card").valueRect, &card);
}

// Halfway through the run each value lies midway between the two cameras: 60 and 80 give 70, 1000
// and 500 give 750.
TEST_F(CompoundTweenTest, ACameraTweenBlendsTheCameraAndNamesWhatHasNoCamera) {
  Load(R"([
    {"name": "Wide", "components": [{"type": "Camera", "fieldOfView": 80, "farClip": 500,
                                     "nearClip": 1, "backgroundColor": [1, 1, 1, 1]}]},
    {"name": "Rig", "components": [
      {"type": "Camera", "fieldOfView": 60, "farClip": 1000, "nearClip": 0.5,
       "backgroundColor": [0, 0, 0, 1]},
      {"type": "XTweenTransformCamera", "to": "@/Wide", "resetAndPlayOnEnable": false}]},
    {"name": "Prop", "components": [
      {"type": "XTweenTransformCamera", "to": "@/Wide", "resetAndPlayOnEnable": false}]}])");
  Frames(4, kDt);
  auto& camera = Get<ls::Camera>("/Rig");
  EXPECT_FLOAT_EQ(camera.fieldOfView, 70);
  EXPECT_FLOAT_EQ(camera.farClip, 750);
  EXPECT_FLOAT_EQ(camera.nearClip, 0.75f);
  EXPECT_FLOAT_EQ(camera.backgroundColor.g, 0.5f);
  EXPECT_EQ(Get<ls::Camera>("/Wide").fieldOfView, 80);

  // No camera of its own and none on `from`: named once for the choice, once for its own side.
  EXPECT_EQ(LogCount(ls::LogLevel::Error, "Missing Camera on Prop"), 1);
  // A count of 1 after four frames also means that the message is not repeated in every frame.
  EXPECT_EQ(LogCount(ls::LogLevel::Error, "Camera missing on Prop"), 1);
  EXPECT_FALSE(Get<XTweenTransformCamera>("/Prop").valueCam);
  // The end values are still read from `to`, although Prop has no camera to apply them to.
  EXPECT_FLOAT_EQ(Get<XTweenTransformCamera>("/Prop").toFOV, 80);
}

class GradientTest : public CompoundTweenTest {
 protected:
  // Two triangles as six vertices. Index 0 is at the bottom and index 1 at the top, which the
  // checks rely on; the colour 9 marks a vertex that nobody has written to.
  std::vector<ls::UiVertex> Quad(float bottom, float top) {
    auto v = [](float y) { return ls::UiVertex{{0, y}, {0, 0}, 9, 9, 9, 9}; };
    return {v(bottom), v(top), v(top), v(bottom), v(top), v(bottom)};
  }
  ls::Renderer renderer;  // no target: a texture store, as in a headless run
};

TEST_F(GradientTest, DefaultColoursTurnTheBottomBlackTheTopWhiteAndHalfwayTo127) {
  Load(R"([{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Sky", "components": [{"type": "UiRect", "sizeDelta": [200, 100]},
      {"type": "Image", "color": [1, 0, 0, 0.2]}, {"type": "XGradient"}]}]}])");
  const std::vector<ls::UiVertex>& mesh = ui->MeshOf(Get<ls::UiImage>("/Canvas/Sky"), renderer);
  ASSERT_EQ(mesh.size(), 6u);
  for (const ls::UiVertex& v : mesh) {
    // The rectangle is centred on a screen 720 high, so 360 divides its upper vertices from its
    // lower ones.
    uint8_t expected = v.position.y > 360 ? 255 : 0;
    EXPECT_EQ(v.r, expected);
    EXPECT_EQ(v.g, expected);
    EXPECT_EQ(v.b, expected);
    EXPECT_EQ(v.a, 255);  // the image's own colour is discarded
  }
  std::vector<ls::UiVertex> tall = Quad(0, 100);
  // At 50 of 100 each channel comes to 127.5, which the blend cuts to 127, whereas ToByte turns
  // 127.5 into 128.
  tall.push_back({{0, 50}, {0, 0}, 0, 0, 0, 0});
  Get<XGradient>("/Canvas/Sky").ModifyMesh(tall);
  EXPECT_EQ(tall.back().r, 127);
  EXPECT_EQ(tall.back().a, 255);
}

TEST_F(GradientTest, TheGradientFollowsAColourAndAnAlphaTweenOnItsObject) {
  Load(R"([{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Sky", "components": [{"type": "UiRect"}, {"type": "Image"},
      {"type": "XTweenAlpha", "playing": false, "resetAndPlayOnEnable": false},
      {"type": "XTweenColor", "playing": false, "resetAndPlayOnEnable": false},
      {"type": "XGradient", "bottomColor": [0, 0, 40, 255]}]}]}])");
  // The values are set by hand and no frame follows, so ModifyMesh itself has to pick them up.
  Get<XTweenAlpha>("/Canvas/Sky").value = 0.5f;
  Get<XTweenColor>("/Canvas/Sky").value = {1, 0.5f, 0, 1};
  auto& gradient = Get<XGradient>("/Canvas/Sky");
  std::vector<ls::UiVertex> quad = Quad(10, 20);
  gradient.ModifyMesh(quad);
  // 127.5 goes to the even 128, for the channels and for the alpha alike.
  EXPECT_EQ(gradient.topColor, (ls::Color32{255, 128, 0, 128}));
  // The colour tween reaches the top colour alone. The alpha tween sets both ends, and its 128
  // wins over the alpha of 1 in the colour tween's value.
  EXPECT_EQ(gradient.bottomColor, (ls::Color32{0, 0, 40, 128}));
  EXPECT_EQ(quad[1].g, 128);
  EXPECT_EQ(quad[0].b, 40);

  // Switched off it still follows the tweens but leaves the vertices alone.
  gradient.SetEnabled(false);
  Get<XTweenAlpha>("/Canvas/Sky").value = 1;
  std::vector<ls::UiVertex> untouched = Quad(10, 20);
  gradient.ModifyMesh(untouched);
  EXPECT_EQ(gradient.topColor.a, 255);
  EXPECT_EQ(untouched[1].r, 9);

  // A flat element: no height to spread over, the bottom colour throughout.
  gradient.SetEnabled(true);
  // Top and bottom coincide, so a share of the height would mean dividing by zero; even index 1, a
  // top vertex, gets the bottom's 40.
  std::vector<ls::UiVertex> flat = Quad(5, 5);
  gradient.ModifyMesh(flat);
  EXPECT_EQ(flat[1].b, 40);
}

TEST(ToByteTest, ChannelsAreClampedAndRoundedToTheNearestByte) {
  EXPECT_EQ(ToByte(0.5f), 128);  // 127.5
  EXPECT_EQ(ToByte(0.2f), 51);
  EXPECT_EQ(ToByte(1.5f), 255);
  EXPECT_EQ(ToByte(-1), 0);
}

}  // namespace
}  // namespace lockshot::test
