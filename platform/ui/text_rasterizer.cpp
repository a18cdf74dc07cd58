// The SDL2_ttf backend of text rasterisation. TTF_Init needs no video device, so headless runs
// that take a screenshot rasterise too.
#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <cstring>

#include "platform/ui/ui_internal.h"

namespace ls {

struct TextRasterizer::Font {
  TTF_Font* font = nullptr;
  ~Font() {
    if (font) TTF_CloseFont(font);
  }
};

TextRasterizer::TextRasterizer() {
  if (TTF_Init() == 0)
    ready_ = true;
  else
    initError_ = std::string("the font library does not start: ") + TTF_GetError();
}

TextRasterizer::~TextRasterizer() {
  fonts_.clear();  // fonts close before the library they belong to
  if (ready_) TTF_Quit();
}

TextRasterizer::Font* TextRasterizer::Open(const std::string& path, int pixelSize,
                                           std::string& error) {
  auto key = std::make_pair(path, pixelSize);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second.get();
  auto font = std::make_unique<Font>();
  font->font = TTF_OpenFont(path.c_str(), pixelSize);
  if (!font->font) {
    error = path + ": cannot be opened as a font: " + TTF_GetError();
    return nullptr;
  }
  return fonts_.emplace(key, std::move(font)).first->second.get();
}

bool TextRasterizer::Rasterize(const std::string& fontPath, int pixelSize, const std::string& text,
                               int wrapWidth, TextHAlign align, Image& out, std::string& error) {
  if (!ready_) {
    error = initError_;
    return false;
  }
  Font* font = Open(fontPath, pixelSize < 1 ? 1 : pixelSize, error);
  if (!font) return false;
  TTF_SetFontWrappedAlign(font->font, align == TextHAlign::Left     ? TTF_WRAPPED_ALIGN_LEFT
                                      : align == TextHAlign::Center ? TTF_WRAPPED_ALIGN_CENTER
                                                                    : TTF_WRAPPED_ALIGN_RIGHT);
  SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(
      font->font, text.c_str(), SDL_Color{255, 255, 255, 255}, static_cast<Uint32>(wrapWidth));
  if (!surface) {
    error = std::string("the text cannot be drawn: ") + TTF_GetError();
    return false;
  }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(surface);
  if (!rgba) {
    error = std::string("the text cannot be converted: ") + SDL_GetError();
    return false;
  }
  out.width = rgba->w;
  out.height = rgba->h;
  out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
  SDL_LockSurface(rgba);
  for (int y = 0; y < out.height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
    uint8_t* dst = out.rgba.data() + static_cast<size_t>(y) * out.width * 4;
    for (int x = 0; x < out.width; ++x) {
      // Glyph edges come from the alpha alone: a white RGB keeps the tint exact.
      dst[x * 4 + 0] = dst[x * 4 + 1] = dst[x * 4 + 2] = 255;
      dst[x * 4 + 3] = row[x * 4 + 3];
    }
  }
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return true;
}

}  // namespace ls
