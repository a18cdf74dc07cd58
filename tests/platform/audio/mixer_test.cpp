#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/audio/audio.h"
#include "platform/core/log.h"

namespace ls {
namespace {

std::shared_ptr<AudioClip> Constant(size_t frames, int rate, int channels = 1, float value = 0.5f) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = "constant";
  clip->sampleRate = rate;
  clip->channels = channels;
  clip->samples.assign(frames * static_cast<size_t>(channels), value);
  return clip;
}

// Mixes in device-sized blocks until the voice has ended; the number of frames that sounded.
size_t SoundingFrames(Mixer& mixer, VoiceId voice) {
  std::vector<float> block(2 * 256);
  size_t sounding = 0;
  for (int round = 0; round < 1000 && mixer.IsPlaying(voice); ++round) {
    mixer.Mix(block.data(), 256);
    for (size_t f = 0; f < 256; ++f) sounding += block[2 * f] != 0.0f ? 1 : 0;
  }
  return sounding;
}

TEST(Mixer, PitchAndSampleRateSetThePlayingTime) {
  struct Case {
    float pitch;
    int clipRate;
    size_t frames;  // at the mixer's 48000 Hz
  };
  const Case cases[] = {
      {1.0f, 48000, 4800},
      {2.0f, 48000, 2400},
      {0.5f, 48000, 9600},
      // A clip at half the mixer's rate still lasts its 0.1 s.
      {1.0f, 24000, 4800},
      {2.0f, 24000, 2400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("pitch " + std::to_string(c.pitch) + " at " + std::to_string(c.clipRate));
    Mixer mixer(48000);
    const size_t clipFrames = static_cast<size_t>(c.clipRate) / 10;  // 0.1 s
    VoiceId voice = mixer.Play(Constant(clipFrames, c.clipRate), {1.0f, c.pitch, false});
    ASSERT_NE(voice, 0u);
    EXPECT_NEAR(double(SoundingFrames(mixer, voice)), double(c.frames), 1.0);
    EXPECT_EQ(mixer.VoiceCount(), 0u);
  }
}

TEST(Mixer, VoicesAddUpWithTheirVolumes) {
  Mixer mixer(48000);
  VoiceId a = mixer.Play(Constant(1000, 48000, 1, 0.5f), {0.5f, 1, false});
  VoiceId b = mixer.Play(Constant(1000, 48000, 2, 0.2f), {1.0f, 1, true});
  std::vector<float> out(2 * 10);
  mixer.Mix(out.data(), 10);
  EXPECT_FLOAT_EQ(out[0], 0.25f + 0.2f);
  EXPECT_FLOAT_EQ(out[1], 0.25f + 0.2f);

  mixer.Change(b, {2.0f, 1, true});
  mixer.Stop(a);
  mixer.Mix(out.data(), 10);
  EXPECT_FLOAT_EQ(out[0], 0.4f);
  // A looping voice goes on past its end.
  std::vector<float> longer(2 * 5000);
  mixer.Mix(longer.data(), 5000);
  EXPECT_TRUE(mixer.IsPlaying(b));
  EXPECT_FLOAT_EQ(longer.back(), 0.4f);
  EXPECT_FALSE(mixer.IsPlaying(a));
  EXPECT_EQ(mixer.Play(nullptr, {}), 0u);
  EXPECT_EQ(mixer.Play(Constant(0, 48000), {}), 0u);
}

// Where no one listens the voices are skipped, not mixed: they must end, wrap and go on exactly as
// heard ones do, or a headless run's clips would end on other frames than a played one's.
TEST(Mixer, SkippedVoicesMoveOnAsMixedOnes) {
  struct Case {
    const char* name;
    size_t clipFrames;
    int clipRate;
    VoiceSettings settings;
  };
  const Case cases[] = {
      {"one-shot", 1000, 48000, {1.0f, 1.0f, false}},
      {"pitched one-shot at another rate", 3000, 44100, {1.0f, 1.37f, false}},
      {"loop that wraps between blocks", 700, 48000, {0.5f, 1.1f, true}},
      {"stopped pitch", 500, 48000, {1.0f, 0.0f, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A ramp, so that a read position one sample off shows in the samples.
    auto clip = Constant(c.clipFrames, c.clipRate);
    for (size_t i = 0; i < clip->samples.size(); ++i)
      clip->samples[i] = float(i) / float(clip->samples.size());
    Mixer heard(48000), skipped(48000);
    const VoiceId a = heard.Play(clip, c.settings);
    const VoiceId b = skipped.Play(clip, c.settings);
    std::vector<float> out(2 * 800), next(2 * 800), nextSkipped(2 * 800);
    // Frames of a 60 Hz game at 48000 Hz, one of them short, then a look at where each voice is.
    for (size_t frames : {800, 800, 13, 800, 800}) {
      heard.Mix(out.data(), frames);
      skipped.Skip(frames);
      ASSERT_EQ(heard.IsPlaying(a), skipped.IsPlaying(b));
    }
    heard.Mix(next.data(), 800);
    skipped.Mix(nextSkipped.data(), 800);
    EXPECT_EQ(next, nextSkipped);
    EXPECT_EQ(heard.VoiceCount(), skipped.VoiceCount());
  }
}

class ClipLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    Log::Clear();
  }
  void TearDown() override { Log::SetEcho(true); }
  static size_t Warnings() {
    size_t n = 0;
    for (const LogLine& l : Log::Lines()) n += l.level == LogLevel::Warning;
    return n;
  }
};

TEST_F(ClipLibraryTest, LoadsTheGameClipsAsFloats) {
  ClipLibrary library(std::string(LOCKSHOT_TEST_SOURCE) + "/assets/audio");
  auto shot = library.Get("shot");
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot, library.Get("shot"));  // cached
  EXPECT_EQ(shot->name, "shot");
  EXPECT_EQ(shot->channels, 1);
  EXPECT_EQ(shot->sampleRate, 16000);
  EXPECT_NEAR(shot->Seconds(), 0.35, 1e-3);
  float peak = 0;
  for (float s : shot->samples) peak = std::max(peak, std::abs(s));
  EXPECT_GT(peak, 0.1f);
  EXPECT_LE(peak, 1.0f);
  for (const char* name :
       {"heartbeat", "explosion", "glass_break", "suspense_music", "main_music", "end_music"})
    EXPECT_TRUE(library.Get(name)) << name;
  EXPECT_EQ(Warnings(), 0u);
}

// Every clip the game ships, as the game loads it: mono, music-sized rates, and a peak under
// full scale, since the level mixes all of them on one source and the mixer clamps what sums
// past it. The folder stays small enough to ship.
TEST_F(ClipLibraryTest, EveryShippedClipLoadsMonoAndPeaksBelowFullScale) {
  const std::filesystem::path folder = std::filesystem::path(LOCKSHOT_TEST_SOURCE) / "assets/audio";
  ClipLibrary library(folder.string());
  uintmax_t bytes = 0;
  bool any = false;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string file = entry.path().filename().string();
    if (entry.path().extension() != ".wav") {
      ADD_FAILURE() << file << " is not a clip";
      continue;
    }
    bytes += entry.file_size();
    any = true;
    auto clip = library.Get(entry.path().stem().string());
    ASSERT_TRUE(clip) << file;
    EXPECT_EQ(clip->channels, 1) << file;
    EXPECT_LE(clip->sampleRate, 22050) << file;
    EXPECT_GT(clip->Seconds(), 0.05) << file;
    float peak = 0;
    for (float s : clip->samples) peak = std::max(peak, std::abs(s));
    EXPECT_LT(peak, 0.9f) << file << " leaves no headroom";
    EXPECT_GT(peak, 0.1f) << file << " is all but silent";
  }
  EXPECT_TRUE(any);
  EXPECT_LT(bytes, 4u << 20);
  EXPECT_EQ(Warnings(), 0u);
}

TEST_F(ClipLibraryTest, BadOrMissingClipWarnsOnceAndReadsAsNone) {
  auto folder =
      std::filesystem::temp_directory_path() / ("lockshot-audio-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "broken.wav") << "RIFF but not really a wave file";
  ClipLibrary library(folder.string());
  for (const char* name : {"broken", "missing", "../escape"}) {
    SCOPED_TRACE(name);
    Log::Clear();
    EXPECT_FALSE(library.Get(name));
    EXPECT_FALSE(library.Get(name));
    EXPECT_EQ(Warnings(), 1u);
    if (std::string(name) == "broken") {
      EXPECT_NE(Log::Lines()[0].text.find("broken.wav: cannot be played: "), std::string::npos)
          << Log::Lines()[0].text;
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ls
