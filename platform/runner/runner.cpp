#include "platform/runner/runner.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/core/camera.h"
#include "platform/core/scene_loader.h"
#include "platform/json/json_reader.h"
#include "platform/links/links_system.h"
#include "platform/runner/automation_script.h"
#include "platform/runner/input_recorder.h"
#include "platform/runner/platform_setup.h"
#include "platform/store/key_value_store.h"

namespace ls {
namespace {

// A command-line number is the whole text and nothing else: no blanks, no sign the type does not
// take, no trailing letters. from_chars reads "nan" and "inf" too; the range checks refuse them.
template <class T>
bool ReadNumber(const std::string& text, T& out) {
  const char* end = text.data() + text.size();
  auto [stop, problem] = std::from_chars(text.data(), end, out);
  return !text.empty() && problem == std::errc() && stop == end;
}

// One line naming the flag and what it takes: "--dt takes a frame time in seconds: abc" for no
// number, with the range added for a number outside it. The ranges reach far past real use.
template <class T>
bool ReadFlagNumber(const std::string& flag, const std::string& text, const std::string& what,
                    T min, T max, const std::string& range, T& out, std::string& error) {
  if (!ReadNumber(text, out)) {
    error = flag + " takes " + what + ": " + text;
    return false;
  }
  if (!(out >= min && out <= max)) {  // also false for NaN
    error = flag + " takes " + what + " " + range + ": " + text;
    return false;
  }
  return true;
}

constexpr int kMinSide = 16;
constexpr int kMaxSide = 16384;

}  // namespace

std::string Usage() {
  return "usage: lockshot [--scene NAME] [--headless] [--size WxH] [--dt SECONDS] [--frames N]\n"
         "                [--seconds S] [--seed N] [--data-dir DIR] [--input FILE]\n"
         "                [--store KEY=int:7] [--link URL] [--set 'PATH#Type.field=JSON']\n"
         "                [--ca-bundle FILE] [--dump FILE] [--screenshot FILE] [--log FILE]\n"
         "                [--assets DIR] [--record FILE] [--autoplay]\n"
         "                [--autoplay-shots DIR] [--autoplay-levels N]\n"
         "                [--autoplay-dumps DIR] [--autoplay-locks N]\n";
}

bool ParseCommandLine(const std::vector<std::string>& args, RunOptions& o, std::string& error,
                      bool& help) {
  help = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      help = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--scene") {
      if (!value(o.scene)) return false;
    } else if (a == "--size") {
      if (!value(v)) return false;
      size_t x = v.find('x');
      int w = 0, h = 0;
      if (x == std::string::npos || !ReadNumber(v.substr(0, x), w) ||
          !ReadNumber(v.substr(x + 1), h)) {
        error = "--size takes WxH, for example 1280x720: " + v;
        return false;
      }
      if (w < kMinSide || h < kMinSide || w > kMaxSide || h > kMaxSide) {
        error = "--size takes WxH with sides from " + std::to_string(kMinSide) + " to " +
                std::to_string(kMaxSide) + " pixels: " + v;
        return false;
      }
      o.width = w;
      o.height = h;
    } else if (a == "--dt") {
      // Below 0.1 ms a frame's float time would round towards 0 and the run would never end.
      double d = 0;
      if (!value(v) ||
          !ReadFlagNumber(a, v, "a frame time in seconds", 1e-4, 1.0, "from 0.0001 to 1", d, error))
        return false;
      o.dt = d;
    } else if (a == "--frames") {
      int64_t n = 0;
      if (!value(v) || !ReadFlagNumber<int64_t>(a, v, "a number of frames", 0, 1'000'000'000,
                                                "from 0 to 1000000000", n, error))
        return false;
      o.frames = n;
    } else if (a == "--seconds") {
      double s = 0;
      if (!value(v) || !ReadFlagNumber(a, v, "seconds", 0.0, 1e7, "from 0 to 10000000", s, error))
        return false;
      o.seconds = s;
    } else if (a == "--seed") {
      uint64_t n = 0;
      if (!value(v) || !ReadFlagNumber(a, v, "a whole number", uint64_t{0}, UINT64_MAX,
                                       "from 0 to 18446744073709551615", n, error))
        return false;
      o.seed = n;
    } else if (a == "--data-dir") {
      if (!value(o.dataDir)) return false;
    } else if (a == "--input") {
      if (!value(o.inputScript)) return false;
    } else if (a == "--store") {
      if (!value(v)) return false;
      o.storeAssignments.push_back(v);
    } else if (a == "--link") {
      if (!value(v)) return false;
      o.links.push_back(v);
    } else if (a == "--set") {
      if (!value(v)) return false;
      o.settings.push_back(v);
    } else if (a == "--ca-bundle") {
      if (!value(o.caBundle)) return false;
    } else if (a == "--dump") {
      if (!value(o.dumpFile)) return false;
    } else if (a == "--screenshot") {
      if (!value(o.screenshotFile)) return false;
    } else if (a == "--log") {
      if (!value(o.logFile)) return false;
    } else if (a == "--assets") {
      if (!value(o.assetsDir)) return false;
    } else if (a == "--record") {
      if (!value(o.recordFile)) return false;
    } else if (a == "--autoplay") {
      o.autoplay = true;
    } else if (a == "--autoplay-shots") {
      if (!value(o.autoplayShots)) return false;
    } else if (a == "--autoplay-dumps") {
      if (!value(o.autoplayDumps)) return false;
    } else if (a == "--autoplay-levels") {
      int32_t n = 0;
      if (!value(v) || !ReadFlagNumber<int32_t>(a, v, "a number of levels", 0, 1'000'000,
                                                "from 0 to 1000000", n, error))
        return false;
      o.autoplayLevels = n;
    } else if (a == "--autoplay-locks") {
      int32_t n = 0;
      if (!value(v) || !ReadFlagNumber<int32_t>(a, v, "a number of locks", 0, 1'000'000,
                                                "from 0 to 1000000", n, error))
        return false;
      o.autoplayLocks = n;
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  return true;
}

std::string DefaultAssetsDir(const std::string& executable) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path exe = fs::canonical("/proc/self/exe", ec);
  if (ec) exe = fs::absolute(executable, ec);
  // build/bin/lockshot -> <repo>/assets; also try a few levels up for other build folders.
  fs::path dir = exe.parent_path();
  for (int up = 0; up < 4 && !dir.empty(); ++up, dir = dir.parent_path())
    if (fs::is_directory(dir / "assets" / "scenes", ec)) return (dir / "assets").string();
  return "assets";
}

