// The SDL side of sound: reading WAV files and the output device.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/audio/audio.h"
#include "platform/core/log.h"

namespace ls {

std::shared_ptr<AudioClip> LoadWavClip(const std::string& path, std::string& error) {
  SDL_AudioSpec wav;
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  // Reading a file needs no SDL_Init, so headless runs never start the audio subsystem.
  if (!SDL_LoadWAV(path.c_str(), &wav, &buffer, &length)) {
    error = SDL_GetError();
    return nullptr;
  }
  const int channels = wav.channels >= 2 ? 2 : 1;
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_F32SYS,
                        static_cast<Uint8>(channels), wav.freq) < 0) {
    error = SDL_GetError();
    SDL_FreeWAV(buffer);
    return nullptr;
  }
  // Clips are read while a scene loads, on the way to the first frame: the work buffer is left
  // uninitialised and the floats copied once, rather than zeroed and then overwritten.
  std::unique_ptr<Uint8[]> work(new Uint8[std::max<size_t>(
      1, static_cast<size_t>(length) * static_cast<size_t>(cvt.len_mult))]);
  if (length > 0) std::memcpy(work.get(), buffer, length);
  SDL_FreeWAV(buffer);
  cvt.buf = work.get();
  cvt.len = static_cast<int>(length);
  if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) {
    error = SDL_GetError();
    return nullptr;
  }
  const size_t bytes = cvt.needed ? static_cast<size_t>(cvt.len_cvt) : length;
  auto clip = std::make_shared<AudioClip>();
  clip->sampleRate = wav.freq;
  clip->channels = channels;
  const float* samples = reinterpret_cast<const float*>(work.get());
  clip->samples.assign(samples, samples + bytes / sizeof(float));
  return clip;
}

namespace {

class SdlAudioDevice : public AudioOutput {
 public:
  explicit SdlAudioDevice(Mixer& mixer) : mixer_(mixer) {}
  ~SdlAudioDevice() override {
    if (device_) SDL_CloseAudioDevice(device_);
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      Log::Warning(std::string("no sound: the audio system did not start: ") + SDL_GetError());
      return false;
    }
    initialised_ = true;
    SDL_AudioSpec want{};
    want.freq = mixer_.SampleRate();
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlAudioDevice::Fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Only the rate may differ: SDL converts format and channels for us.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!device_) {
      Log::Warning(std::string("no sound: no audio device: ") + SDL_GetError());
      return false;
    }
    mixer_.SetSampleRate(have.freq);
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

 private:
  static void SDLCALL Fill(void* self, Uint8* stream, int len) {
    auto* d = static_cast<SdlAudioDevice*>(self);
    d->mixer_.Mix(reinterpret_cast<float*>(stream), static_cast<size_t>(len) / (2 * sizeof(float)));
  }

  Mixer& mixer_;
  SDL_AudioDeviceID device_ = 0;
  bool initialised_ = false;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenAudioDevice(Mixer& mixer) {
  auto device = std::make_unique<SdlAudioDevice>(mixer);
  if (!device->Open()) return nullptr;
  return device;
}

}  // namespace ls
