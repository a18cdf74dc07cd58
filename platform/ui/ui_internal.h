#pragma once
// Internal to the UI module: canvas look-ups shared by layout and the UI system, and the text
// rasteriser behind which SDL2_ttf stays.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/ui/ui.h"

namespace ls {

// The outermost canvas on the object or above it; null outside every canvas.
Canvas* RootCanvasOf(const SceneObject& object);
bool IsRootCanvasObject(const SceneObject& object);
// A root canvas covers the screen: its pivot sits at that point of the screen, unrotated.
void PlaceCanvas(SceneObject& object, Vec2 screen);
// Corners in order round the quad.
bool QuadContains(const std::array<Vec2, 4>& quad, Vec2 point);

enum class TextHAlign { Left, Center, Right };

// Turns UTF-8 text into white RGBA pixels whose alpha is the glyph coverage, wrapped at a width.
// Fonts open once per file and size.
class TextRasterizer {
 public:
  TextRasterizer();
  ~TextRasterizer();
  TextRasterizer(const TextRasterizer&) = delete;
  TextRasterizer& operator=(const TextRasterizer&) = delete;

  // `wrapWidth` 0 breaks lines at newlines only. False with a message on a missing font or a
  // text the library refuses.
  bool Rasterize(const std::string& fontPath, int pixelSize, const std::string& text, int wrapWidth,
                 TextHAlign align, Image& out, std::string& error);

 private:
  struct Font;
  Font* Open(const std::string& path, int pixelSize, std::string& error);
  bool ready_ = false;
  std::string initError_;
  std::map<std::pair<std::string, int>, std::unique_ptr<Font>> fonts_;
};

}  // namespace ls
