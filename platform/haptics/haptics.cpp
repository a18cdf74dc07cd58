/*
 * Records requested pulses in order and forwards each to a rumble device if there is one, so the
 * record works without hardware. One mutex guards the switch and the list.
 */
#include "platform/haptics/haptics.h"

namespace ls {

const char* HapticKindName(HapticKind kind) {
  switch (kind) {
    case HapticKind::Light:
      return "light";
    case HapticKind::Heavy:
      return "heavy";
    case HapticKind::Success:
      return "success";
    case HapticKind::Failure:
      return "failure";
  }
  // A value matching no case still gets a name, so callers never receive null.
  return "light";
}

Haptics::Haptics(bool useDevice) {
  if (useDevice) device_ = CreateControllerRumble();
}

Haptics::Haptics(std::unique_ptr<HapticsDevice> device) : device_(std::move(device)) {}

Haptics::~Haptics() = default;

void Haptics::Pulse(HapticKind kind) {
  std::lock_guard lock(mutex_);
  // A pulse requested while disabled is dropped, neither recorded nor played later.
  if (!enabled_) return;
  pulses_.push_back(kind);
  if (device_) device_->Rumble(kind);
}

void Haptics::SetEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
}

bool Haptics::Enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

std::vector<HapticKind> Haptics::Pulses() const {
  std::lock_guard lock(mutex_);
  return pulses_;
}

nlohmann::ordered_json Haptics::ToJson() const {
  std::lock_guard lock(mutex_);
  // Made an array explicitly, so that no pulses gives [] and not null.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (HapticKind kind : pulses_) out.push_back(HapticKindName(kind));
  return out;
}

}  // namespace ls
