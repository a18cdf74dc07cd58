// Game-controller rumble through SDL: the only file of the haptics module that knows SDL.
#include <SDL.h>

#include <string>

#include "platform/core/log.h"
#include "platform/haptics/haptics.h"

namespace ls {
namespace {

struct RumblePattern {
  Uint16 lowMotor;
  Uint16 highMotor;
  Uint32 milliseconds;
};

// A tick for a lock, a thump for a hit, a bright buzz for success, a long low one for failure.
RumblePattern PatternOf(HapticKind kind) {
  switch (kind) {
    case HapticKind::Light:
      return {0x2000, 0x6000, 30};
    case HapticKind::Heavy:
      return {0xFFFF, 0xC000, 90};
    case HapticKind::Success:
      return {0x3000, 0xB000, 140};
    case HapticKind::Failure:
      return {0xD000, 0x1000, 260};
  }
  return {0, 0, 0};
}

class ControllerRumble final : public HapticsDevice {
 public:
  ControllerRumble() {
    started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!started_) {
      Log::Warning(std::string("Haptics: no game controller support (") + SDL_GetError() + ")");
    }
  }

  ~ControllerRumble() override {
    // After the window system shut SDL down, the controller is already closed.
    if (controller_ && SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_GameControllerClose(controller_);
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }

  void Rumble(HapticKind kind) override {
    if (!started_ || !SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
    SDL_GameController* controller = Connected();
    if (!controller) return;
    RumblePattern p = PatternOf(kind);
    // A controller without motors refuses the rumble; there is nothing to tell the player.
    SDL_GameControllerRumble(controller, p.lowMotor, p.highMotor, p.milliseconds);
  }

 private:
  // The controller in use, reopening another one after it was unplugged.
  SDL_GameController* Connected() {
    if (controller_ && SDL_GameControllerGetAttached(controller_)) return controller_;
    if (controller_) SDL_GameControllerClose(controller_);
    controller_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks() && !controller_; ++i) {
      if (SDL_IsGameController(i)) controller_ = SDL_GameControllerOpen(i);
    }
    return controller_;
  }

  bool started_ = false;
  SDL_GameController* controller_ = nullptr;
};

}  // namespace

std::unique_ptr<HapticsDevice> CreateControllerRumble() {
  return std::make_unique<ControllerRumble>();
}

}  // namespace ls
