/*
 * Holds the sounding voices, each a shared clip with a fractional read position, and sums them
 * into stereo output. Mix and Skip advance positions through the same Step and Sounding helpers
 * and then remove what has ended, so both leave the same voices alive. The voice list, rate and
 * master volume are guarded by one mutex. The private helpers do not lock: their callers must
 * already hold it, and locking again would be undefined for std::mutex.
 */
#include <algorithm>
#include <cmath>

#include "platform/audio/audio.h"

namespace ls {

int Mixer::SampleRate() const {
  std::lock_guard lock(mutex_);
  return sampleRate_;
}

void Mixer::SetSampleRate(int sampleRate) {
  std::lock_guard lock(mutex_);
  // Step divides by the rate, so it is kept at 1 or more.
  sampleRate_ = std::max(1, sampleRate);
}

VoiceId Mixer::Play(std::shared_ptr<const AudioClip> clip, VoiceSettings settings) {
  // Empty clips are refused because Sounding takes a remainder by the length and Mix reads at
  // least one frame.
  if (!clip || clip->Frames() == 0 || clip->channels < 1 || clip->sampleRate < 1) return 0;
  std::lock_guard lock(mutex_);
  // Ids count up and are not reused, so an old id held by a source cannot reach a newer voice.
  VoiceId id = nextId_++;
  voices_.push_back({id, std::move(clip), 0.0, settings});
  return id;
}

void Mixer::Stop(VoiceId voice) {
  std::lock_guard lock(mutex_);
  std::erase_if(voices_, [voice](const Voice& v) { return v.id == voice; });
}

void Mixer::Change(VoiceId voice, VoiceSettings settings) {
  std::lock_guard lock(mutex_);
  // The position is untouched, so a change is heard mid-clip without a restart; an unknown id
  // changes nothing.
  for (Voice& v : voices_)
    if (v.id == voice) v.settings = settings;
}

bool Mixer::IsPlaying(VoiceId voice) const {
  if (voice == 0) return false;
  std::lock_guard lock(mutex_);
  return std::any_of(voices_.begin(), voices_.end(),
                     [voice](const Voice& v) { return v.id == voice; });
}

size_t Mixer::VoiceCount() const {
  std::lock_guard lock(mutex_);
  return voices_.size();
}

void Mixer::SetMasterVolume(float volume) {
  std::lock_guard lock(mutex_);
  // NaN or infinity falls back to full volume rather than spoiling every mixed sample.
  masterVolume_ = std::isfinite(volume) ? std::max(0.0f, volume) : 1.0f;
}

float Mixer::MasterVolume() const {
  std::lock_guard lock(mutex_);
  return masterVolume_;
}

// A 44100 Hz clip at pitch 1 into 48000 Hz output moves 0.91875 clip frames per output frame, and
// 1.8375 at pitch 2. A negative pitch counts as 0, which holds the voice in place.
double Mixer::Step(const Voice& v) const {
  // Pitch by resampling: the read position moves faster or slower than the output.
  return std::max(0.0f, v.settings.pitch) * v.clip->sampleRate / sampleRate_;
}

bool Mixer::Sounding(Voice& v, size_t length) {
  if (v.position < double(length)) return true;
  if (!v.settings.loop) return false;
  // The remainder keeps the overshoot, so loops stay in time: with length 100, position 100.5
  // becomes 0.5.
  v.position = std::fmod(v.position, double(length));
  return true;
}

void Mixer::DropEnded() {
  std::erase_if(voices_, [](const Voice& v) {
    // A looping voice past its end stays and is wrapped on the next pass.
    return !v.settings.loop && v.position >= double(v.clip->Frames());
  });
}

void Mixer::Mix(float* out, size_t frames) {
  std::fill(out, out + frames * 2, 0.0f);
  std::lock_guard lock(mutex_);
  for (Voice& v : voices_) {
    const AudioClip& clip = *v.clip;
    const size_t length = clip.Frames();
    const size_t channels = static_cast<size_t>(clip.channels);
    const float* data = clip.samples.data();
    const double step = Step(v);
    const float volume = v.settings.volume * masterVolume_;
    // Sounding runs before each read, which keeps the index below inside the clip.
    for (size_t f = 0; f < frames && Sounding(v, length); ++f) {
      const size_t i = static_cast<size_t>(v.position);
      const float t = static_cast<float>(v.position - double(i));
      // The sample after the last one is the first again when looping, silence otherwise.
      const size_t next = i + 1 < length ? i + 1 : 0;
      const bool hasNext = i + 1 < length || v.settings.loop;
      for (size_t side = 0; side < 2; ++side) {
        const size_t c = channels == 1 ? 0 : std::min(side, channels - 1);
        const float a = data[i * channels + c];
        const float b = hasNext ? data[next * channels + c] : 0.0f;
        // Linear interpolation between neighbouring frames: at position 2.25, values 0.4 and 0.8
        // give 0.5 before volume.
        out[f * 2 + side] += (a + (b - a) * t) * volume;
      }
      v.position += step;
    }
  }
  DropEnded();
  // Limited only after all voices are summed, so 0.8 and 0.7 together come out as 1.
  for (size_t i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void Mixer::Skip(size_t frames) {
  std::lock_guard lock(mutex_);
  for (Voice& v : voices_) {
    const size_t length = v.clip->Frames();
    const double step = Step(v);
    // Step by step, as Mix does: the sum of many steps is not one product, and a voice must end
    // on the very frame it would have when heard.
    for (size_t f = 0; f < frames && Sounding(v, length); ++f) v.position += step;
  }
  DropEnded();
}

}  // namespace ls
