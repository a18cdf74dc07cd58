#pragma once
// --record FILE: the input a run received, written as an automation script that replays it. What
// the input layer holds once the frame's input phase is over is what the frame's steps saw, so
// that is what is written, finger by finger: taps, drags and window touches all come out as
// touch phases at the points they had, keys as keys, the mouse axes as one movement, and links
// as links, each with its frame. The file is written as the run goes, and a crash closes it and
// names it, so the input up to a crash is there to replay.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace ls {

class InputRecorder : public EngineSystem {
 public:
  // False with a one-line message when the file cannot be written.
  bool Open(Engine& engine, const std::string& path, std::string& error);
  ~InputRecorder() override;

  // A link, as it is delivered; written with the frame it arrived in (0: before the first).
  void RecordLink(const std::string& url);
  // Writes the closing quit, so the replay ends after the frame in which this run ended.
  void Finish();

  // Installed after every other system, so it sees this frame's input once all of it is in.
  void OnFrameBegin() override;

 private:
  void Write(const Json& action);
  void Flush();

  Engine* engine_ = nullptr;
  std::string path_;
  int fd_ = -1;
  std::string pending_;  // written at the end of the input phase
  bool first_ = true;
  std::map<int, Vec2> fingers_;  // where each finger was at the end of the last input phase
};

}  // namespace ls
