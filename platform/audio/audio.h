#pragma once
// Sound: WAV clips from assets/audio, a software mixer with per-voice volume and pitch, and the
// AudioSource component that game code plays through. Windowed runs hear the mixer on SDL's
// audio device; headless runs advance it into a silent sink, so what plays and for how long
// stays the same. Every play, one-shot and stop is recorded for the dump's "audio" list.
//
// The runner installs the system once:
//   engine.AddSystem(std::make_unique<ls::AudioSystem>(engine, /*useDevice=*/!headless));
// Game code:
//   if (auto* source = Object().Find<ls::AudioSource>()) source->PlayOneShot(shootSound);
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace ls {

// "audio:NAME": assets/audio/NAME.wav.
struct AudioKind {
  static constexpr const char* prefix = "audio";
  static constexpr const char* folder = "audio";
  static constexpr const char* extension = ".wav";
};

// Samples as floats in [-1, 1], interleaved, at the file's own rate; mono or stereo.
struct AudioClip {
  std::string name;
  int sampleRate = 44100;
  int channels = 1;
  std::vector<float> samples;

  size_t Frames() const {
    return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0;
  }
  double Seconds() const { return sampleRate > 0 ? double(Frames()) / sampleRate : 0; }
};

// Reads a PCM WAV file; null with a message in `error` when it cannot be read.
std::shared_ptr<AudioClip> LoadWavClip(const std::string& path, std::string& error);

// Clips by name, each loaded once. A clip that cannot be loaded gives one warning and then
// reads as null every time.
class ClipLibrary {
 public:
  explicit ClipLibrary(std::string folder = "assets/audio") : folder_(std::move(folder)) {}
  std::shared_ptr<const AudioClip> Get(const std::string& name);
  // For clips made in code (tests, generated tones).
  void Add(std::shared_ptr<const AudioClip> clip);

 private:
  std::string folder_;
  std::map<std::string, std::shared_ptr<const AudioClip>> clips_;
};

using VoiceId = uint64_t;  // 0 is no voice

struct VoiceSettings {
  float volume = 1;
  float pitch = 1;  // 2 plays twice as fast and an octave up; 0 holds the voice still
  bool loop = false;
};

// Mixes voices into stereo float frames. Thread-safe: the audio device's thread mixes while the
// game's thread starts and stops voices.
class Mixer {
 public:
  explicit Mixer(int sampleRate = 48000) : sampleRate_(sampleRate) {}

  int SampleRate() const;
  void SetSampleRate(int sampleRate);

  // 0 when there is nothing to play.
  VoiceId Play(std::shared_ptr<const AudioClip> clip, VoiceSettings settings);
  void Stop(VoiceId voice);
  void Change(VoiceId voice, VoiceSettings settings);
  bool IsPlaying(VoiceId voice) const;
  size_t VoiceCount() const;
  // Scales everything mixed; 0 keeps every voice running silently, so a looping theme is heard
  // again, in time, when the volume comes back.
  void SetMasterVolume(float volume);
  float MasterVolume() const;

  // Writes `frames` stereo frames (2 × frames floats) and moves every voice on; voices that
  // reach their end are removed.
  void Mix(float* out, size_t frames);
  // Moves every voice on by `frames` exactly as Mix would, without making a sample: where no one
  // listens, clips still end on time.
  void Skip(size_t frames);

 private:
  struct Voice {
    VoiceId id;
    std::shared_ptr<const AudioClip> clip;
    double position;  // in frames of the clip
    VoiceSettings settings;
  };
  // Clip frames per output frame.
  double Step(const Voice& v) const;
  // Wraps a looping voice that ran past its end; false once a one-shot has ended.
  static bool Sounding(Voice& v, size_t length);
  void DropEnded();
  mutable std::mutex mutex_;
  int sampleRate_;
  float masterVolume_ = 1;
  VoiceId nextId_ = 1;
  std::vector<Voice> voices_;
};

// Where the mixer is heard; the SDL device is the one real output.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
};
// Null, after a warning, when no audio device can be opened.
std::unique_ptr<AudioOutput> OpenAudioDevice(Mixer& mixer);

struct AudioRecord {
  int64_t frame = 0;
  std::string source;  // path of the source's object when it played
  std::string clip;    // "" for none
  std::string mode;    // "play", "oneshot" or "stop"
  bool muted = false;  // asked for while the sound was off: nothing was heard
};

class AudioSystem : public EngineSystem {
 public:
  AudioSystem(Engine& engine, bool useDevice);
  ~AudioSystem() override;

  ClipLibrary clips;
  Mixer mixer;
  std::vector<AudioRecord> records;

  bool HasDevice() const { return output_ != nullptr; }
  // The player's sound switch. While muted the mixer is silent and every play, one-shot and stop
  // is still recorded, marked "muted" in the dump, so a run shows what the game asked for.
  void SetMuted(bool muted);
  bool Muted() const { return muted_; }
  void Record(const Component& source, const std::string& clip, const char* mode);

  void OnFrameEnd() override;
  void WriteDump(Json& dump) override;

 private:
  Engine& engine_;
  std::unique_ptr<AudioOutput> output_;
  bool muted_ = false;
  double pendingFrames_ = 0;
};

// Contract type "AudioSource". A source has one main voice (Play) and any number of one-shots
// layered over it; volume and pitch changes reach all of them from the next frame on.
class AudioSource : public Component {
 public:
  AssetRef<AudioKind> clip;
  float volume = 1;
  float pitch = 1;
  bool loop = false;
  bool playOnAwake = false;

  static void Reflect(TypeBuilder<AudioSource>& t);

  // Replaces what the main voice plays with `clip` from the start.
  void Play();
  // Plays `oneShot` once over whatever plays on this source; the scales multiply the source's
  // own volume and pitch, so one source can sound the same clip a little differently each time.
  void PlayOneShot(const AssetRef<AudioKind>& oneShot, float volumeScale = 1, float pitchScale = 1);
  // Silences everything playing on this source, one-shots included.
  void Stop();
  // Whether the main voice still plays (one-shots do not count).
  bool IsPlaying() const;
  // The main voice and the one-shots that still sound.
  size_t PlayingVoiceCount() const;

  void OnEnabled() override;
  void OnAfterFrame() override;
  void OnDisabled() override;

 private:
  AudioSystem* System() const;
  VoiceSettings Settings(bool looping, float volumeScale = 1, float pitchScale = 1) const;
  void Silence(AudioSystem& system);

  VoiceId main_ = 0;
  struct OneShot {
    VoiceId id;
    float volumeScale;
    float pitchScale;
  };
  std::vector<OneShot> oneShots_;
  float sentVolume_ = 1;
  float sentPitch_ = 1;
  bool sentLoop_ = false;
};

void RegisterAudioComponents();

}  // namespace ls
