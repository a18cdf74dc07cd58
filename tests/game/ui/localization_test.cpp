// The localisation table: the language file's lines, lazy loading and its warnings, remembered
// objects refreshed on a language change, and XLocalize on texts and images.
#include <optional>

#include "game/ui/x_localize.h"
#include "tests/game/ui/game_ui_fixture.h"

namespace lockshot::test {
namespace {

using ls::LogLevel;

// Checks the class-wide language table: what a file's lines turn into, when a load happens, what
// it warns about and how entries reach texts and images. A test writes a language file into the
// temporary asset folder, has SetLanguage read it, then looks at the dictionary, the log or the
// components of a loaded scene. Where a scene is used, the language is set first, because
// XLocalize looks up its key while the scene loads. The log keeps growing across loads, so loops
// that count warnings clear it in each round.
class LocalizationTest : public GameUiFixture {};

// The separator is an equals sign with a space on both sides, and the first one on a line splits
// it: "k = x = y" gives "x = y", while "k=v" gives no entry. When a key comes twice, the first
// value stays and one warning is logged.
TEST_F(LocalizationTest, LanguageFileLinesGiveTheseTableEntries) {
  struct Case {
    const char* file;
    const char* key;
    std::optional<std::string> value;  // none: the key is not in the table
    int identicalWarnings;
  };
  const Case cases[] = {
      {"a = 1\nb = 0\na = 2\n", "a", "1", 1},
      {"k = x = y", "k", "x = y", 0},
      {"k = a = k", "k", "a = k", 0},
      {"msg = one\\ntwo", "msg", "one\ntwo", 0},
      {"k=v\n", "k", std::nullopt, 0},
      {"k = v\r\nnext = 1", "k", "v", 0},
      {"k = ", "k", "", 0},
      {"# a comment\n\nk = v", "k", "v", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ls::Log::Clear();
    // The cases rewrite one and the same file, so SetLanguage has to read it again even though the
    // language name has not changed.
    Language("Example", c.file);
    XLocalization::SetLanguage("Example");
    ASSERT_TRUE(XLocalization::localizationLoaded);
    auto it = XLocalization::dictionary.find(c.key);
    if (c.value) {
      ASSERT_NE(it, XLocalization::dictionary.end());
      EXPECT_EQ(it->second, *c.value);
    } else {
      EXPECT_EQ(it, XLocalization::dictionary.end());
    }
    EXPECT_EQ(LogCount(LogLevel::Warning, std::string("[Localization] Identical keys (") + c.key +
                                              ") found while loading localization"),
              c.identicalWarnings);
  }
}

// Files saved on other systems: a byte-order mark before the first key, CR LF line ends. Before,
// the mark stayed in the first key and the CR at the end of every value.
TEST_F(LocalizationTest, AByteOrderMarkAndCrLfLineEndsAreNotPartOfTheEntries) {
  // The mark is three bytes in front of the first key; left there, a lookup of "title" would miss.
  // Two of the files stop right after the separator of "empty", whose trailing space must survive
  // any trimming for the line to count as an entry with an empty value.
  const char* files[] = {
      "\xEF\xBB\xBFtitle = Lockshot\r\nplay = TAP\\nTO PLAY\r\nempty = \r\n",
      "\xEF\xBB\xBFtitle = Lockshot\nplay = TAP\\nTO PLAY\nempty = ",
      "title = Lockshot\r\nplay = TAP\\nTO PLAY\r\nempty = ",
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    Language("Example", file);
    XLocalization::SetLanguage("Example");
    std::vector<std::pair<std::string, std::string>> entries(XLocalization::dictionary.begin(),
                                                             XLocalization::dictionary.end());
    // Compared as a sequence: the dictionary runs through its entries in file order, not sorted by
    // key.
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{
                           {"title", "Lockshot"}, {"play", "TAP\nTO PLAY"}, {"empty", ""}}));
  }
}

// Before the hashed check a file of 100,000 keys took 38 s to load (each key was compared with all
// before it) and a value of 200,000 line breaks minutes (each replacement moved the rest).
TEST_F(LocalizationTest, AHugeLanguageFileLoadsItsFirstEntriesAtOnce) {
  // numbered(2, "x") gives the lines "k0 = v0" and "k1 = v1" followed by x. The generated keys all
  // differ, so a repeat can come from the extra text alone.
  auto numbered = [](size_t count, const std::string& extra) {
    std::string file;
    for (size_t i = 0; i < count; ++i)
      file += "k" + std::to_string(i) + " = v" + std::to_string(i) + "\n";
    return file + extra;
  };
  std::string breaks;
  // In the file a break is two characters, a backslash and an n. The value is thus 600,000
  // characters long there and 400,000 once each pair has become a single line break.
  for (int i = 0; i < 200000; ++i) breaks += "a\\n";
  struct Case {
    const char* name;
    std::string file;
    size_t entries;
    int tooManyWarnings;
  };
  // Exactly 20,000 entries load without a warning, and whatever follows gives one warning in
  // total, not one per line. In the repeated-key case the limit is met before the check for
  // duplicates, so k0 is reported as too many and not as identical.
  const Case cases[] = {
      {"the most entries", numbered(20000, ""), 20000, 0},
      {"100,000 keys", numbered(100000, ""), 20000, 1},
      {"a repeated key past the most", numbered(20000, "k0 = again\n"), 20000, 1},
      {"200,000 line breaks in a value", "text = " + breaks, 1, 0},
  };
  ls::Log::SetEcho(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ls::Log::Clear();
    Language("Big", c.file);
    XLocalization::SetLanguage("Big");
    ASSERT_TRUE(XLocalization::localizationLoaded);
    EXPECT_EQ(XLocalization::dictionary.size(), c.entries);
    EXPECT_EQ(LogCount(LogLevel::Warning,
                       "[Localization] Localization/Big has more than 20000 "
                       "entries; the rest are ignored"),
              c.tooManyWarnings);
    EXPECT_EQ(LogCount(LogLevel::Warning, "[Localization] Identical keys"), 0);
  }
  // Reads the table left by the last case, so the line-break case has to stay at the end of the
  // list.
  EXPECT_EQ(XLocalization::Get("text").size(), 400000u);
  EXPECT_EQ(XLocalization::Get("text").substr(0, 4), "a\na\n");
  ls::Log::SetEcho(true);
}

// Get does not start a load by itself, unlike Set: the file is there, yet the key comes back
// unchanged. The warning is logged per call, hence two for the same key.
TEST_F(LocalizationTest, BeforeAnyLoadEveryLookupAnswersWithTheKeyAndWarns) {
  Language("Example", "title = Lockshot");
  EXPECT_EQ(XLocalization::Get("title"), "title");
  EXPECT_EQ(XLocalization::Get("title"), "title");
  EXPECT_EQ(LogCount(LogLevel::Warning, "[Localization] Localization hasn't been loaded yet."), 2);

  XLocalization::SetLanguage("Example");
  EXPECT_EQ(XLocalization::Get("title"), "Lockshot");
  EXPECT_EQ(XLocalization::Get("Title"), "Title");  // keys are case-sensitive
  EXPECT_EQ(LogCount(LogLevel::Warning, "[Localization] Could not find the key Title"), 1);
}

TEST_F(LocalizationTest, AMissingOrUnsafeLanguageLeavesTheTableUnloaded) {
  Language("English", "title = Lockshot");
  // The file lies in the asset root, where both "resources/Localization/../../secret" and
  // "resources/../secret" lead, so a refusal cannot be mistaken for a file that was not found.
  WriteFile("secret.txt", "title = leaked");
  XLocalization::SetLanguage("English");
  ASSERT_EQ(XLocalization::Get("title"), "Lockshot");

  // A failed load also drops the table that was in use: "title" answered in English just before
  // and answers with the key afterwards.
  XLocalization::SetLanguage("Klingon");
  EXPECT_EQ(
      LogCount(LogLevel::Warning, "[Localization] Localization not found: Localization/Klingon"),
      1);
  EXPECT_FALSE(XLocalization::localizationLoaded);
  EXPECT_TRUE(XLocalization::dictionary.empty());
  EXPECT_EQ(XLocalization::Get("title"), "title");

  // Names that would leave the asset folder load nothing, even when the file exists.
  struct Case {
    const char* filePath;
    const char* language;
  };
  // The name that counts is filePath and language joined, so the way out may come from either
  // part. An absolute path and steps written with backslashes are refused as well.
  const Case unsafe[] = {{"Localization/", "../../secret"},
                         {"", "/etc/passwd"},
                         {"../", "secret"},
                         {"Localization/", "..\\..\\secret"}};
  for (const Case& c : unsafe) {
    SCOPED_TRACE(c.language);
    ls::Log::Clear();
    XLocalization::filePath = c.filePath;
    XLocalization::SetLanguage(c.language);
    EXPECT_FALSE(XLocalization::localizationLoaded);
    EXPECT_EQ(LogCount(LogLevel::Warning, "[Localization] Resource name leaves the asset folder: " +
                                              std::string(c.filePath) + c.language),
              1);
  }
}

TEST_F(LocalizationTest, SetKeepsAnEntrysPlaceAndFirstTriesToLoad) {
  Language("Example", "a = 1\nb = 2\nc = 3");
  // No language has been chosen here, so the load takes Example, the one in force until
  // SetLanguage names another.
  XLocalization::Set("d", "4");  // before any load: loads the file first, then adds
  EXPECT_TRUE(XLocalization::localizationLoaded);
  // An existing key is overwritten where it stands, so b stays second, while the new d went to the
  // end.
  XLocalization::Set("b", "two");
  std::vector<std::pair<std::string, std::string>> entries(XLocalization::dictionary.begin(),
                                                           XLocalization::dictionary.end());
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{
                         {"a", "1"}, {"b", "two"}, {"c", "3"}, {"d", "4"}}));
  // The next load starts from the file alone.
  XLocalization::SetLanguage("Example");
  EXPECT_EQ(XLocalization::Get("b"), "2");
  EXPECT_EQ(XLocalization::dictionary.count("d"), 0u);
}

