// Texts far longer than any real one, as a language file or a link can bring them: each is drawn
// in part, within the texture limits, rasterised once, and said once in the log.
#include <algorithm>

#include "platform/ui/ui_internal.h"
#include "tests/platform/ui/ui_fixture.h"

namespace ls::test {
namespace {

class LongTextTest : public UiFixture {
 protected:
  LongTextTest() { Log::SetEcho(false); }
  ~LongTextTest() override { Log::SetEcho(true); }

  TextElement& LoadText(Vec2 size, int fontSize) {
    EXPECT_TRUE(Load(R"([{"name": "Hud", "components": [{"type": "Canvas"}], "children": [
      {"name": "T", "components": [{"type": "UiRect", "sizeDelta": [)" +
                     std::to_string(size.x) + ", " + std::to_string(size.y) + R"(]},
         {"type": "TextElement", "fontSize": )" +
                     std::to_string(fontSize) + "}]}]}]"));
    return Get<TextElement>("/Hud/T");
  }
  static int Warnings(const std::string& part) {
    int n = 0;
    for (const LogLine& l : Log::Lines())
      n += l.level == LogLevel::Warning && l.text.find(part) != std::string::npos;
    return n;
  }
  Renderer renderer;  // no target: a texture store, as in a headless run
};

std::string Repeat(const std::string& piece, size_t bytes) {
  std::string out;
  out.reserve(bytes + piece.size());
  while (out.size() < bytes) out += piece;
  return out;
}

// Before the cut, the 10 MB texts crashed the font library (it copies the text onto the stack),
// and the others took minutes: its wrapping measures the whole rest of the text for every row.
TEST_F(LongTextTest, AHugeTextIsDrawnInPartOnceAndSaidOnce) {
  struct Case {
    const char* name;
    std::string text;
    Vec2 size;
    int fontSize;
  };
  const Case cases[] = {
      {"10 MB of one word, wrapped", std::string(10 << 20, 'x'), {400, 100}, 32},
      {"10 MB of one word, one line", std::string((10 << 20) + 1, 'x'), {0, 100}, 32},
      {"1 MB of words", Repeat("word ", 1 << 20), {400, 100}, 32},
      {"200000 line breaks", Repeat("ab\n", 600000), {400, 100}, 32},
      {"empty lines only", std::string(200000, '\n') + "x", {400, 100}, 32},
      {"a line wider than a texture", Repeat("W", 5000), {0, 100}, 512},
      {"a rectangle wider than a texture", Repeat("word ", 40000), {100000, 100}, 64},
      {"rows of one big glyph", Repeat("W", 3000), {1, 100}, 512},
      {"two-byte characters", Repeat("\xc3\xa9", 1 << 20), {400, 100}, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log::Clear();
    TextElement& t = LoadText(c.size, c.fontSize);
    t.text = c.text;
    const int before = ui->TextRasterizations();
    for (int frame = 0; frame < 3; ++frame) {
      ui->MeshOf(t, renderer);
      Frame();
    }
    const Image* image = ui->TextImage(t);
    ASSERT_NE(image, nullptr);
    EXPECT_GT(image->width, 0);
    EXPECT_GT(image->height, 0);
    EXPECT_LE(image->width, kMaxTextPixels);
    EXPECT_LE(image->height, kMaxTextPixels);
    EXPECT_EQ(ui->TextRasterizations() - before, 1);
    EXPECT_EQ(Warnings("/Hud/T: text of " + std::to_string(c.text.size()) + " bytes"), 1);
    EXPECT_EQ(Log::Lines().size(), 1u);
  }
}

TEST_F(LongTextTest, TextsOfRealSizeAreDrawnWholeAndQuietly) {
  const std::string cases[] = {
      "LEVEL 3",
      "TAP AND DRAG FINGER TO LOOK AROUND\nTHEN LET GO",
      Repeat("A sentence of a long tutorial page. ", 4000),
      Repeat("line\n", 255 * 5) + "last",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    Log::Clear();
    TextElement& t = LoadText({1200, 100}, 12);
    t.text = text;
    ASSERT_NE(ui->TextImage(t), nullptr);
    EXPECT_EQ(DrawnPartOfText(text), text);
    EXPECT_TRUE(Log::Lines().empty());
  }
}

TEST_F(LongTextTest, TheDrawnPartEndsOnACharacterAndALine) {
  struct Case {
    const char* name;
    std::string text;
    size_t drawnBytes;
  };
  const std::string euro = "\xe2\x82\xac";  // three bytes
  const Case cases[] = {
      {"ascii", std::string(kMaxTextBytes + 1, 'a'), kMaxTextBytes},
      {"three-byte characters", Repeat(euro, kMaxTextBytes + 3), kMaxTextBytes / 3 * 3},
      {"one byte before them", "a" + Repeat(euro, kMaxTextBytes), 1 + (kMaxTextBytes - 1) / 3 * 3},
      {"many lines", Repeat("ab\n", 1000), kMaxTextLines * 3 - 1},
      {"a newline just past the last line", Repeat("\n", kMaxTextLines), kMaxTextLines - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string_view drawn = DrawnPartOfText(c.text);
    EXPECT_EQ(drawn.size(), c.drawnBytes);
    EXPECT_EQ(drawn, std::string_view(c.text).substr(0, c.drawnBytes));
  }
}

}  // namespace
}  // namespace ls::test
