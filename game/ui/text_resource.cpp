/*
 * Turns a resource name into a file in one folder of the assets, then reads it as text or only
 * reports whether it is there. Both look-ups go through Locate, which checks the spelling of the
 * name before it resolves any path.
 */
#include "game/ui/text_resource.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace lockshot {

bool IsSafeResourceName(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  if (name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) return false;
  size_t start = 0;
  // For "a/.." the parts are "a" and "..", the last one ending at the end of the string; start
  // then moves past size() and ends the loop.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    // Only a whole part of exactly two dots is refused, so "a..b" and "..." pass.
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

namespace {
// FOLDER/NAME.EXT of the asset folder. A name that passes the text check but still lands outside
// the folder (through a symbolic link) is refused too.
ResourceStatus Locate(const ls::Assets& assets, const std::string& folder, const std::string& name,
                      const std::string& extension, std::filesystem::path& out) {
  if (!IsSafeResourceName(name)) return ResourceStatus::Refused;
  std::error_code ec;
  std::filesystem::path base = std::filesystem::weakly_canonical(assets.root + "/" + folder, ec);
  std::filesystem::path file =
      std::filesystem::weakly_canonical(assets.Path(folder, name, extension), ec);
  if (ec) return ResourceStatus::Missing;
  auto rel = file.lexically_relative(base);
  if (rel.empty() || *rel.begin() == "..") return ResourceStatus::Refused;
  // weakly_canonical accepts a path whose tail does not exist, so existence is tested here; a
  // directory counts as Missing too.
  if (!std::filesystem::is_regular_file(file, ec)) return ResourceStatus::Missing;
  out = file;
  return ResourceStatus::Loaded;
}
}  // namespace

ResourceStatus LoadTextResource(const ls::Assets& assets, const std::string& name,
                                std::string& text) {
  std::filesystem::path file;
  ResourceStatus status = Locate(assets, "resources", name, ".txt", file);
  if (status != ResourceStatus::Loaded) return status;
  // Binary mode keeps line endings as they are in the file. The caller's text is still untouched
  // if opening fails.
  std::ifstream in(file, std::ios::binary);
  if (!in) return ResourceStatus::Missing;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return ResourceStatus::Loaded;
}

ResourceStatus FindSpriteResource(const ls::Assets& assets, const std::string& name) {
  std::filesystem::path file;
  return Locate(assets, "sprites", name, ".png", file);
}

}  // namespace lockshot
