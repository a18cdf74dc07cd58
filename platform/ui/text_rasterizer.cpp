// The SDL2_ttf backend of text rasterisation. TTF_Init needs no video device, so headless runs
// that take a screenshot rasterise too.
#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/ui/ui_internal.h"

namespace ls {

struct TextRasterizer::Font {
  TTF_Font* font = nullptr;
  ~Font() {
    if (font) TTF_CloseFont(font);
  }
};

namespace {

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Bytes of the first `count` characters of a UTF-8 text.
size_t BytesOfCharacters(std::string_view text, int count) {
  size_t at = 0;
  for (int n = 0; at < text.size() && n < count; ++n) {
    ++at;
    while (at < text.size() && IsContinuationByte(text[at])) ++at;
  }
  return at;
}

// Leaves out what would not fit in kMaxTextPixels or kMaxTextLines rows. The library's wrapping
// measures the whole rest of the text for every row it makes, so a text much taller than a
// screen would also cost far more than it shows. Each line is measured once; the rows a wrapped
// line takes are estimated from its width, and the pixels are cropped afterwards should word
// breaks make more of them.
std::string FitText(TTF_Font* font, std::string_view text, int wrapWidth, bool& cut) {
  const int64_t lineSkip = std::max(1, TTF_FontLineSkip(font));
  const int64_t maxRows =
      std::max<int64_t>(1, std::min<int64_t>(kMaxTextPixels / lineSkip, kMaxTextLines));
  std::string fitted;
  fitted.reserve(text.size());
  int64_t rows = 0;
  size_t start = 0;
  bool first = true;
  while (start <= text.size() && rows < maxRows) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    start = end + 1;
    int64_t lineRows = 1;
    if (!line.empty()) {
      const int64_t room = wrapWidth > 0 ? (maxRows - rows) * wrapWidth : kMaxTextPixels;
      int extent = 0, count = 0;
      if (TTF_MeasureUTF8(font, line.c_str(), static_cast<int>(std::min<int64_t>(room, INT_MAX)),
                          &extent, &count) == 0) {
        // Like the library's own wrapping, a row holds at least one character.
        size_t keep = BytesOfCharacters(line, wrapWidth > 0 ? std::max(count, 1) : count);
        if (keep < line.size()) {
          cut = true;
          line.resize(keep);
        }
        if (wrapWidth > 0) lineRows = std::max<int64_t>(1, (extent + wrapWidth - 1) / wrapWidth);
      }
    }
    if (!first) fitted += '\n';
    fitted += line;
    first = false;
    rows += lineRows;
  }
  if (start <= text.size()) cut = true;
  return fitted;
}

}  // namespace

std::string_view DrawnPartOfText(std::string_view text) {
  size_t end = std::min(text.size(), kMaxTextBytes);
  size_t lines = 1;
  for (size_t i = 0; i < end; ++i) {
    if (text[i] == '\n' && ++lines > kMaxTextLines) {
      end = i;
      break;
    }
  }
  // Never half a character: the font library would draw the torn bytes as a stray glyph.
  while (end < text.size() && end > 0 && IsContinuationByte(text[end])) --end;
  return text.substr(0, end);
}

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

bool TextRasterizer::Rasterize(const std::string& fontPath, int pixelSize, std::string_view text,
                               int wrapWidth, TextHAlign align, Image& out, std::string& error,
                               bool* cut) {
  if (!ready_) {
    error = initError_;
    return false;
  }
  Font* font = Open(fontPath, pixelSize < 1 ? 1 : pixelSize, error);
  if (!font) return false;
  TTF_SetFontWrappedAlign(font->font, align == TextHAlign::Left     ? TTF_WRAPPED_ALIGN_LEFT
                                      : align == TextHAlign::Center ? TTF_WRAPPED_ALIGN_CENTER
                                                                    : TTF_WRAPPED_ALIGN_RIGHT);
  // No row is wider than the pixels may be; only a rectangle wider than any screen wraps sooner.
  wrapWidth = std::clamp(wrapWidth, 0, kMaxTextPixels);
  bool left = false;
  const std::string fitted = FitText(font->font, text, wrapWidth, left);
  SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(
      font->font, fitted.c_str(), SDL_Color{255, 255, 255, 255}, static_cast<Uint32>(wrapWidth));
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
  out.width = std::min(rgba->w, kMaxTextPixels);
  out.height = std::min(rgba->h, kMaxTextPixels);
  left = left || out.width < rgba->w || out.height < rgba->h;
  if (cut) *cut = left;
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
