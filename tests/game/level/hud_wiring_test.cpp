// The shipped levels' HUD as a scene designer wires it: the scene names its buttons lead to, the
// overlays and rows that must stay hidden until the level end shows them, the bonus-stage count,
// and a layout that keeps every button on screen in landscape and in portrait.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game/level/pause_game.h"
#include "game/level/scene_loader.h"
#include "tests/game/level/level_fixture.h"

namespace lockshot::test {
namespace {

struct LevelCase {
  const char* scene;
  const char* next;
};
constexpr LevelCase kLevels[] = {
    {"Level 1 Tutorial", "Level 2"}, {"Level 2", "Level 1 Tutorial"}, {"Bar Level", "Level 2"}};

bool SceneExists(const std::string& name) {
  return std::filesystem::exists(std::filesystem::path(LOCKSHOT_TEST_SOURCE) / "assets" / "scenes" /
                                 (name + ".json"));
}

struct Box {
  ls::Vec2 lo, hi;
  bool Overlaps(const Box& o) const {
    return lo.x < o.hi.x && o.lo.x < hi.x && lo.y < o.hi.y && o.lo.y < hi.y;
  }
  bool Within(const Box& o) const {
    return lo.x >= o.lo.x && hi.x <= o.hi.x && lo.y >= o.lo.y && hi.y <= o.hi.y;
  }
};

class HudWiringTest : public LevelTest {
 protected:
  HudWiringTest() {
    for (const LevelCase& level : kLevels) ShippedScene(level.scene);
  }

  UI_Manager& Hud() { return *Find<UI_Manager>("/HUD"); }