namespace {

bool WriteText(const std::string& path, const std::string& text) {
  std::error_code ec;
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

void ReadSettingsFile(const std::string& dataDir, std::vector<std::string>& settings) {
  std::string path = dataDir + "/settings.json";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  Json j;
  std::string error;
  if (!ReadJsonFile(path, path, j, error)) {
    Log::Warning(error + " (settings ignored)");
    return;
  }
  if (!j.is_array()) {
    Log::Warning(path + ": expected an array of \"PATH#Type.field=JSON\" texts (settings ignored)");
    return;
  }
  std::vector<std::string> fromFile;
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_string()) {
      Log::Warning(path + ": [" + std::to_string(i) + "]: expected a text (setting ignored)");
      continue;
    }
    fromFile.push_back(j[i].get<std::string>());
  }
  settings.insert(settings.begin(), fromFile.begin(), fromFile.end());
}

int RunGame(int argc, char** argv, const std::function<void()>& registerGame,
            const AutoplayStarter& autoplay) {
  std::vector<std::string> args(argv + 1, argv + argc);
  RunOptions opt;
  std::string error;
  bool help = false;
  if (!ParseCommandLine(args, opt, error, help)) {
    std::fprintf(stderr, "lockshot: %s\n%s", error.c_str(), Usage().c_str());
    return 2;
  }
  if (help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  if ((!opt.autoplayShots.empty() || opt.autoplayLevels > 0) && !opt.autoplay) {
    std::fprintf(stderr, "lockshot: --autoplay-shots and --autoplay-levels need --autoplay\n%s",
                 Usage().c_str());
    return 2;
  }
  if ((opt.autoplayLocks >= 0 || !opt.autoplayDumps.empty()) && !opt.autoplay) {
    std::fprintf(stderr, "lockshot: --autoplay-dumps and --autoplay-locks need --autoplay\n%s",
                 Usage().c_str());
    return 2;
  }
  if (opt.autoplay && !autoplay) {
    std::fprintf(stderr, "lockshot: --autoplay: this build has no game to play itself\n");
    return 2;
  }
  // Past a file-size limit (a quota, a shell's ulimit) the system kills a writer with SIGXFSZ by
  // default; ignored, the write fails instead, and the store keeps its changes in memory and says
  // so, as on a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  if (opt.assetsDir.empty()) opt.assetsDir = DefaultAssetsDir(argv[0]);
  if (opt.dataDir.empty()) opt.dataDir = DefaultDataDir();
  std::error_code ec;
  std::filesystem::create_directories(opt.dataDir, ec);
  if (!opt.logFile.empty() && !Log::SetFile(opt.logFile)) {
    std::fprintf(stderr, "lockshot: cannot write the log file %s\n", opt.logFile.c_str());
    return 2;
  }

  // A second windowed instance hands its link to the running one and is done.
  if (!opt.headless && !opt.links.empty() && HandOverLinks(opt)) return 0;

  RegisterPlatformComponents();
  if (registerGame) registerGame();

  Engine engine;
  engine.assets.root = opt.assetsDir;
  engine.screen = {opt.width, opt.height};
  // Kept in the options, so that the self-playing player seeds its own stream from it too.
  if (!opt.seed)
    opt.seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  engine.random.Seed(*opt.seed);

  ReadSettingsFile(opt.dataDir, opt.settings);
  for (const std::string& s : opt.settings) {
    SettingOverride o;
    if (!SettingOverride::Parse(s, o, error)) {
      std::fprintf(stderr, "lockshot: --set: %s\n", error.c_str());
      return 2;
    }
    engine.overrides.push_back(o);
  }

  std::unique_ptr<KeyValueStore> store = KeyValueStore::Open(opt.dataDir);
  for (const std::string& s : opt.storeAssignments) {
    std::string problem = store->ApplyAssignment(s);
    if (!problem.empty()) {
      std::fprintf(stderr, "lockshot: --store %s: %s\n", s.c_str(), problem.c_str());
      return 2;
    }
  }
  engine.store = store.get();

  AutomationScript script;
  if (!opt.inputScript.empty() && !script.Load(opt.inputScript, error)) {
    std::fprintf(stderr, "lockshot: %s\n", error.c_str());
    return 2;
  }

  Platform platform;
  if (!InstallPlatform(engine, opt, platform, error)) {
    std::fprintf(stderr, "lockshot: %s\n", error.c_str());
    return 2;
  }

  // Last among the systems: it reads the frame's input once every source has fed it. However the
  // run ends, the recording is closed with the frame it ended in.
  InputRecorder* recorder = nullptr;
  if (!opt.recordFile.empty()) {
    recorder = engine.AddSystem(std::make_unique<InputRecorder>());
    if (!recorder->Open(engine, opt.recordFile, error)) {
      std::fprintf(stderr, "lockshot: %s\n", error.c_str());
      return 2;
    }
    engine.Require<LinksSystem>().links.watcher = [recorder](const std::string& url) {
      recorder->RecordLink(url);
    };
  }
  struct CloseRecording {
    InputRecorder* recorder;
    ~CloseRecording() {
      if (recorder) recorder->Finish();
    }
  } closeRecording{recorder};

  auto buildDump = [&]() { return JsonDump(BuildDump(engine, *store), 2) + "\n"; };

  std::vector<std::string> dumpsDue;
  ScriptHooks hooks;
  hooks.uiCentre = [&](SceneObject& o) { return platform.UiCentre(o); };
  hooks.link = [&](const std::string& url) { platform.DeliverLink(url); };
  hooks.focus = [&](bool focused) { platform.PostFocus(focused); };
  hooks.dump = [&](const std::string& f) { dumpsDue.push_back(f); };
  // Script actions run at the start of their frame, so the shot is of the frame they are in.
  hooks.screenshot = [&](const std::string& f) { platform.RequestScreenshot(f); };

  // --screenshot photographs the last frame as it is drawn, so it is asked for within the frame
  // after which the run ends: the last of --frames or --seconds, the one in which the script
  // quits, or the one in which the window closes.
  bool lastFrame = false;
  bool finalShotAsked = false;
  auto askFinalShot = [&] {
    if (opt.screenshotFile.empty() || finalShotAsked) return;
    finalShotAsked = true;
    platform.RequestScreenshot(opt.screenshotFile);
  };
  platform.OnClose(askFinalShot);
  bool autoplayQuit = false;
  std::function<void()> autoplayFrame;
  if (opt.autoplay) {
    AutoplayHooks autoplayHooks;
    autoplayHooks.screenshot = [&](const std::string& f) { platform.RequestScreenshot(f); };
    autoplayHooks.quit = [&] { autoplayQuit = true; };
    autoplayHooks.dump = [&](const std::string& f) { dumpsDue.push_back(f); };
    autoplayFrame = autoplay(engine, opt, autoplayHooks);
  }
  bool scriptFailed = false;
  engine.beforeFrame = [&]() {
    if (!scriptFailed && !script.RunFrame(engine, hooks, error)) scriptFailed = true;
    if (!scriptFailed && autoplayFrame) autoplayFrame();
    if (!scriptFailed && (lastFrame || script.QuitRequested() || autoplayQuit)) askFinalShot();
  };

  if (!engine.LoadSceneNow(opt.scene, &error)) {
    std::fprintf(stderr, "lockshot: %s\n", error.c_str());
    return 3;
  }
  for (const std::string& url : opt.links) platform.DeliverLink(url);

  // Headless runs stop after 60 s unless told otherwise; windowed runs go on until closed.
  std::optional<double> seconds = opt.seconds;
  if (!seconds && !opt.frames && opt.headless) seconds = 60.0;
  double fixedDt = opt.dt ? *opt.dt : (opt.headless ? 1.0 / 60.0 : 0.0);
  // The same test before a frame (for the one to come) and after it (to stop).
  auto runOver = [&](int64_t frames, double realtime) {
    return (opt.frames && frames >= *opt.frames) || (seconds && realtime + 1e-9 >= *seconds);
  };

  auto last = std::chrono::steady_clock::now();
  for (;;) {
    if (runOver(engine.time.frameCount, engine.time.realtimeSinceStartup)) break;
    double dt = fixedDt;
    if (dt <= 0) {
      auto now = std::chrono::steady_clock::now();
      dt = std::chrono::duration<double>(now - last).count();
      last = now;
      if (dt <= 0) dt = 1e-4;
    }
    float frameDt = static_cast<float>(dt);
    // The engine adds the frame time to its realtime in double, as here.
    lastFrame = runOver(engine.time.frameCount + 1, engine.time.realtimeSinceStartup + frameDt);
    engine.Step(frameDt);
    if (scriptFailed) {
      std::fprintf(stderr, "lockshot: %s\n", error.c_str());
      return 2;
    }
    for (const std::string& f : dumpsDue) WriteText(f, buildDump());
    dumpsDue.clear();
    if (script.QuitRequested() || autoplayQuit || platform.CloseRequested()) break;
  }

  if (!opt.screenshotFile.empty() && !finalShotAsked)
    Log::Error("--screenshot " + opt.screenshotFile + ": the run ended before its first frame");
  if (!opt.dumpFile.empty() && !WriteText(opt.dumpFile, buildDump())) {
    std::fprintf(stderr, "lockshot: cannot write the dump %s\n", opt.dumpFile.c_str());
  }
  return 0;
}

}  // namespace ls
