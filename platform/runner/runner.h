#pragma once
// The `lockshot` program: command line, data folder, settings, the frame loop driver, the
// automation script, and the state dump and screenshots at the end.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace ls {

struct RunOptions {
  std::string scene = "Loader";
  bool headless = false;
  int width = 1280, height = 720;
  std::optional<double> dt;
  std::optional<int64_t> frames;
  std::optional<double> seconds;
  std::optional<uint64_t> seed;
  std::string dataDir;
  std::string inputScript;
  std::vector<std::string> storeAssignments;
  std::vector<std::string> links;
  std::vector<std::string> settings;
  std::string caBundle;
  std::string dumpFile;
  std::string screenshotFile;
  std::string logFile;
  std::string assetsDir;
  std::string recordFile;
  bool autoplay = false;
  std::string autoplayShots;  // folder for the self-playing run's screenshots, one per phase
  std::string autoplayDumps;  // folder for its state dumps, one at each level's end
  int autoplayLevels = 0;     // levels the self-playing run plays before it ends; 0 for no end
  int autoplayLocks = -1;     // locks it makes in a level at most; -1 for no limit
};

// What the runner offers the game's self-playing player (--autoplay).
struct AutoplayHooks {
  std::function<void(const std::string& path)> screenshot;  // a PNG of this frame
  std::function<void()> quit;                               // end the run after this frame
  std::function<void(const std::string& path)> dump;        // the state dump of this frame
};
// Called once before the first scene loads, with the seed in use in `RunOptions::seed` even when
// none was given; returns what the runner calls in the input phase of
// every frame, after the automation script, so that the player's touches go through the same
// input layer as a finger's.
using AutoplayStarter =
    std::function<std::function<void()>(Engine&, const RunOptions&, const AutoplayHooks&)>;

// False with a one-line message on a usage error; `help` is set for --help.
bool ParseCommandLine(const std::vector<std::string>& args, RunOptions& out, std::string& error,
                      bool& help);
std::string Usage();
// Where assets are found when --assets is not given: beside the build tree of the executable.
std::string DefaultAssetsDir(const std::string& executable);

// Puts the --set texts of `dataDir`/settings.json, when there is one, before those in `settings`;
// a file or entry that is not a text is passed over with a warning naming it.
void ReadSettingsFile(const std::string& dataDir, std::vector<std::string>& settings);

// Runs the game; returns the exit status. `registerGame` registers the game's component types;
// `autoplay` starts the game's own player when --autoplay is given (without one, the flag is a
// usage error).
int RunGame(int argc, char** argv, const std::function<void()>& registerGame,
            const AutoplayStarter& autoplay = {});

}  // namespace ls