TEST_F(LocalizationTest, ChangingTheLanguageRefreshesEveryRememberedLiveObjectOnce) {
  Language("English", "title = LOCKSHOT\nplay = TAP TO PLAY");
  Language("French", "title = LOCKSHOT\nplay = TOUCHEZ POUR JOUER");
  XLocalization::SetLanguage("English");
  ASSERT_TRUE(Load(R"([
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Play", "components": [{"type": "UiRect"}, {"type": "TextElement"},
                                      {"type": "XLocalize", "Key": "play"}]},
      {"name": "Gone", "components": [{"type": "UiRect"}, {"type": "TextElement"},
                                      {"type": "XLocalize", "Key": "title"}]}
    ]}])"));
  // No frame has run yet, so the text was filled in by the load itself.
  EXPECT_EQ(Get<ls::TextElement>("/Canvas/Play").text, "TAP TO PLAY");
  Get<XLocalize>("/Canvas/Play").LoadKey();
  // Play has been remembered since the scene loaded. Neither the second LoadKey nor this lookup on
  // its behalf adds it again, so the list holds Play and Gone, 2 in all.
  XLocalization::Get(&At("/Canvas/Play"), "title");
  EXPECT_EQ(XLocalization::localizeGameObjects.size(), 2u);

  engine.Destroy(&At("/Canvas/Gone"));
  // Gives the destruction a frame to take effect, so that the language change meets a remembered
  // object that is gone.
  Frames(1);
  XLocalization::SetLanguage("French");
  EXPECT_EQ(Get<ls::TextElement>("/Canvas/Play").text, "TOUCHEZ POUR JOUER");
  EXPECT_EQ(XLocalization::localizeGameObjects.size(), 2u);  // the dead one stays, skipped
}

