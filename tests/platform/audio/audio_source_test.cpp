#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/audio/audio.h"
#include "platform/core/log.h"

namespace ls {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// A headless engine with sound, on the game's own clips.
class AudioSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAudioComponents();
    engine.assets.root = std::string(LOCKSHOT_TEST_SOURCE) + "/assets";
    audio = engine.AddSystem(std::make_unique<AudioSystem>(engine, /*useDevice=*/false));
    object = engine.CreateObject("Audio");
    source = object->Add<AudioSource>();
    source->clip.name = "heartbeat";
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Step(kFrame);
  }
  static std::vector<std::string> Warnings() {
    std::vector<std::string> texts;
    for (const LogLine& l : Log::Lines())
      if (l.level == LogLevel::Warning) texts.push_back(l.text);
    return texts;
  }
  Json Records() {
    Json dump = Json::object();
    audio->WriteDump(dump);
    return dump["audio"];
  }

  Engine engine;
  AudioSystem* audio = nullptr;
  SceneObject* object = nullptr;
  AudioSource* source = nullptr;
};

TEST_F(AudioSourceTest, OneShotLayersOverThePlayingClipAndStopSilencesBoth) {
  Frames(1);
  source->Play();
  Frames(1);
  source->PlayOneShot({"shot"});
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_EQ(source->PlayingVoiceCount(), 2u);
  Frames(2);
  EXPECT_EQ(source->PlayingVoiceCount(), 2u);

  source->Stop();
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_EQ(source->PlayingVoiceCount(), 0u);
  EXPECT_EQ(audio->mixer.VoiceCount(), 0u);
  EXPECT_EQ(Records(), Json::parse(R"([
    {"frame": 1, "source": "/Audio", "clip": "heartbeat", "mode": "play"},
    {"frame": 2, "source": "/Audio", "clip": "shot", "mode": "oneshot"},
    {"frame": 4, "source": "/Audio", "clip": "heartbeat", "mode": "stop"}])"));
}

TEST_F(AudioSourceTest, PlayReplacesTheMainVoiceButKeepsOneShots) {
  source->PlayOneShot({"explosion"});
  source->Play();
  source->clip.name = "main_music";
  source->Play();
  EXPECT_EQ(source->PlayingVoiceCount(), 2u);
  EXPECT_EQ(audio->mixer.VoiceCount(), 2u);
}

TEST_F(AudioSourceTest, HeadlessClipsEndOnTimeAndFollowPitchChanges) {
  // The shot lasts 0.35 s: 21 frames of 1/60 s.
  source->PlayOneShot({"shot"});
  Frames(20);
  EXPECT_EQ(source->PlayingVoiceCount(), 1u);
  Frames(2);
  EXPECT_EQ(source->PlayingVoiceCount(), 0u);

  // The 2 s heartbeat at pitch 2, set after it started, is over after 1 s.
  source->Play();
  source->pitch = 2;
  Frames(59);
  EXPECT_TRUE(source->IsPlaying());
  Frames(2);
  EXPECT_FALSE(source->IsPlaying());

  source->loop = true;
  source->Play();
  Frames(300);
  EXPECT_TRUE(source->IsPlaying());
}

TEST_F(AudioSourceTest, AOneShotsPitchScaleMultipliesTheSourcesPitch) {
  // The 0.35 s shot, as frames of 1/60 s it still sounds for and frames by which it is over.
  struct Case {
    float sourcePitch, scale;
    int stillPlaying, over;
  } cases[] = {
      {1, 2, 9, 12},      // 0.175 s
      {1, 0.5f, 41, 43},  // 0.7 s
      {2, 0.5f, 20, 22},  // back to 0.35 s
  };
  for (const Case& c : cases) {
    source->pitch = c.sourcePitch;
    Frames(1);
    source->PlayOneShot({"shot"}, 1, c.scale);
    Frames(c.stillPlaying);
    EXPECT_EQ(source->PlayingVoiceCount(), 1u) << c.sourcePitch << " x " << c.scale;
    Frames(c.over - c.stillPlaying);
    EXPECT_EQ(source->PlayingVoiceCount(), 0u) << c.sourcePitch << " x " << c.scale;
  }
  // A change of the source's pitch while it sounds keeps the one-shot's own scale.
  source->pitch = 1;
  Frames(1);
  source->PlayOneShot({"shot"}, 1, 0.5f);
  source->pitch = 2;
  Frames(20);
  EXPECT_EQ(source->PlayingVoiceCount(), 1u);
  Frames(2);
  EXPECT_EQ(source->PlayingVoiceCount(), 0u);
}

