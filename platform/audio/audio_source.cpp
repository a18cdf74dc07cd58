/*
 * Turns the component's fields into mixer voices and keeps only the ids the mixer hands back. Play
 * fills the single main voice, while PlayOneShot adds further voices whose scales are stored
 * beside their ids. Game code may simply assign volume, pitch or loop: OnAfterFrame compares them
 * with the values last sent and passes a difference on to the voices. Without an AudioSystem in
 * the engine, these calls do nothing.
 */
#include <algorithm>

#include "platform/audio/audio.h"

namespace ls {

void AudioSource::Reflect(TypeBuilder<AudioSource>& t) {
  t.Field("clip", &AudioSource::clip);
  t.Field("volume", &AudioSource::volume);
  t.Field("pitch", &AudioSource::pitch);
  t.Field("loop", &AudioSource::loop);
  t.Field("playOnAwake", &AudioSource::playOnAwake);
  t.Method("Play", &AudioSource::Play);
  t.Method("Stop", &AudioSource::Stop);
}

AudioSystem* AudioSource::System() const {
  return GetEngine().GetSystem<AudioSystem>();
}

VoiceSettings AudioSource::Settings(bool looping, float volumeScale, float pitchScale) const {
  // A negative volume becomes 0 before scaling, since it would otherwise invert the samples.
  // Volume 0.5 with a scale of 0.8 gives 0.4.
  return {std::max(0.0f, volume) * volumeScale, pitch * pitchScale, looping};
}

void AudioSource::Play() {
  AudioSystem* system = System();
  if (!system) return;  // an engine without sound (some tests) plays nothing
  system->Record(*this, clip.name, "play");
  // Stopping id 0 or a voice that has already ended matches nothing, so no check is needed.
  system->mixer.Stop(main_);
  main_ = 0;
  // A clip that could not be loaded comes back null; the mixer then returns 0 and the source has
  // no main voice.
  if (clip.IsSet()) main_ = system->mixer.Play(system->clips.Get(clip.name), Settings(loop));
  sentVolume_ = volume;
  sentPitch_ = pitch;
  sentLoop_ = loop;
}

void AudioSource::PlayOneShot(const AssetRef<AudioKind>& oneShot, float volumeScale,
                              float pitchScale) {
  AudioSystem* system = System();
  if (!system) return;
  system->Record(*this, oneShot.name, "oneshot");
  // Ended one-shots are forgotten here, so the list does not grow with every shot of a long run.
  std::erase_if(oneShots_, [&](const OneShot& v) { return !system->mixer.IsPlaying(v.id); });
  if (!oneShot.IsSet()) return;
  VoiceId id =
      system->mixer.Play(system->clips.Get(oneShot.name), Settings(false, volumeScale, pitchScale));
  if (id) oneShots_.push_back({id, volumeScale, pitchScale});
}

void AudioSource::Stop() {
  AudioSystem* system = System();
  if (!system) return;
  // Recorded even when nothing is sounding, because the record shows requests, not results.
  system->Record(*this, clip.name, "stop");
  Silence(*system);
}

void AudioSource::Silence(AudioSystem& system) {
  system.mixer.Stop(main_);
  main_ = 0;
  for (const OneShot& v : oneShots_) system.mixer.Stop(v.id);
  oneShots_.clear();
}

bool AudioSource::IsPlaying() const {
  AudioSystem* system = System();
  return system && system->mixer.IsPlaying(main_);
}

size_t AudioSource::PlayingVoiceCount() const {
  AudioSystem* system = System();
  if (!system) return 0;
  size_t n = system->mixer.IsPlaying(main_) ? 1 : 0;
  for (const OneShot& v : oneShots_) n += system->mixer.IsPlaying(v.id) ? 1 : 0;
  return n;
}

void AudioSource::OnEnabled() {
  if (playOnAwake) Play();
}

void AudioSource::OnAfterFrame() {
  if (volume == sentVolume_ && pitch == sentPitch_ && loop == sentLoop_) return;
  AudioSystem* system = System();
  if (!system) return;
  // A bottle sets its pitch on its first frame, after the sound may already have started.
  system->mixer.Change(main_, Settings(loop));
  // The stored scales are applied again, or a one-shot would jump to the source's plain values.
  // With pitch changed to 1.2, a shot scaled by 0.9 moves to 1.08.
  for (const OneShot& v : oneShots_)
    system->mixer.Change(v.id, Settings(false, v.volumeScale, v.pitchScale));
  sentVolume_ = volume;
  sentPitch_ = pitch;
  sentLoop_ = loop;
}

void AudioSource::OnDisabled() {
  // Going away or switched off silences the source; that is not a stop the game asked for.
  if (AudioSystem* system = System()) Silence(*system);
}

void RegisterAudioComponents() {
  ComponentRegistry::Global().Register<AudioSource>("AudioSource");
}

}  // namespace ls