// The shipped tables: every line meant as a comment really is one (a " = " anywhere in it makes
// it an entry), no key repeats, and every language carries the same keys, so a text the menus
// look up is never missing in one of them.
TEST_F(LocalizationTest, TheShippedLanguageFilesHoldExactlyTheirEntries) {
  ls::Assets shipped;
  shipped.root = std::string(LOCKSHOT_TEST_SOURCE) + "/assets";
  // From here on SetLanguage reads the repository's own files instead of the temporary folder.
  XLocalization::UseAssets(shipped);
  // Besides returning the keys, this leaves the language loaded. The checks on Example's values
  // below therefore have to come before the call for English.
  auto keysOf = [](const std::string& language) {
    XLocalization::SetLanguage(language);
    EXPECT_TRUE(XLocalization::localizationLoaded) << language;
    std::vector<std::string> keys;
    for (const auto& [key, value] : XLocalization::dictionary) keys.push_back(key);
    return keys;
  };
  EXPECT_EQ(keysOf("Example"), (std::vector<std::string>{"FilePath", "example_greeting",
                                                         "example_two_lines", "example_equation"}));
  EXPECT_EQ(XLocalization::Get("example_equation"), "a = b");
  EXPECT_EQ(XLocalization::Get("example_two_lines"), "First line\nSecond line");
  std::vector<std::string> english = keysOf("English");
  // The vectors are compared element by element, so French must list its keys in the same order as
  // English, not just the same set.
  EXPECT_EQ(keysOf("French"), english);
  // Covers all loads and lookups above at once: a repeated key or a failed lookup would have
  // logged a line with this tag.
  EXPECT_EQ(LogCount(LogLevel::Warning, "[Localization]"), 0);
}