  Box BoxOf(ls::SceneObject& o) {
    ls::UiRect* rect = o.Find<ls::UiRect>();
    EXPECT_NE(rect, nullptr) << engine().PathOf(&o);
    if (!rect) return {};
    std::array<ls::Vec2, 4> c = rect->ScreenCorners();
    Box box{c[0], c[0]};
    for (const ls::Vec2& p : c) box.lo = glm::min(box.lo, p), box.hi = glm::max(box.hi, p);
    return box;
  }
  Box BoxAt(const std::string& path) {
    ls::SceneObject* o = engine().FindByPath(path);
    EXPECT_NE(o, nullptr) << path;
    return o ? BoxOf(*o) : Box{};
  }
};

TEST_F(HudWiringTest, EachLevelNamesItsScenesAndKeepsTheEndOfLevelHiddenAtStart) {
  for (const LevelCase& level : kLevels) {
    SCOPED_TRACE(level.scene);
    ASSERT_TRUE(game->Load(level.scene));
    UI_Manager& ui = Hud();
    EXPECT_EQ(ui.CurrentSceneToLoad, level.scene);
    EXPECT_EQ(ui.NextSceneToLoad, level.next);
    EXPECT_EQ(ui.MainMenuSceneToLoad, "Main Menu");
    for (const std::string& name :
         {ui.CurrentSceneToLoad, ui.NextSceneToLoad, ui.MainMenuSceneToLoad})
      EXPECT_TRUE(SceneExists(name)) << name;

    struct Hidden {
      const char* what;
      ls::SceneObject* object;
    } hidden[] = {
        {"successCanvas", ui.successCanvas.Get()},
        {"failCanvas", ui.failCanvas.Get()},
        {"endTextObj", ui.endTextObj.Get()},
        {"blackBorder", ui.blackBorder.Get()},
        {"submitScoreUI", ui.submitScoreUI.Get()},
        {"aimingDoneCanvas", ui.aimingDoneCanvas.Get()},
        {"levelScoreContainer", ui.levelScoreContainer.Get()},
        {"totalScoreContainer", ui.totalScoreContainer.Get()},
        {"secondsLeftContainer", ui.secondsLeftContainer.Get()},
        {"finalScorePlusFX", ui.finalScorePlusFX.Get()},
        {"BonusStage", ui.BonusStage.Get()},
        {"PauseCanvas", engine().FindByPath("/HUD/PauseCanvas")},
    };
    for (const Hidden& h : hidden) {
      ASSERT_NE(h.object, nullptr) << h.what;
      EXPECT_FALSE(h.object->ActiveSelf()) << h.what;
    }
    EXPECT_TRUE(ui.pauseButton && ui.pauseButton->ActiveSelf());

    // A value outside its row would show before the routine reveals the row.
    struct Inside {
      const char* what;
      ls::Component* text;
      ls::SceneObject* row;
    } inside[] = {
        {"levelScoreText", ui.levelScoreText.Get(), ui.levelScoreContainer.Get()},
        {"finalScoreText", ui.finalScoreText.Get(), ui.totalScoreContainer.Get()},
        {"secondsLeftEndScreen", ui.secondsLeftEndScreen.Get(), ui.secondsLeftContainer.Get()},
        {"endText", ui.endText.Get(), ui.endTextObj.Get()},
        {"secondsLeftText", ui.secondsLeftText.Get(), ui.aimingDoneCanvas.Get()},
    };
    for (const Inside& in : inside) {
      ASSERT_NE(in.text, nullptr) << in.what;
      bool below = false;
      for (ls::SceneObject* o = &in.text->Object(); o && !below; o = o->Parent())
        below = o == in.row;
      EXPECT_TRUE(below) << in.what;
    }
    for (ls::SceneObject* row : {ui.levelScoreContainer.Get(), ui.totalScoreContainer.Get(),
                                 ui.secondsLeftContainer.Get(), ui.finalScorePlusFX.Get()})
      EXPECT_EQ(row->Parent(), ui.successCanvas.Get()) << row->name;

    // The bonus-stage end looks the count up by name among active objects and writes the text
    // element on it: each level's HUD holds one that waits active and empty, showing nothing
    // until then.
    ls::SceneObject* count = engine().FindByPath("/HUD/TargetText");
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(count->ActiveSelf());
    ASSERT_NE(count->Find<ls::TextElement>(), nullptr);
    EXPECT_EQ(count->Find<ls::TextElement>()->text, "");
  }
}

// Every button calls a component of its own screen, and each scene button leads where its label
// says: a shipped scene, named by its level's HUD. The pause button and RESUME share one toggle.
TEST_F(HudWiringTest, EveryButtonCallsItsOwnComponentAndLeadsToAShippedScene) {
  for (const LevelCase& level : kLevels) {
    SCOPED_TRACE(level.scene);
    ASSERT_TRUE(game->Load(level.scene));
    for (ls::SceneObject* root : engine().SceneRoots())
      for (ls::Button* button : root->FindAllInDescendants<ls::Button>(true))
        EXPECT_TRUE(button->onClick.IsSet()) << engine().PathOf(&button->Object());

    // Scene buttons take their scene on their first frame, which comes once they show; a
    // tutorial may hold the whole HUD back from its own first frame on.
    Frames(1);
    UI_Manager& ui = Hud();
    for (ls::SceneObject* overlay : {&ui.Object(), ui.successCanvas.Get(), ui.failCanvas.Get(),
                                     engine().FindByPath("/HUD/PauseCanvas")})
      overlay->SetActive(true);
    Frames(1);
    struct Leads {
      const char* button;
      std::string scene;
    } leads[] = {
        {"/HUD/SuccessCanvas/NextButton", level.next},
        {"/HUD/SuccessCanvas/RetryButton", level.scene},
        {"/HUD/SuccessCanvas/MenuButton", "Main Menu"},
        {"/HUD/FailCanvas/RetryButton", level.scene},
        {"/HUD/FailCanvas/MenuButton", "Main Menu"},
        {"/HUD/PauseCanvas/MenuButton", "Main Menu"},
        {"/SubmitScoreUI/Panel/Done", "Main Menu"},
    };
    for (const Leads& l : leads) {
      SCOPED_TRACE(l.button);
      SceneLoader* loader = Find<SceneLoader>(l.button);
      ls::Button* button = Find<ls::Button>(l.button);
      ASSERT_TRUE(loader && button);
      EXPECT_EQ(button->onClick.target.Get(), loader);
      EXPECT_EQ(button->onClick.method, "OnClick");
      EXPECT_EQ(loader->SceneToLoad, l.scene);
      EXPECT_TRUE(SceneExists(loader->SceneToLoad));
    }

    PauseGame* toggle = Find<PauseGame>("/HUD/PauseButton");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->PauseCanvas.Get(), engine().FindByPath("/HUD/PauseCanvas"));
    for (const char* path : {"/HUD/PauseButton", "/HUD/PauseCanvas/ResumeButton"}) {
      ls::Button* button = Find<ls::Button>(path);
      ASSERT_NE(button, nullptr) << path;
      EXPECT_EQ(button->onClick.target.Get(), toggle) << path;
      EXPECT_EQ(button->onClick.method, "Pause") << path;
    }
  }
}

// The known fault of portrait screens was the score running into the countdown bar; a panel wider
// than a phone held upright would hide its buttons off the edges.
TEST_F(HudWiringTest, InPlayHudAndEveryOverlayButtonFitLandscapeAndPortrait) {
  ASSERT_TRUE(game->Load("Level 2"));
  for (ls::Screen size : {ls::Screen{1280, 720}, ls::Screen{720, 1280}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    engine().screen = size;
    Box screen{{0, 0}, {static_cast<float>(size.width), static_cast<float>(size.height)}};

    const std::vector<std::string> inPlay = {"/HUD/PauseButton", "/HUD/LevelText", "/HUD/Score",
                                             "/HUD/ScoreText", "/HUD/CountdownBar"};
    for (size_t a = 0; a < inPlay.size(); ++a) {
      Box box = BoxAt(inPlay[a]);
      EXPECT_TRUE(box.Within(screen)) << inPlay[a];
      for (size_t b = a + 1; b < inPlay.size(); ++b)
        EXPECT_FALSE(box.Overlaps(BoxAt(inPlay[b]))) << inPlay[a] << " and " << inPlay[b];
    }

    // The end overlays come up under the cinematic bars: their buttons must stay between them.
    Box top = BoxAt("/HUD/BlackBorder/Top"), bottom = BoxAt("/HUD/BlackBorder/Bottom");
    Box between{{0, bottom.hi.y}, {screen.hi.x, top.lo.y}};
    for (const char* overlay :
         {"/HUD/SuccessCanvas", "/HUD/FailCanvas", "/HUD/PauseCanvas", "/SubmitScoreUI/Panel"}) {
      ls::SceneObject* root = engine().FindByPath(overlay);
      ASSERT_NE(root, nullptr) << overlay;
      std::vector<ls::Button*> buttons = root->FindAllInDescendants<ls::Button>(true);
      EXPECT_FALSE(buttons.empty()) << overlay;
      for (ls::Button* button : buttons) {
        Box box = BoxOf(button->Object());
        EXPECT_TRUE(box.Within(between)) << engine().PathOf(&button->Object());
      }
    }
    // The caption and the bonus count sit above the success panel, never on its rows.
    Box panel = BoxAt("/HUD/SuccessCanvas/Panel");
    for (const char* caption : {"/HUD/EndTextObj", "/HUD/TargetText"}) {
      Box box = BoxAt(caption);
      EXPECT_GE(box.lo.y, panel.hi.y) << caption;
      EXPECT_LE(box.hi.y, top.lo.y + 1) << caption;
    }
  }
}

}  // namespace
}  // namespace lockshot::test
