#include <cmath>

#include "platform/audio/audio.h"
#include "platform/core/log.h"

namespace ls {

std::shared_ptr<const AudioClip> ClipLibrary::Get(const std::string& name) {
  auto it = clips_.find(name);
  if (it != clips_.end()) return it->second;
  std::shared_ptr<AudioClip> clip;
  if (name.empty() || name.find("..") != std::string::npos || name[0] == '/') {
    Log::Warning("audio clip \"" + name + "\": not a clip name");
  } else {
    const std::string path = folder_ + "/" + name + AudioKind::extension;
    std::string error;
    clip = LoadWavClip(path, error);
    if (clip)
      clip->name = name;
    else
      Log::Warning(path + ": cannot be played: " + error);
  }
  // A failed clip is remembered too, so a sound played every shot warns only once.
  clips_[name] = clip;
  return clip;
}

void ClipLibrary::Add(std::shared_ptr<const AudioClip> clip) {
  if (clip) clips_[clip->name] = std::move(clip);
}

AudioSystem::AudioSystem(Engine& engine, bool useDevice)
    : clips(engine.assets.root + "/" + AudioKind::folder), engine_(engine) {
  if (useDevice) output_ = OpenAudioDevice(mixer);
  // Every clip a scene or a template it names can play is read while the scene loads, so no
  // frame of the level waits for the disk when a sound first plays.
  engine.assets.ListenForUse(AudioKind::prefix,
                             [this](const std::string& name) { clips.Get(name); });
}

AudioSystem::~AudioSystem() {
  engine_.assets.StopListeningForUse(AudioKind::prefix);
  // The device's thread reads the mixer: close it first.
  output_.reset();
}

void AudioSystem::SetMuted(bool muted) {
  muted_ = muted;
  mixer.SetMasterVolume(muted ? 0.0f : 1.0f);
}

void AudioSystem::Record(const Component& source, const std::string& clip, const char* mode) {
  records.push_back(
      {engine_.time.frameCount, engine_.PathOf(&source.Object()), clip, mode, muted_});
}

void AudioSystem::OnFrameEnd() {
  if (output_) return;
  // The silent sink: move the voices on by the frame's real time so clips end on time; no one
  // hears the samples, so none is made.
  pendingFrames_ += double(engine_.time.unscaledDeltaTime) * mixer.SampleRate();
  const double whole = std::floor(pendingFrames_);
  if (whole < 1) return;
  pendingFrames_ -= whole;
  mixer.Skip(static_cast<size_t>(whole));
}

void AudioSystem::WriteDump(Json& dump) {
  Json list = Json::array();
  for (const AudioRecord& r : records) {
    Json entry = Json::object();
    entry["frame"] = r.frame;
    entry["source"] = r.source;
    entry["clip"] = r.clip.empty() ? Json(nullptr) : Json(r.clip);
    entry["mode"] = r.mode;
    if (r.muted) entry["muted"] = true;
    list.push_back(std::move(entry));
  }
  dump["audio"] = std::move(list);
}

}  // namespace ls
