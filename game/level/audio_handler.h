#pragma once
// The level's one shared audio source: music and the sounds of every subsystem play on it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"

namespace lockshot {

using AudioClipRef = ls::AssetRef<ls::AudioKind>;

class AudioHandler : public ls::Component {
 public:
  ls::ComponentRef<ls::AudioSource> Audio;

  static void Reflect(ls::TypeBuilder<AudioHandler>& t) { t.Field("Audio", &AudioHandler::Audio); }

  // Once, layered over whatever already plays on the source, at `pitchScale` times its pitch.
  // The same clip started again in one frame (enemies firing together) would add up in phase
  // into one crack too loud for the mix, so each repeat sounds a little lower and softer than
  // the one before, which also reads as several guns rather than one. The volumes fall
  // geometrically, so however many fire the sum stays under 1 / (1 - kRepeatVolume) of one.
  void PlayAudio(const AudioClipRef& clip, float pitchScale = 1) {
    if (!Audio || !clip.IsSet()) return;
    const int64_t frame = GetEngine().time.frameCount;
    if (frame != playedFrame_) {
      playedFrame_ = frame;
      playedThisFrame_.clear();
    }
    const auto repeats = std::count(playedThisFrame_.begin(), playedThisFrame_.end(), clip.name);
    playedThisFrame_.push_back(clip.name);
    if (repeats == 0) {
      Audio->PlayOneShot(clip, 1, pitchScale);
      return;
    }
    const float lower = 1 - kRepeatPitchStep * static_cast<float>(std::min<long>(repeats, 4));
    Audio->PlayOneShot(clip, std::pow(kRepeatVolume, static_cast<float>(repeats)),
                       pitchScale * lower);
  }
  // Silences everything on the source, music included.
  void StopAudio() {
    if (Audio) Audio->Stop();
  }

  static constexpr float kRepeatVolume = 0.45f;
  static constexpr float kRepeatPitchStep = 0.05f;

 private:
  int64_t playedFrame_ = -1;
  std::vector<std::string> playedThisFrame_;
};

}  // namespace lockshot