// With CR LF line ends the CR made the flag "Flags/uk\r", which no sprite is called.
TEST_F(LocalizationTest, AFlagNamedInACrLfFileIsFound) {
  // The literal is split after the mark because F is a hex digit: joined, the escape would swallow
  // the first letter of FilePath.
  Language("English", "\xEF\xBB\xBF" "FilePath = Flags/\r\nlogo = uk\r\n");
  // The file merely has to exist. The name comes from the FilePath entry plus the value of the
  // key, "Flags/" and "uk", and is looked for below sprites/.
  WriteFile("sprites/Flags/uk.png", "not decoded here");
  XLocalization::SetLanguage("English");
  ASSERT_TRUE(Load(R"([
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Logo", "components": [{"type": "UiRect"}, {"type": "Image"},
                                      {"type": "XLocalize", "Key": "logo"}]}
    ]}])"));
  EXPECT_EQ(Get<ls::UiImage>("/Canvas/Logo").sprite.name, "Flags/uk");
  EXPECT_EQ(LogCount(LogLevel::Warning, "[Localization]"), 0);
}

// Three outcomes of one rule, FilePath plus the looked-up value. Logo names a file that exists.
// Raw's key is not in the table, so the lookup answers with the key itself and asks for
// Flags/missing, which leaves the texture unset. Evil's value climbs out of the sprite folder, so
// it is refused with a warning and the sprite stays unset.
TEST_F(LocalizationTest, AnImageTakesTheSpriteUnderTheTablesFilePath) {
  Language("English", "FilePath = Flags/\nlogo = uk\nevil = ../../resources/Localization/English");
  WriteFile("sprites/Flags/uk.png", "not decoded here");
  XLocalization::SetLanguage("English");
  ASSERT_TRUE(Load(R"([
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Logo", "components": [{"type": "UiRect"}, {"type": "Image"},
                                      {"type": "XLocalize", "Key": "logo"}]},
      {"name": "Raw", "components": [{"type": "UiRect"}, {"type": "RawImage"},
                                     {"type": "XLocalize", "Key": "missing"}]},
      {"name": "Evil", "components": [{"type": "UiRect"}, {"type": "Image"},
                                      {"type": "XLocalize", "Key": "evil"}]}
    ]}])"));
  EXPECT_EQ(Get<ls::UiImage>("/Canvas/Logo").sprite.name, "Flags/uk");
  // The component keeps the prefix it took from the table's FilePath entry in a field of its own,
  // apart from the class-wide filePath used for language files.
  EXPECT_EQ(Get<XLocalize>("/Canvas/Logo").filePath, "Flags/");
  EXPECT_FALSE(Get<ls::RawImage>("/Canvas/Raw").texture.IsSet());  // Flags/missing: none
  EXPECT_FALSE(Get<ls::UiImage>("/Canvas/Evil").sprite.IsSet());
  EXPECT_EQ(LogCount(LogLevel::Warning,
                     "[Localization] Resource name leaves the asset folder: "
                     "Flags/../../resources/Localization/English"),
            1);
}

}  // namespace
}  // namespace lockshot::test