TEST_F(AudioSourceTest, SwitchingOffSilencesWithoutARecordedStop) {
  source->Play();
  source->PlayOneShot({"shot"});
  object->SetActive(false);
  EXPECT_EQ(audio->mixer.VoiceCount(), 0u);
  EXPECT_EQ(Records().size(), 2u);
}

TEST_F(AudioSourceTest, MissingClipIsRecordedButPlaysNothing) {
  Log::SetEcho(false);
  source->clip.name = "no_such_clip";
  source->Play();
  source->PlayOneShot({});
  Log::SetEcho(true);
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_EQ(Records(), Json::parse(R"([
    {"frame": 0, "source": "/Audio", "clip": "no_such_clip", "mode": "play"},
    {"frame": 0, "source": "/Audio", "clip": null, "mode": "oneshot"}])"));
}

TEST_F(AudioSourceTest, SceneFileSetsTheFieldsAndPlayOnAwakeStartsIt) {
  auto root = std::filesystem::temp_directory_path() /
              ("lockshot-audio-scene-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "scenes");
  std::filesystem::create_directory_symlink(
      std::filesystem::path(LOCKSHOT_TEST_SOURCE) / "assets/audio", root / "audio");
  std::ofstream(root / "scenes/Music.json") << R"({"name": "Music", "objects": [
    {"name": "Speaker", "components": [{"type": "AudioSource", "clip": "audio:main_music",
      "volume": 0.5, "pitch": 1.5, "loop": true, "playOnAwake": true}]}]})";
  engine.assets.root = root.string();
  std::string error;
  ASSERT_TRUE(engine.LoadSceneNow("Music", &error)) << error;
  std::filesystem::remove_all(root);

  auto* speaker = engine.FindActiveObject("Speaker")->Find<AudioSource>();
  ASSERT_TRUE(speaker);
  EXPECT_EQ(speaker->volume, 0.5f);
  EXPECT_EQ(speaker->pitch, 1.5f);
  EXPECT_TRUE(speaker->loop);
  EXPECT_TRUE(speaker->IsPlaying());
  Json fields = engine.DumpComponent(*speaker)["fields"];
  EXPECT_EQ(fields, Json::parse(R"({"clip": "audio:main_music", "volume": 0.5, "pitch": 1.5,
                                    "loop": true, "playOnAwake": true})"));
  EXPECT_EQ(Records().back()["source"], "/Speaker");
}

// A component that spawns a template later, as a gun spawns its bullets.
struct Spawner : Component {
  TemplateRef spawns;
  static void Reflect(TypeBuilder<Spawner>& t) { t.Field("spawns", &Spawner::spawns); }
};

