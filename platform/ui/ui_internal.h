#pragma once
// Internal to the UI module: canvas look-ups shared by layout and the UI system, and the text
// rasteriser behind which SDL2_ttf stays.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ui/ui.h"

namespace ls {

// The outermost canvas on the object or above it; null outside every canvas.
Canvas* RootCanvasOf(const SceneObject& object);
bool IsRootCanvasObject(const SceneObject& object);
// A root screen canvas covers the screen: its pivot sits at that point of the screen, unrotated.
// A root world canvas stays put and takes its own rectangle's sizeDelta. Returns the size its
// children are laid out in.
Vec2 PlaceCanvas(SceneObject& object, Vec2 screen);
// Corners in order round the quad.
bool QuadContains(const std::array<Vec2, 4>& quad, Vec2 point);

enum class TextHAlign { Left, Center, Right };

// What one text element lays out at most: far past any real text, and small enough that neither
// the font library nor the frame is stalled by a text that arrived as data.
constexpr size_t kMaxTextBytes = 16 * 1024;
constexpr size_t kMaxTextLines = 256;
// The largest side of a text's pixels. OpenGL ES 3 promises 2048; every device we ship on takes
// 4096, and no real text is a screen that large.
constexpr int kMaxTextPixels = 4096;

// The part of `text` one element draws: at most kMaxTextBytes, cut at a UTF-8 boundary, and at
// most kMaxTextLines lines.
std::string_view DrawnPartOfText(std::string_view text);

// Turns UTF-8 text into white RGBA pixels whose alpha is the glyph coverage, wrapped at a width.
// Fonts open once per file and size.
class TextRasterizer {
 public:
  TextRasterizer();
  ~TextRasterizer();
  TextRasterizer(const TextRasterizer&) = delete;
  TextRasterizer& operator=(const TextRasterizer&) = delete;

  // `wrapWidth` 0 breaks lines at newlines only. False with a message on a missing font or a
  // text the library refuses. What would not fit in kMaxTextPixels on either side is left out
  // and `cut` set.
  bool Rasterize(const std::string& fontPath, int pixelSize, std::string_view text, int wrapWidth,
                 TextHAlign align, Image& out, std::string& error, bool* cut = nullptr);

 private:
  struct Font;
  Font* Open(const std::string& path, int pixelSize, std::string& error);
  bool ready_ = false;
  std::string initError_;
  std::map<std::pair<std::string, int>, std::unique_ptr<Font>> fonts_;
};

}  // namespace ls
