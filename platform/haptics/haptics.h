#pragma once
// Haptic pulses: light, heavy, success and failure. Every pulse is recorded for the state dump;
// windowed runs also rumble a game controller when one is connected.
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

namespace ls {

enum class HapticKind { Light, Heavy, Success, Failure };

// "light", "heavy", "success", "failure".
const char* HapticKindName(HapticKind kind);

// Something that can be made to shake; the controller backend is one, tests bring their own.
class HapticsDevice {
 public:
  virtual ~HapticsDevice() = default;
  virtual void Rumble(HapticKind kind) = 0;
};

// The game-controller rumble. Opens the controller subsystem on its own, so it works with or
// without a window; destroy it before the window system shuts down.
std::unique_ptr<HapticsDevice> CreateControllerRumble();

class Haptics {
 public:
  // Headless runs pass false and never touch the device layer.
  explicit Haptics(bool useDevice = false);
  explicit Haptics(std::unique_ptr<HapticsDevice> device);
  ~Haptics();
  Haptics(const Haptics&) = delete;
  Haptics& operator=(const Haptics&) = delete;

  void Light() { Pulse(HapticKind::Light); }
  void Heavy() { Pulse(HapticKind::Heavy); }
  void Success() { Pulse(HapticKind::Success); }
  void Failure() { Pulse(HapticKind::Failure); }
  // While switched off (the player's haptics setting) a pulse neither shakes nor is recorded.
  void Pulse(HapticKind kind);
  void SetEnabled(bool enabled);
  bool Enabled() const;

  std::vector<HapticKind> Pulses() const;
  // Every pulse in order: ["light", "heavy", "success", "failure"].
  nlohmann::ordered_json ToJson() const;

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<HapticsDevice> device_;
  std::vector<HapticKind> pulses_;
  bool enabled_ = true;
};

}  // namespace ls