// The clips a scene names, and those of the templates it may spawn, are read while it loads: a
// level's frame never waits for the disk when a sound first plays. Spoiling the clip files after
// the load shows that nothing is read later.
TEST_F(AudioSourceTest, ClipsNamedByASceneAndItsTemplatesAreReadWhenItLoads) {
  if (!ComponentRegistry::Global().Find("AudioTestSpawner"))
    ComponentRegistry::Global().Register<Spawner>("AudioTestSpawner");
  namespace fs = std::filesystem;
  const fs::path root =
      fs::temp_directory_path() / ("lockshot-audio-preload-" + std::to_string(::getpid()));
  const fs::path shipped = fs::path(LOCKSHOT_TEST_SOURCE) / "assets/audio";
  fs::create_directories(root / "scenes");
  fs::create_directories(root / "templates");
  fs::create_directories(root / "audio");
  fs::copy_file(shipped / "shot.wav", root / "audio/sting.wav");
  fs::copy_file(shipped / "heartbeat.wav", root / "audio/gun.wav");
  std::ofstream(root / "audio/broken.wav") << "RIFF but not really a wave file";
  std::ofstream(root / "templates/Gun.json") << R"({"name": "Gun", "root": {"name": "Gun",
    "components": [{"type": "AudioSource", "clip": "audio:gun"}]}})";
  std::ofstream(root / "scenes/Level.json") << R"({"name": "Level", "objects": [
    {"name": "Speaker", "components": [{"type": "AudioSource", "clip": "audio:sting"},
      {"type": "AudioSource", "clip": "audio:broken"},
      {"type": "AudioTestSpawner", "spawns": "template:Gun"}]}]})";
  engine.assets.root = root.string();
  audio->clips = ClipLibrary((root / "audio").string());
  Log::SetEcho(false);
  Log::Clear();
  std::string error;
  const bool loaded = engine.LoadSceneNow("Level", &error);
  const std::vector<std::string> loadWarnings = Warnings();
  for (const char* clip : {"sting", "gun"})
    std::ofstream(root / "audio" / (std::string(clip) + ".wav")) << "no longer a wave file";
  ASSERT_TRUE(loaded) << error;
  // The unreadable clip warns once, while the scene loads, and not again when it is played.
  ASSERT_EQ(loadWarnings.size(), 1u);
  EXPECT_NE(loadWarnings[0].find("broken.wav: cannot be played: "), std::string::npos)
      << loadWarnings[0];

  SceneObject* speaker = engine.FindActiveObject("Speaker");
  ASSERT_TRUE(speaker);
  std::vector<AudioSource*> sources;
  for (auto& c : speaker->Components())
    if (auto* s = dynamic_cast<AudioSource*>(c.get())) sources.push_back(s);
  ASSERT_EQ(sources.size(), 2u);
  sources[0]->Play();
  sources[1]->Play();
  EXPECT_TRUE(sources[0]->IsPlaying());
  EXPECT_FALSE(sources[1]->IsPlaying());

  SceneObject* gun = engine.Copy(speaker->Find<Spawner>()->spawns);
  ASSERT_TRUE(gun);
  AudioSource* gunSource = gun->Find<AudioSource>();
  gunSource->Play();
  EXPECT_TRUE(gunSource->IsPlaying());
  Log::SetEcho(true);
  EXPECT_EQ(Warnings(), loadWarnings);
  fs::remove_all(root);
}

// The player's sound switch: nothing is heard while muted, what the game asks for is still
// recorded and marked, and a looping voice is heard again, in time, once sound is back.
TEST_F(AudioSourceTest, MutedSoundIsSilentButRecordedAndALoopComesBack) {
  source->loop = true;
  audio->SetMuted(true);
  Frames(1);
  source->Play();
  source->PlayOneShot({"shot"});
  std::vector<float> out(2 * 256);
  audio->mixer.Mix(out.data(), 256);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return s == 0; }));
  EXPECT_TRUE(source->IsPlaying());

  audio->SetMuted(false);
  source->Stop();
  EXPECT_EQ(Records(), Json::parse(R"([
    {"frame": 1, "source": "/Audio", "clip": "heartbeat", "mode": "play", "muted": true},
    {"frame": 1, "source": "/Audio", "clip": "shot", "mode": "oneshot", "muted": true},
    {"frame": 1, "source": "/Audio", "clip": "heartbeat", "mode": "stop"}])"));

  source->Play();
  audio->SetMuted(true);
  audio->SetMuted(false);
  audio->mixer.Mix(out.data(), 256);
  EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](float s) { return s != 0; }));
}

}  // namespace
}  // namespace ls
