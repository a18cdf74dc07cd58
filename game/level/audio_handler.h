#pragma once
// The level's one shared audio source: music and the sounds of every subsystem play on it.
#include "platform/audio/audio.h"
#include "platform/core/engine.h"

namespace lockshot {

using AudioClipRef = ls::AssetRef<ls::AudioKind>;

class AudioHandler : public ls::Component {
 public:
  ls::ComponentRef<ls::AudioSource> Audio;

  static void Reflect(ls::TypeBuilder<AudioHandler>& t) { t.Field("Audio", &AudioHandler::Audio); }

  // Once, layered over whatever already plays on the source.
  void PlayAudio(const AudioClipRef& clip) {
    if (Audio && clip.IsSet()) Audio->PlayOneShot(clip);
  }
  // Silences everything on the source, music included.
  void StopAudio() {
    if (Audio) Audio->Stop();
  }
};

}  // namespace lockshot
