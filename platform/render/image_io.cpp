// PNG in and out through stb. The implementations are static to this file, so another module
// that compiles its own copy of stb links without clashes.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <cstring>

#include "platform/render/renderer.h"

namespace ls {

// Returns false with `out` untouched when decoding fails; `error` may be null. On success the
// pixels are copied, so `out` doesn't depend on stb's buffer.
bool LoadImage(const std::string& path, Image& out, std::string* error) {
  int w = 0, h = 0, channels = 0;
  // The final 4 makes stb expand every file to RGBA; `channels` gets the file's own count, so
  // sizes below must use 4 instead.
  stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
  if (!pixels) {
    if (error) *error = path + ": cannot read the image: " + stbi_failure_reason();
    return false;
  }
  out.width = w;
  out.height = h;
  out.rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  stbi_image_free(pixels);
  return true;
}

bool WritePng(const std::string& path, const Image& image, std::string* error) {
  // stb gets a bare pointer and no length, so the buffer must match the dimensions exactly: 2 x 3
  // pixels need 24 bytes.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() !=
          static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
    if (error) *error = path + ": no image to write";
    return false;
  }
  // The last argument is the row stride in bytes: rows are packed without padding, 400 bytes for
  // width 100.
  if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(),
                      image.width * 4)) {
    if (error) *error = path + ": cannot write the PNG file";
    return false;
  }
  return true;
}

}  // namespace ls
