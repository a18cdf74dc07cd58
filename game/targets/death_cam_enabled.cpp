#include "game/targets/death_cam_enabled.h"

#include "platform/core/camera.h"
#include "platform/tween/tween.h"

namespace lockshot {

namespace {
constexpr float kWideFieldOfView = 76;
constexpr float kZoomSeconds = 0.5f;
}  // namespace

void DeathCamEnabled::OnFirstFrame() {
  ls::Engine& engine = GetEngine();
  ls::Camera* main = ls::Camera::Main(engine);
  ls::Camera* own = Object().Find<ls::Camera>();
  if (!own) {
    ls::Log::Error("DeathCamEnabled on " + engine.PathOf(&Object()) + ": no Camera to widen");
    return;
  }
  // Without a main camera there is nothing to match: widen from where this camera stands.
  const float from = main ? main->fieldOfView : own->fieldOfView;
  engine.Require<ls::TweenSystem>()
      .Value(from, kWideFieldOfView, kZoomSeconds, [this](float v) { CameraZoom(v); })
      .LinkTo(*this);
}

void DeathCamEnabled::CameraZoom(float x) {
  if (ls::Camera* own = Object().Find<ls::Camera>()) own->fieldOfView = x;
}

}  // namespace lockshot
