/*
 * Checks that a pulse is recorded and also handed to the device, that switching off stops both,
 * and that SDL is started only when controller rumble is asked for. The device tests compare two
 * lists, the one Haptics keeps and the one RecordingDevice fills.
 */
#include "platform/haptics/haptics.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace ls {
namespace {

class RecordingDevice : public HapticsDevice {
 public:
  // The vector belongs to the test, since the device itself is moved into Haptics and can no
  // longer be reached from outside.
  explicit RecordingDevice(std::vector<HapticKind>* rumbles) : rumbles_(rumbles) {}
  void Rumble(HapticKind kind) override { rumbles_->push_back(kind); }

 private:
  std::vector<HapticKind>* rumbles_;
};

TEST(HapticsTest, PulsesAreRecordedInOrderAndReachTheDevice) {
  std::vector<HapticKind> rumbles;
  Haptics haptics(std::make_unique<RecordingDevice>(&rumbles));
  haptics.Light();
  haptics.Heavy();
  haptics.Success();
  haptics.Failure();
  haptics.Pulse(HapticKind::Light);
  EXPECT_EQ(haptics.ToJson(),
            nlohmann::ordered_json::parse(R"(["light","heavy","success","failure","light"])"));
  EXPECT_EQ(rumbles, haptics.Pulses());
}

TEST(HapticsTest, SwitchedOffPulsesNeitherShakeNorAreRecorded) {
  std::vector<HapticKind> rumbles;
  Haptics haptics(std::make_unique<RecordingDevice>(&rumbles));
  haptics.SetEnabled(false);
  haptics.Heavy();
  haptics.Success();
  EXPECT_FALSE(haptics.Enabled());
  haptics.SetEnabled(true);
  // Only this pulse may appear: the two sent while switched off are dropped, not held back until
  // later.
  haptics.Light();
  EXPECT_EQ(haptics.ToJson(), nlohmann::ordered_json::parse(R"(["light"])"));
  EXPECT_EQ(rumbles, std::vector<HapticKind>{HapticKind::Light});
}

TEST(HapticsTest, HeadlessNeverStartsSdl) {
  Haptics haptics(false);
  haptics.Heavy();
  EXPECT_EQ(haptics.ToJson(), nlohmann::ordered_json::parse(R"(["heavy"])"));
  // SDL_WasInit returns the mask of running subsystems, so zero means that not one was started.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}

// No controller is plugged into a test machine: the pulses must still be recorded, and the
// device layer must be given back when the haptics go.
TEST(HapticsTest, ControllerRumbleWithoutAControllerIsHarmless) {
  {
    Haptics haptics(true);
    haptics.Success();
    haptics.Failure();
    EXPECT_EQ(haptics.Pulses().size(), 2u);
  }
  EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
}

}  // namespace
}  // namespace ls
