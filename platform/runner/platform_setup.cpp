#include "platform/runner/platform_setup.h"

#include "platform/core/camera.h"

namespace ls {

struct Platform::Parts {
  Engine* engine = nullptr;
};

Platform::Platform() : parts(std::make_unique<Parts>()) {}
Platform::~Platform() = default;

std::optional<Vec2> Platform::UiCentre(SceneObject&) { return std::nullopt; }

void Platform::DeliverLink(const std::string& url) {
  Log::Warning("launch link not delivered (no link service in this build): " + url);
}

void Platform::WantScreenshot() {}

bool Platform::Screenshot(const std::string& path) {
  Log::Warning("screenshot not written (no renderer in this build): " + path);
  return false;
}

bool Platform::CloseRequested() const { return false; }

void RegisterPlatformComponents() { RegisterCoreComponents(); }

bool InstallPlatform(Engine& engine, const RunOptions&, Platform& platform, std::string&) {
  platform.parts->engine = &engine;
  return true;
}

bool HandOverLinks(const RunOptions&) { return false; }

}  // namespace ls
