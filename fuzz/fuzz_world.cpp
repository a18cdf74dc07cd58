/*
 * Gives fuzz targets a throwaway copy of the game's assets and a headless engine that runs on it.
 * One folder per process holds real directories filled with links to the repository's files, and
 * WriteAsset swaps a single link for the given text. Engines share that folder, so an asset
 * written for one stays for the next until it is overwritten.
 */
#include "fuzz/fuzz_world.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "game/register_game.h"

namespace ls::fuzz {

namespace fs = std::filesystem;

namespace {

// Directories are made for real and only files are linked: through a linked directory, a new file
// would land in the repository.
void Mirror(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
    const fs::path target = to / entry.path().filename();
    if (entry.is_directory())
      Mirror(entry.path(), target);
    else
      fs::create_symlink(entry.path(), target);
  }
}

}  // namespace

FuzzFolder& FuzzFolder::Get() {
  static FuzzFolder folder;
  return folder;
}

FuzzFolder::FuzzFolder() {
  root_ = fs::temp_directory_path() / ("lockshot-fuzz-" + std::to_string(::getpid()));
  std::error_code ec;
  // An earlier process with the same id may have left its folder, and create_symlink throws when
  // the link already exists.
  fs::remove_all(root_, ec);
  Mirror(fs::path(LOCKSHOT_FUZZ_SOURCE) / "assets", root_ / "assets");
  fs::create_directories(root_ / "data");
}

FuzzFolder::~FuzzFolder() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void FuzzFolder::WriteAsset(const std::string& relative, std::string_view text) const {
  const fs::path path = root_ / "assets" / relative;
  std::error_code ec;
  fs::remove(path, ec);  // a link into the repository must never be written through
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void Prepare() {
  static bool done = [] {
    // The fuzzer's own time-out is the judge of slowness; a frame must not wait on a device.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The final 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    Log::SetEcho(false);
    RegisterPlatformComponents();
    lockshot::RegisterGameComponents();
    FuzzFolder::Get();
    return true;
  }();
  (void)done;
}

void ForgetLog() {
  Log::Clear();
}

FuzzEngine::FuzzEngine(uint64_t seed) {
  Prepare();
  FuzzFolder& folder = FuzzFolder::Get();
  options.headless = true;
  options.assetsDir = folder.Assets();
  options.dataDir = folder.Data();
  engine.assets.root = options.assetsDir;
  engine.random.Seed(seed);
  store = KeyValueStore::Open(options.dataDir);
  engine.store = store.get();
  std::string error;
  InstallPlatform(engine, options, platform, error);
}

FuzzEngine::~FuzzEngine() {
  // Many inputs can run in one process; without this the refusals logged by Load would pile up
  // from one engine to the next.
  ForgetLog();
}

bool FuzzEngine::Load(const std::string& scene) {
  std::string error;
  if (!engine.LoadSceneNow(scene, &error)) {
    // A refused file is said in one line, whatever text the file put into the message.
    if (error.find('\n') != std::string::npos || error.find('\r') != std::string::npos)
      __builtin_trap();
    Log::Warning(error);
    return false;
  }
  return true;
}

void FuzzEngine::Frames(int count, float dt) {
  for (int i = 0; i < count; ++i) engine.Step(dt);
}

}  // namespace ls::fuzz
