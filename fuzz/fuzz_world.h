#pragma once
// What every fuzz target shares: a private asset folder that mirrors the shipped one (so a target
// can put its input where the game reads that kind of file, beside the real files it refers to),
// and an engine put together the way the runner does it, headless, fresh for each input so that
// one input never changes how the next one runs.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/engine.h"
#include "platform/runner/platform_setup.h"
#include "platform/store/key_value_store.h"

namespace ls::fuzz {

// A folder below the temporary directory with assets/ (every shipped directory made anew, every
// shipped file linked in) and data/; removed when the process ends normally.
class FuzzFolder {
 public:
  static FuzzFolder& Get();
  std::string Assets() const { return (root_ / "assets").string(); }
  std::string Data() const { return (root_ / "data").string(); }
  // Writes `text` to assets/RELATIVE, replacing the link or file that was there.
  void WriteAsset(const std::string& relative, std::string_view text) const;

 private:
  FuzzFolder();
  ~FuzzFolder();
  std::filesystem::path root_;
};

// The engine of one input: every platform system and every platform and game component type, on
// the fuzz folder's assets, with a store on its data dir.
class FuzzEngine {
 public:
  explicit FuzzEngine(uint64_t seed = 1);
  ~FuzzEngine();

  // Loads a scene of the fuzz folder; false when it is refused (its line is in the log).
  bool Load(const std::string& scene);
  void Frames(int count, float dt = 1.0f / 60.0f);

  Engine engine;
  Platform platform;
  RunOptions options;
  std::unique_ptr<KeyValueStore> store;
};

// Once per process: quiet logs (a fuzzer sees millions of refusals) and the component types.
void Prepare();
// Forgets the log lines of the last input, so memory does not grow with the run.
void ForgetLog();

}  // namespace ls::fuzz
