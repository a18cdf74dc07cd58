// What a level sounds like beyond its music: the countdown's tick, the stings at its two ends,
// the enemies' own guns, and several of them firing in one frame without clamping the mix.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/game/level/level_fixture.h"

namespace lockshot::test {
namespace {

constexpr const char* kSounds =
    R"("countdownTick": "audio:countdown_tick", "successSting": "audio:success_sting",
       "failSting": "audio:fail_sting")";

class LevelSoundTest : public LevelTest {
 protected:
  ls::AudioSystem& Audio() { return *engine().GetSystem<ls::AudioSystem>(); }
  // Real seconds at which `clip` was started on the level's shared source.
  std::vector<double> PlayedAt(const std::string& clip) {
    std::vector<double> at;
    for (const ls::AudioRecord& r : Audio().records)
      if (r.clip == clip && r.source == "/Audio") at.push_back(r.frame / 60.0);
    return at;
  }
  // The loudest sample of the next `seconds` of the mix.
  float MixPeak(double seconds) {
    std::vector<float> out(static_cast<size_t>(seconds * Audio().mixer.SampleRate()) * 2);
    Audio().mixer.Mix(out.data(), out.size() / 2);
    float peak = 0;
    for (float s : out) peak = std::max(peak, std::abs(s));
    return peak;
  }
};

TEST_F(LevelSoundTest, TheCountdownTicksOnEverySecondItShows) {
  ASSERT_TRUE(LoadLevel(std::string(R"("countdownTime": 3, )") + kSounds));
  RealSeconds(7);
  // The prompt takes the first three seconds; then 3, 2 and 1 each show for a second.
  const std::vector<double> ticks = PlayedAt("countdown_tick");
  const std::vector<double> want = {3, 4, 5};
  ASSERT_EQ(ticks.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(ticks[i], want[i], 0.05) << i;
}

TEST_F(LevelSoundTest, EachEndOfALevelSoundsItsOwnSting) {
  struct Case {
    const char* name;
    void (*end)(GameManager&);
    size_t success, fail;
  } cases[] = {
      {"success", [](GameManager& gm) { gm.EndLevelSuccess(); }, 1, 0},
      {"failure", [](GameManager& gm) { gm.EndLevelFail(false); }, 0, 1},
      // A run restarted only to submit a stored score was never played: nothing to mourn.
      {"restarted run", [](GameManager& gm) { gm.EndLevelFail(true); }, 0, 0},
  };
  for (const Case& c : cases) {
    Restart();
    ASSERT_TRUE(LoadLevel(std::string(R"("countdownTime": 0, )") + kSounds));
    RealSeconds(1);
    c.end(GM());
    Frames(1);
    EXPECT_EQ(PlayedAt("success_sting").size(), c.success) << c.name;
    EXPECT_EQ(PlayedAt("fail_sting").size(), c.fail) << c.name;
  }
}

TEST_F(LevelSoundTest, EnemiesFireTheirOwnGunOrElseThePlayersShot) {
  auto gunman = [](const char* name, const char* fireSound) {
    return std::string(R"({"name": ")") + name + R"(", "components": [{"type": "NPC",
        "isPerson": true, "player": "@/Player#PlayerDeadZoneAim")" +
           (*fireSound ? std::string(R"(, "fireSound": ")") + fireSound + "\"" : "") + "}]}";
  };
  ASSERT_TRUE(LoadLevel("", gunman("Rifleman", "audio:rifle_shot") + ", " + gunman("Plain", ""),
                        R"("shootSound": "audio:pistol_heavy")"));
  Frames(2);
  for (const char* name : {"/Rifleman", "/Plain"}) Find<NPC>(name)->shootin = true;
  Frames(1);
  EXPECT_EQ(PlayedAt("rifle_shot").size(), 1u);
  EXPECT_EQ(PlayedAt("pistol_heavy").size(), 1u);
}

TEST_F(LevelSoundTest, OneClipStartedSeveralTimesInAFrameStaysUnderFullScale) {
  ASSERT_TRUE(LoadLevel(""));
  Frames(2);
  AudioHandler& handler = *Find<AudioHandler>("/Audio");
  ls::AudioSource& source = *Find<ls::AudioSource>("/Audio");
  const AudioClipRef rifle{"rifle_shot"};

  // Played plainly, three copies of the gun add up in phase past what the mixer can give.
  for (int i = 0; i < 3; ++i) source.PlayOneShot(rifle);
  EXPECT_GE(MixPeak(1.5), 0.999f) << "the fixture no longer shows the fault";
  source.Stop();

  for (int i = 0; i < 3; ++i) handler.PlayAudio(rifle);
  EXPECT_EQ(source.PlayingVoiceCount(), 3u) << "every shot is heard";
  EXPECT_LT(MixPeak(1.5), 0.95f);

  // The next frame's shot is a new one, at full level again.
  Frames(1);
  handler.PlayAudio(rifle);
  Frames(1);
  handler.PlayAudio(rifle);
  EXPECT_GT(MixPeak(0.1), 0.45f);
}

}  // namespace
}  // namespace lockshot::test
