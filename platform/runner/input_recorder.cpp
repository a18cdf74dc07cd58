#include "platform/runner/input_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

// Sanitizer builds end the process on a report without a signal; their hook closes the file too.
#if defined(__SANITIZE_ADDRESS__)
#define LOCKSHOT_HAS_SANITIZER_HOOK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LOCKSHOT_HAS_SANITIZER_HOOK 1
#endif
#endif
#ifdef LOCKSHOT_HAS_SANITIZER_HOOK
#include <sanitizer/common_interface_defs.h>
#endif

namespace ls {
namespace {

// What a crash handler may touch: plain memory, set up before any signal can come.
int gRecordFd = -1;
char gCrashLine[4200];
size_t gCrashLineSize = 0;
struct sigaction gPrevious[32];
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

void CloseRecordOnCrash() {
  if (gRecordFd < 0) return;
  // The file then parses: the actions so far and the end of the array.
  [[maybe_unused]] ssize_t a = write(gRecordFd, "\n]\n", 3);
  [[maybe_unused]] ssize_t b = write(STDERR_FILENO, gCrashLine, gCrashLineSize);
  gRecordFd = -1;
}

void OnCrashSignal(int signal) {
  CloseRecordOnCrash();
  sigaction(signal, &gPrevious[signal], nullptr);
  raise(signal);
}

void InstallCrashHandlers() {
  for (int s : kCrashSignals) {
    struct sigaction action {};
    action.sa_handler = OnCrashSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(s, &action, &gPrevious[s]);
  }
#ifdef LOCKSHOT_HAS_SANITIZER_HOOK
  __sanitizer_set_death_callback(CloseRecordOnCrash);
#endif
}

const char* PhaseName(TouchPhase phase) {
  switch (phase) {
    case TouchPhase::Began:
      return "began";
    case TouchPhase::Moved:
      return "moved";
    case TouchPhase::Stationary:
      return "stationary";
    // The script knows no cancelled touch; the game treats one as a lifted finger.
    case TouchPhase::Ended:
    case TouchPhase::Canceled:
      return "ended";
  }
  return "ended";
}

}  // namespace

bool InputRecorder::Open(Engine& engine, const std::string& path, std::string& error) {
  engine_ = &engine;
  path_ = path;
  std::error_code ec;
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error = "--record: cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  pending_ = "[";
  Flush();
  const std::string line = "lockshot: crashed; the input it received is recorded in " + path + "\n";
  gCrashLineSize = std::min(line.size(), sizeof gCrashLine);
  std::memcpy(gCrashLine, line.data(), gCrashLineSize);
  gRecordFd = fd_;
  InstallCrashHandlers();
  return true;
}

InputRecorder::~InputRecorder() {
  if (fd_ < 0) return;
  if (gRecordFd == fd_) gRecordFd = -1;
  ::close(fd_);
}

void InputRecorder::Write(const Json& action) {
  pending_ += first_ ? "\n  " : ",\n  ";
  first_ = false;
  pending_ += action.dump();
}

void InputRecorder::Flush() {
  if (fd_ < 0 || pending_.empty()) return;
  const char* at = pending_.data();
  size_t left = pending_.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, at, left);
    if (n <= 0) break;  // a full disk loses the recording, not the run
    at += n;
    left -= static_cast<size_t>(n);
  }
  pending_.clear();
}

void InputRecorder::RecordLink(const std::string& url) {
  if (fd_ < 0) return;
  Write(Json{{"frame", engine_->time.frameCount}, {"link", url}});
  // Before the first frame nothing else flushes it.
  if (engine_->time.frameCount == 0) Flush();
}

void InputRecorder::OnFrameBegin() {
  if (fd_ < 0) return;
  const Input& input = engine_->input;
  const int64_t frame = engine_->time.frameCount;
  std::map<int, Vec2> now;
  for (const Touch& t : input.Touches()) {
    auto was = fingers_.find(t.fingerId);
    // A finger that only stayed where it was is what the next frame makes of it anyway.
    const bool changed =
        t.phase != TouchPhase::Stationary || was == fingers_.end() || was->second != t.position;
    if (changed)
      Write(Json{{"frame", frame},
                 {"touch", PhaseName(t.phase)},
                 {"x", t.position.x},
                 {"y", t.position.y},
                 {"finger", t.fingerId}});
    if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled)
      now[t.fingerId] = t.position;
  }
  fingers_ = std::move(now);
  static constexpr std::pair<Key, const char*> kKeys[] = {{Key::R, "R"},
                                                          {Key::Space, "Space"},
                                                          {Key::Escape, "Escape"},
                                                          {Key::P, "P"},
                                                          {Key::F11, "F11"}};
  for (auto [key, name] : kKeys)
    if (input.KeyDown(key)) Write(Json{{"frame", frame}, {"key", name}});
  const Vec2 mouse{input.MouseAxis("Mouse X"), input.MouseAxis("Mouse Y")};
  if (mouse != Vec2(0)) Write(Json{{"frame", frame}, {"mouse", {mouse.x, mouse.y}}});
  Flush();
}

void InputRecorder::Finish() {
  if (fd_ < 0) return;
  Write(Json{{"frame", engine_->time.frameCount}, {"quit", true}});
  pending_ += "\n]\n";
  Flush();
  gRecordFd = -1;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace ls
