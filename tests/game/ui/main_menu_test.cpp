// The shipped "Main Menu": its texts come from the language table, the language button switches
// every text and the flag, and the prompt keeps pulsing.
#include <algorithm>

#include "game/ui/game_settings.h"
#include "game/ui/main_menu.h"
#include "platform/audio/audio.h"
#include "platform/haptics/haptics_system.h"
#include "platform/store/key_value_store.h"
#include "tests/game/ui/game_ui_fixture.h"

namespace lockshot::test {
namespace {

// Loads the menu scene itself from the source tree's asset folder, so the expectations below
// depend on that scene and its language table. Changing a text, an object path or a flag sprite
// there means changing these tests too.
class MainMenuTest : public GameUiFixture {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to look up
  // menu objects after a failed load.
  void SetUp() override {
    engine.assets.root = std::string(LOCKSHOT_TEST_SOURCE) + "/assets";
    std::string error;
    ASSERT_TRUE(engine.LoadSceneNow("Main Menu", &error)) << error;
  }
  std::string Text(const std::string& path) { return Get<ls::TextElement>(path).text; }
  // Finds the button through the hit test at its centre instead of clicking the component
  // directly, so a button covered by another one fails here. The ASSERT macros return from this
  // helper only; the calling test carries on.
  void PressLanguage() {
    std::optional<ls::Vec2> centre = ui->ScreenCentre(At("/Menu/Language"));
    ASSERT_TRUE(centre);
    ls::Button* button = ui->ButtonAt(*centre);
    ASSERT_EQ(button, At("/Menu/Language").Find<ls::Button>());
    button->Click();
  }
};

TEST_F(MainMenuTest, OpensInEnglishAndTheLanguageButtonSwitchesEveryTextAndTheFlag) {
  EXPECT_EQ(Text("/Menu/Title"), "LOCKSHOT");
  EXPECT_EQ(Text("/Menu/Prompt"), "TAP TO PLAY");
  EXPECT_EQ(Text("/Menu/Language/Label"), "LANGUAGE: ENGLISH");
  EXPECT_EQ(Text("/Menu/Hint"),
            "Drag to aim, lift to lock.\nEvery locked shot fires in slow motion.");
  EXPECT_EQ(Get<ls::UiImage>("/Menu/Language/Flag").sprite.name, "Flags/uk");
  Frames(3, 1.0f / 60);

  PressLanguage();
  EXPECT_EQ(XLocalization::language(), "French");
  EXPECT_EQ(Text("/Menu/Prompt"), "TOUCHEZ POUR JOUER");
  EXPECT_EQ(Text("/Menu/Subtitle"), "Ralentissez le temps. Verrouillez chaque cible.");
  EXPECT_EQ(Text("/Menu/Language/Label"), "LANGUE : FRANÇAIS");
  EXPECT_EQ(Get<ls::UiImage>("/Menu/Language/Flag").sprite.name, "Flags/fr");

  // A second press leads back to English, so the button cycles through two languages.
  PressLanguage();
  EXPECT_EQ(Text("/Menu/Prompt"), "TAP TO PLAY");
  // Counted after both switches, so a warning logged by either of them fails the test.
  EXPECT_EQ(LogCount(ls::LogLevel::Warning, "[Localization]"), 0);
}

TEST_F(MainMenuTest, APickedLanguageSurvivesReloadingTheMenu) {
  PressLanguage();
  std::string error;
  ASSERT_TRUE(engine.LoadSceneNow("Main Menu", &error)) << error;
  EXPECT_EQ(Text("/Menu/Prompt"), "TOUCHEZ POUR JOUER");
}

TEST_F(MainMenuTest, ThePromptPulsesForAsLongAsTheMenuIsOpen) {
  ls::SceneObject& prompt = At("/Menu/Prompt");
  // The start values lie outside the expected range of 1 to 1.12, so the first sample replaces
  // both.
  float lowest = 10, highest = 0;
  for (int i = 0; i < 600; ++i) {  // ten seconds
    Frames(1, 1.0f / 60);
    // The first 300 frames, five seconds, are left out so that the start of the pulse does not
    // widen the range. The remaining five seconds must still reach both ends, which fails if the
    // pulse has stopped.
    if (i < 300) continue;
    lowest = std::min(lowest, prompt.LocalScale().x);
    highest = std::max(highest, prompt.LocalScale().x);
  }
  EXPECT_NEAR(lowest, 1, 0.01);
  EXPECT_NEAR(highest, 1.12f, 0.01);
  EXPECT_LT(Get<ls::TextElement>("/Menu/Prompt").color.a, 1.01f);
  EXPECT_FLOAT_EQ(Get<ls::TextElement>("/Menu/Subtitle").color.a, 1);  // its fade-in is done
}

// The menu with what the player's settings reach: a store, sound and haptics.
class MainMenuSettingsTest : public MainMenuTest {
 protected:
  // The base SetUp loads the scene and therefore comes last: the store, sound and haptics must be
  // in place when the menu first starts. AddSystem takes ownership of both systems, and the
  // fixture keeps plain pointers to them.
  void SetUp() override {
    store = ls::KeyValueStore::OpenInMemory();
    engine.store = store.get();
    audio = engine.AddSystem(std::make_unique<ls::AudioSystem>(engine, /*useDevice=*/false));
    haptics = engine.AddSystem(std::make_unique<ls::HapticsSystem>(/*useDevice=*/false));
    MainMenuTest::SetUp();
  }
  // The store goes before the engine that points at it.
  void TearDown() override { engine.store = nullptr; }
  // Stands in for a restart as far as the menu is concerned: the scene is loaded afresh, while the
  // store, the audio system and the haptics system keep their state.
  void Reopen() {
    std::string error;
    ASSERT_TRUE(engine.LoadSceneNow("Main Menu", &error)) << error;
  }
  // Does for any button what PressLanguage does for one, with the path in the failure message. A
  // failure returns from Click only, so the test's later expectations may fail as well.
  void Click(const std::string& path) {
    std::optional<ls::Vec2> centre = ui->ScreenCentre(At(path));
    ASSERT_TRUE(centre) << path;
    ls::Button* button = ui->ButtonAt(*centre);
    ASSERT_EQ(button, At(path).Find<ls::Button>()) << path << " is covered or not a button";
    button->Click();
  }
  std::unique_ptr<ls::KeyValueStore> store;
  ls::AudioSystem* audio = nullptr;
  ls::HapticsSystem* haptics = nullptr;
};

// CONTINUE needs a stored name that is a level, is not the one PLAY opens, and exists. "Main Menu"
// and "Loader" are turned down silently, while "Level 99" also logs a warning.
TEST_F(MainMenuSettingsTest, ContinueIsOfferedOnlyForAnotherLevelThatExists) {
  struct Case {
    const char* stored;  // "CurrentLevel"; null for none
    std::string continues;
    int warnings;
  } cases[] = {
      {nullptr, "", 0},     {"Level 2", "Level 2", 0}, {"Level 1 Tutorial", "", 0},  // that is PLAY
      {"Main Menu", "", 0}, {"Loader", "", 0},         {"Level 99", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "none");
    // Each case counts its own warnings, so what the previous load logged must go first.
    ls::Log::Clear();
    if (c.stored)
      store->SetText("CurrentLevel", c.stored);
    else
      store->DeleteKey("CurrentLevel");
    Reopen();
    EXPECT_EQ(Get<MainMenu>("/MainMenu").continueLevel, c.continues);
    EXPECT_EQ(At("/Menu/Continue").ActiveSelf(), !c.continues.empty());
    EXPECT_EQ(LogCount(ls::LogLevel::Warning, "CONTINUE is hidden"), c.warnings);
  }

  // The start-up records every load under "CurrentLevel", the menu's own too; the menu must have
  // read the level it was opened from before that.
  engine.AddSceneLoadedListener(
      [&](const std::string& scene, ls::SceneLoadMode) { store->SetText("CurrentLevel", scene); });
  store->SetText("CurrentLevel", "Level 2");
  Reopen();
  // Proves that the listener really overwrote the key during this load. Without that, the next
  // expectation would hold even if the menu read the store too late.
  EXPECT_EQ(store->GetText("CurrentLevel"), "Main Menu");
  EXPECT_EQ(Get<MainMenu>("/MainMenu").continueLevel, "Level 2");
  EXPECT_TRUE(At("/Menu/Continue").ActiveSelf());
}

TEST_F(MainMenuSettingsTest, SoundAndHapticsSwitchesAreStoredHonouredAndShownInTheLanguage) {
  EXPECT_EQ(Text("/Menu/Sound/Label"), "SOUND: ON");
  EXPECT_EQ(Text("/Menu/Haptics/Label"), "HAPTICS: ON");

  Click("/Menu/Sound");
  Click("/Menu/Haptics");
  EXPECT_EQ(Text("/Menu/Sound/Label"), "SOUND: OFF");
  EXPECT_EQ(Text("/Menu/Haptics/Label"), "HAPTICS: OFF");
  // The fallback of -1 differs from both switch values, so a key that was never written cannot
  // pass for OFF.
  EXPECT_EQ(store->GetInt(GameSettings::kSoundKey, -1), 0);
  EXPECT_EQ(store->GetInt(GameSettings::kHapticsKey, -1), 0);
  EXPECT_TRUE(audio->Muted());
  // A pulse requested while haptics are off must not be recorded. The exact list compared at the
  // end of this test relies on that too.
  haptics->haptics.Heavy();
  EXPECT_TRUE(haptics->haptics.Pulses().empty());

  PressLanguage();
  EXPECT_EQ(Text("/Menu/Sound/Label"), "SON : NON");
  EXPECT_EQ(Text("/Menu/Haptics/Label"), "VIBRATIONS : NON");

  // A menu opened again, as after a restart, starts from what was stored.
  audio->SetMuted(false);
  // Sound and haptics are switched back on behind the menu's back. Otherwise they would still be
  // off from the clicks above, and the test could not tell whether reopening applies the stored
  // values.
  haptics->haptics.SetEnabled(true);
  Reopen();
  EXPECT_TRUE(audio->Muted());
  EXPECT_FALSE(haptics->haptics.Enabled());
  EXPECT_EQ(Text("/Menu/Sound/Label"), "SON : NON");

  Click("/Menu/Sound");
  Click("/Menu/Haptics");
  EXPECT_FALSE(audio->Muted());
  EXPECT_EQ(Text("/Menu/Haptics/Label"), "VIBRATIONS : OUI");
  // Exactly one Light pulse: switching haptics back on gives it as feedback, and neither the
  // earlier clicks nor the suppressed Heavy left anything in the list.
  EXPECT_EQ(haptics->haptics.Pulses(), std::vector<ls::HapticKind>{ls::HapticKind::Light});
  EXPECT_EQ(LogCount(ls::LogLevel::Warning, "[Localization]"), 0);
}

TEST_F(MainMenuSettingsTest, AStoredSwitchThatIsNeitherOnNorOffReadsAsOnWithOneWarning) {
  // One switch holds text and the other a number that is neither 0 nor 1, so both kinds of
  // unusable value are covered.
  store->SetText(GameSettings::kSoundKey, "off");
  store->SetInt(GameSettings::kHapticsKey, 7);
  // SetUp has already loaded the menu once; only what the reload logs should count.
  ls::Log::Clear();
  Reopen();
  EXPECT_FALSE(audio->Muted());
  EXPECT_TRUE(haptics->haptics.Enabled());
  EXPECT_EQ(Text("/Menu/Sound/Label"), "SOUND: ON");
  EXPECT_GE(LogCount(ls::LogLevel::Warning, "\"SoundOn\" holds neither"), 1);
  EXPECT_GE(LogCount(ls::LogLevel::Warning, "\"HapticsOn\" holds neither"), 1);
}

// Every element inside the screen and clear of the others, every text within its own rectangle
// (a text that wraps onto more lines than its rectangle holds spills over its neighbours), in
// both languages, at the sizes of desktop windows and of phones held either way.
TEST_F(MainMenuSettingsTest, EveryElementFitsTheScreenInBothOrientationsAndLanguages) {
  store->SetText("CurrentLevel", "Level 2");  // CONTINUE shown
  const char* elements[] = {"/Menu/Crosshair", "/Menu/Title",    "/Menu/Subtitle",
                            "/Menu/Prompt",    "/Menu/Continue", "/Menu/Sound",
                            "/Menu/Haptics",   "/Menu/Hint",     "/Menu/Language"};
  const char* texts[] = {"/Menu/Title",          "/Menu/Subtitle",      "/Menu/Prompt",
                         "/Menu/Continue/Label", "/Menu/Sound/Label",   "/Menu/Haptics/Label",
                         "/Menu/Hint",           "/Menu/Language/Label"};
  const ls::Screen screens[] = {{1280, 720}, {720, 1280}, {1920, 1080}, {1080, 2340}, {2340, 1080}};
  for (const char* language : {"English", "French"}) {
    for (const ls::Screen& screen : screens) {
      SCOPED_TRACE(std::string(language) + " " + std::to_string(screen.width) + "x" +
                   std::to_string(screen.height));
      // The size is set before the reload so that the menu starts up on this screen, and the
      // language after it, so that the switch acts on the menu now open.
      engine.screen = screen;
      Reopen();
      XLocalization::SetLanguage(language);
      Frames(60, 1.0f / 60);  // the title's entrance is over
      // The prompt pulses up to this scale; its largest size must fit too.
      const float pulse = 1.12f;
      struct Box {
        ls::Vec2 lo, hi;
      };
      std::vector<Box> boxes;
      for (const char* path : elements) {
        std::array<ls::Vec2, 4> k = Get<ls::UiRect>(path).ScreenCorners();
        // Corners 0 and 2 are diagonally opposite and serve as the lowest and highest x and y of
        // the box.
        ls::Vec2 lo = k[0], hi = k[2];
        if (std::string(path) == "/Menu/Prompt") {
          const ls::Vec2 centre = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
          // Scales the box from the present pulse size to the largest. At a scale of 1.05 the
          // factor is 1.12 / 1.05, about 1.067, so a half width of 105 becomes 112.
          const float grow = pulse / At(path).LocalScale().x;
          lo = centre - half * grow;
          hi = centre + half * grow;
        }
        // Half a pixel of slack on each side absorbs rounding in the layout.
        EXPECT_TRUE(lo.x >= -0.5f && lo.y >= -0.5f && hi.x <= screen.width + 0.5f &&
                    hi.y <= screen.height + 0.5f)
            << path << " runs off the screen";
        boxes.push_back({lo, hi});
      }
      // Starting j at i + 1 compares each pair once and no box with itself.
      for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
          // Two boxes are apart when one ends before the other begins on either axis. Touching
          // edges count as apart: x ranges 0 to 100 and 100 to 150 do not overlap.
          const bool apart = boxes[i].hi.x <= boxes[j].lo.x || boxes[j].hi.x <= boxes[i].lo.x ||
                             boxes[i].hi.y <= boxes[j].lo.y || boxes[j].hi.y <= boxes[i].lo.y;
          EXPECT_TRUE(apart) << elements[i] << " overlaps " << elements[j];
        }
      for (const char* path : texts) {
        // Measures the rendered text, so the line breaks that wrapping adds count towards its
        // height.
        const ls::Image* image = ui->TextImage(Get<ls::TextElement>(path));
        ASSERT_NE(image, nullptr) << path;
        const ls::Vec2 size = Get<ls::UiRect>(path).Size();
        EXPECT_LE(image->width, size.x + 0.5f) << path << ": " << Text(path);
        EXPECT_LE(image->height, size.y + 0.5f) << path << ": " << Text(path);
      }
    }
  }
}

}  // namespace
}  // namespace lockshot::test
