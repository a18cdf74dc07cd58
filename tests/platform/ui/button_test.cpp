// Taps through the UI hit test reach the operation a button names; bad bindings are refused.
#include "tests/platform/ui/ui_fixture.h"

namespace ls::test {
namespace {

// Loads a HUD with two overlapping buttons and reads the outcome of a tap from counters on a
// separate Receiver tree. Each button is bound to a different ClickCounter, so a test can tell
// which of the two got the press, or that neither did.
class ButtonTest : public UiFixture {
 protected:
  // Two overlapping buttons; "Front" is drawn later, so it is on top where they overlap.
  void LoadTwoButtons(const std::string& backCanvas = R"({"type": "Canvas"})") {
    // On the 1280 x 720 screen Back covers x 540 to 740 and Front x 690 to 790, so a tap at x =
    // 600 hits Back alone and one at x = 720 hits both. Back's target names the component after a
    // #, Front's names only the object, so both forms of binding are used.
    ASSERT_TRUE(Load(R"([
      {"name": "Receiver", "components": [{"type": "ClickCounter"}],
       "children": [{"name": "Other", "components": [{"type": "ClickCounter"}]}]},
      {"name": "Hud", "components": [)" +
                     backCanvas + R"(], "children": [
        {"name": "Back", "components": [{"type": "UiRect", "sizeDelta": [200, 200]},
           {"type": "Image"},
           {"type": "Button", "onClick": {"target": "@/Receiver#ClickCounter", "method": "Press"}}]},
        {"name": "Front", "components": [{"type": "UiRect", "anchoredPosition": [100, 0]},
           {"type": "Button", "onClick": {"target": "@/Receiver/Other", "method": "Press"}}]}]}])"));
  }
  // Reads the counter that Back is bound to, not the button itself. The inner canvas test reuses
  // this reader and the next one because its scene keeps the same Receiver tree.
  int Back() { return Get<ClickCounter>("/Receiver").presses; }
  int Front() { return Get<ClickCounter>("/Receiver/Other").presses; }
};

TEST_F(ButtonTest, ATapOnAButtonCallsItsMethodOnce) {
  LoadTwoButtons();
  // Back's centre lies left of Front's edge at x = 690, so only Back is under this tap.
  std::optional<Vec2> centre = ui->ScreenCentre(At("/Hud/Back"));
  ASSERT_TRUE(centre);
  EXPECT_EQ(*centre, Vec2(640, 360));
  Tap(*centre);
  EXPECT_EQ(Back(), 1);
  EXPECT_EQ(Front(), 0);
  // The press is only on the ended phase, and only once per tap.
  Frame();
  EXPECT_EQ(Back(), 1);
}

TEST_F(ButtonTest, TheTopmostButtonTakesTheTapAndOnlyMatchingDownAndUpCount) {
  LoadTwoButtons();
  Tap({720, 360});  // inside both; Front is on top
  EXPECT_EQ(Front(), 1);
  EXPECT_EQ(Back(), 0);
  Tap({600, 360}, {720, 360});   // down on Back, up on Front: no click
  Tap({600, 360}, {1000, 100});  // dragged off every button
  EXPECT_EQ(Front(), 1);
  EXPECT_EQ(Back(), 0);
  EXPECT_TRUE(ui->IsOverUi({600, 360}));
  EXPECT_FALSE(ui->IsOverUi({1000, 100}));
}

TEST_F(ButtonTest, HiddenOrDisabledButtonsAndCanvasesTakeNoTaps) {
  LoadTwoButtons();
  At("/Hud/Front").SetActive(false);
  Tap({720, 360});
  EXPECT_EQ(Back(), 1);  // falls through to the button below
  // Front is still inactive, so with Back disabled no button is left at this point and the count
  // stays at 1.
  Get<Button>("/Hud/Back").SetEnabled(false);
  Tap({720, 360});
  EXPECT_EQ(Back(), 1);
  // Back is enabled again so that the disabled canvas alone is what stops the next tap.
  Get<Button>("/Hud/Back").SetEnabled(true);
  Get<Canvas>("/Hud").SetEnabled(false);
  Tap({720, 360});
  EXPECT_EQ(Back(), 1);
}

TEST_F(ButtonTest, CanvasesWithAHigherSortOrderAreOnTop) {
  // Both buttons have the default centred rectangle, so only the stacking decides. By file order
  // Under would be on top, being later; sortOrder 5 has to outweigh that.
  ASSERT_TRUE(Load(R"([
    {"name": "Receiver", "components": [{"type": "ClickCounter"}],
     "children": [{"name": "Other", "components": [{"type": "ClickCounter"}]}]},
    {"name": "Top", "components": [{"type": "Canvas", "sortOrder": 5}], "children": [
      {"name": "B", "components": [{"type": "UiRect"},
         {"type": "Button", "onClick": {"target": "@/Receiver/Other", "method": "Press"}}]}]},
    {"name": "Under", "components": [{"type": "Canvas"}], "children": [
      {"name": "B", "components": [{"type": "UiRect"},
         {"type": "Button", "onClick": {"target": "@/Receiver", "method": "Press"}}]}]}])"));
  Tap({640, 360});
  EXPECT_EQ(Get<ClickCounter>("/Receiver/Other").presses, 1);
  EXPECT_EQ(Get<ClickCounter>("/Receiver").presses, 0);
}

TEST_F(ButtonTest, AnInnerCanvasTakesTapsAtItsOwnSortOrder) {
  struct Case {
    // Set against the outer canvas, which keeps the default order: 5 puts the inner button on top,
    // -1 puts it below, and 0 is a tie, where the later sibling wins as it would within one
    // canvas.
    int innerOrder;
    bool innerWins;
  };
  // The inner canvas's button comes first in the file, under its sibling by hierarchy alone.
  for (const Case c : {Case{5, true}, Case{-1, false}, Case{0, false}}) {
    // Each pass loads the scene anew and relies on the counters starting from zero again; presses
    // carried over would break the exact 0 and 1 below.
    ASSERT_TRUE(Load(R"([
      {"name": "Receiver", "components": [{"type": "ClickCounter"}],
       "children": [{"name": "Other", "components": [{"type": "ClickCounter"}]}]},
      {"name": "Hud", "components": [{"type": "Canvas"}], "children": [
        {"name": "Inner", "components": [{"type": "Canvas", "sortOrder": )" +
                     std::to_string(c.innerOrder) + R"(}], "children": [
          {"name": "B", "components": [{"type": "UiRect"},
             {"type": "Button", "onClick": {"target": "@/Receiver/Other", "method": "Press"}}]}]},
        {"name": "B", "components": [{"type": "UiRect"},
           {"type": "Button", "onClick": {"target": "@/Receiver", "method": "Press"}}]}]}])"));
    Tap({640, 360});
    EXPECT_EQ(Front(), c.innerWins ? 1 : 0) << "inner sortOrder " << c.innerOrder;
    EXPECT_EQ(Back(), c.innerWins ? 0 : 1) << "inner sortOrder " << c.innerOrder;
  }
}

TEST_F(ButtonTest, ListenersRunAfterTheBoundMethodAndTheBindingDumps) {
  LoadTwoButtons();
  int heard = 0;
  Button& b = Get<Button>("/Hud/Back");
  // The listener adds the receiver's count at the moment it runs: 1 if the bound method came
  // first, 0 if the listener did.
  int id = b.AddClickListener([&] { heard += Back(); });
  Tap({600, 360});
  EXPECT_EQ(heard, 1);  // the bound method had already run
  b.RemoveClickListener(id);
  // This tap brings Back() to 2, so a listener still attached would raise heard to 3.
  Tap({600, 360});
  EXPECT_EQ(heard, 1);
  // The dumped target is the path with its component, without the leading @ that the scene file
  // uses.
  Json fields = engine.DumpComponent(b)["fields"];
  EXPECT_EQ(fields["onClick"],
            Json::parse(R"({"target": "/Receiver#ClickCounter", "method": "Press"})"));
}

TEST_F(ButtonTest, BadBindingsAreRefusedWithTheirPlace) {
  struct Case {
    const char* onClick;
    const char* says;
  };
  // Each row spoils one part of the binding: the method name with and without a named component,
  // the object, a missing field, an extra field, and a value that is not an object at all.
  const Case cases[] = {
      {R"({"target": "@/Receiver#ClickCounter", "method": "Pres"})",
       R"(components[1].onClick: method: ClickCounter has no method "Pres")"},
      {R"({"target": "@/Receiver", "method": "Pres"})",
       R"(components[1].onClick: "@/Receiver" has no a component)"},
      {R"({"target": "@/Nobody#ClickCounter", "method": "Press"})", "components[1].onClick"},
      {R"({"target": "@/Receiver#ClickCounter"})", "onClick: method: expected the name"},
      {R"({"method": "Press"})", "onClick: target: expected a reference"},
      {R"({"target": "@/Receiver#ClickCounter", "method": "Press", "args": 1})",
       "onClick: args: unknown field"},
      {R"("Press")", "onClick: expected {\"target\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.onClick);
    // Button is the second component of the first child of the second object, which is where
    // objects[1].children[0] and components[1] in the expected messages come from.
    std::string error = TryLoad(R"([{"name": "Receiver", "components": [{"type": "ClickCounter"}]},
      {"name": "Hud", "components": [{"type": "Canvas"}], "children": [{"name": "B",
        "components": [{"type": "UiRect"}, {"type": "Button", "onClick": )" +
                                std::string(c.onClick) + "}]}]}]");
    EXPECT_NE(error.find("Ui.json: objects[1].children[0]."), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST_F(ButtonTest, ATargetDestroyedLaterOnlyWarns) {
  LoadTwoButtons();
  // The binding passed its checks at load, while Receiver existed. The tap below lands on Back
  // alone, whose target was on the destroyed object.
  engine.Destroy(&At("/Receiver"));
  Frame();
  Tap({600, 360});  // nothing to call, nothing breaks
  EXPECT_EQ(engine.FindByPath("/Receiver"), nullptr);
}

}  // namespace
}  // namespace ls::test
