// The shipped "Main Menu": its texts come from the language table, the language button switches
// every text and the flag, and the prompt keeps pulsing.
#include <algorithm>

#include "tests/game/ui/game_ui_fixture.h"

namespace lockshot::test {
namespace {

class MainMenuTest : public GameUiFixture {
 protected:
  void SetUp() override {
    engine.assets.root = std::string(LOCKSHOT_TEST_SOURCE) + "/assets";
    std::string error;
    ASSERT_TRUE(engine.LoadSceneNow("Main Menu", &error)) << error;
  }
  std::string Text(const std::string& path) { return Get<ls::TextElement>(path).text; }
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

  PressLanguage();
  EXPECT_EQ(Text("/Menu/Prompt"), "TAP TO PLAY");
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
  float lowest = 10, highest = 0;
  for (int i = 0; i < 600; ++i) {  // ten seconds
    Frames(1, 1.0f / 60);
    if (i < 300) continue;
    lowest = std::min(lowest, prompt.LocalScale().x);
    highest = std::max(highest, prompt.LocalScale().x);
  }
  EXPECT_NEAR(lowest, 1, 0.01);
  EXPECT_NEAR(highest, 1.12f, 0.01);
  EXPECT_LT(Get<ls::TextElement>("/Menu/Prompt").color.a, 1.01f);
  EXPECT_FLOAT_EQ(Get<ls::TextElement>("/Menu/Subtitle").color.a, 1);  // its fade-in is done
}

}  // namespace
}  // namespace lockshot::test
