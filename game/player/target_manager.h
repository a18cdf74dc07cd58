#pragma once
// The lock manager: turns touches into locked targets, in lock order, each with a crosshair
// marker that follows its target on screen. Drag mode locks what the screen centre shows when
// the finger lifts; tap mode locks what a finger is on (lockable layer only) during aiming.
#include <vector>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace lockshot {

class ActivateRagdoll;
class GameManager;
class PlayerDeadZoneAim;

class TargetManager : public ls::Component {
 public:
  ls::ComponentRef<GameManager> GM;
  ls::ComponentRef<ActivateRagdoll> ragdollList;
  int32_t targetMask = -1;  // all layers
  ls::ComponentRef<ls::UiRect> rectTransform;
  ls::ComponentRef<ls::UiGraphic> canvasRenderer;
  ls::ObjectRef target;
  ls::Vec3 Xoffset{0};
  ls::Vec3 initialXScale{0};
  ls::Vec3 largeXScale{0};
  ls::ComponentRef<PlayerDeadZoneAim> player;
  std::vector<ls::ObjectRef> targets;
  ls::TemplateRef aimPrefab;
  std::vector<ls::ObjectRef> crossList;
  ls::ObjectRef canvas;
  ls::TemplateRef hoverTarget;
  ls::ObjectRef hoverTargetObj;
  ls::Vec2 startPos{0};
  ls::Vec2 direction{0};
  bool tarCamActive = false;
  bool isTargetin = true;

  static constexpr int kTapLockLayer = 8;
  // Where a locked drag-mode target's colliders go, so that the centre ray can pass them when
  // the scene's mask leaves this layer out.
  static constexpr int kLockedLayer = 0;
  static constexpr float kMarkerShrinkSeconds = 0.3f;

  static void Reflect(ls::TypeBuilder<TargetManager>& t);

  void OnFirstFrame() override;
  void OnFrame() override;
  void DeadEye(bool state);

 private:
  void FindDragCandidate();
  void FindTapCandidate();
  void DestroyHover();
};

}  // namespace lockshot
