#pragma once
// The player controller on the player's rig: the camera pivot, the body and weapon animations,
// the shot effects and the flags that carry a level through its shooting phases. Drag mode turns
// the view with the finger; tap mode pans once towards a preset point when aiming starts.
#include <cstdint>
#include <vector>

#include "game/level/audio_handler.h"
#include "game/player/shot_steps.h"
#include "platform/animation/animation_state_machine.h"
#include "platform/core/engine.h"
#include "platform/tween/tween.h"

namespace lockshot {

class GameManager;
class TargetManager;
class UI_Manager;

class PlayerDeadZoneAim : public ls::Component {
 public:
  bool ridesHorse = false;
  ls::ComponentRef<ls::AnimationStateMachine> anim;
  ls::ComponentRef<ls::AnimationStateMachine> pistolAnim;
  bool mouseLookEnabled = true;
  ls::ObjectRef camHolder;
  ls::Quat initialCamTr{1, 0, 0, 0};
  ls::Quat initialHorseCamTr{1, 0, 0, 0};
  ls::ObjectRef cinematicCamTarget;
  float cinematicCamAnimDuration = 0;
  ls::Tween CinematicTween;
  bool isTweeningCinematicaly = false;
  bool useKillCam = false;
  bool aiming = false;
  bool deadeye = false;
  bool canShoot = true;
  bool lookedAt = false;
  bool enemiesleft = true;
  bool saved = false;
  bool canMouseLook = false;
  float shootinExecutionSpeed = 0.4f;
  float t = 0;
  int32_t bonusTargetHit = 0;
  ls::ComponentRef<UI_Manager> UI;
  ls::ComponentRef<TargetManager> targMan;
  ls::ComponentRef<GameManager> GM;
  ls::Vec2 _mouseAbsolute{0, 0};
  ls::Vec2 _smoothMouse{0, 0};
  ls::Vec2 clampInDegrees{360, 180};
  bool lockCursor = false;
  ls::Vec2 sensitivity{0.5f, 0.5f};
  ls::Vec2 smoothing{3, 3};
  ls::Vec2 targetDirection{0, 0};
  ls::TemplateRef GunShotFX;
  ls::TemplateRef HeadShotFX;
  ls::TemplateRef BodyShotFX;
  ls::TemplateRef LimbShotFX;
  ls::TemplateRef PistolShotFX;
  ls::TemplateRef PropShotFX;
  ls::TemplateRef TrapShotFX;
  ls::TemplateRef AttackFX;
  ls::TemplateRef ImpactFX;
  ls::TemplateRef ImpactBloodFX;
  ls::ObjectRef SmokeFX;
  ls::ObjectRef flashPoint;
  ls::ObjectRef bulletCamPoint;
  ls::TemplateRef BulletCam;
  ls::ObjectRef lastBullet;
  bool isShot = false;
  bool died = false;
  ls::ObjectRef deathCam;
  AudioClipRef shootSound;
  AudioClipRef otherSound;
  // Pitches the shots of a sequence take in turn, so a run of shots is not one sound repeated;
  // none plays each at the source's own pitch.
  std::vector<float> shootPitches;
  ls::ComponentRef<AudioHandler> aHandler;
  bool reloading = false;

  static void Reflect(ls::TypeBuilder<PlayerDeadZoneAim>& t);

  void OnFirstFrame() override;
  void OnFrame() override;
  // The drag-mode look-around, once per frame.
  void MouseLook();
  // The return fire: the living enemies taunt and fire, then the player is shot or the level
  // succeeds. A new routine bound to this controller, meant to be started once per level.
  ls::Routine GetShot();

  // Fixed values of the return fire: the zoom onto the enemy it turns to, how far above that
  // enemy's position the view looks, and how long a survived fire lingers before the level ends.
  static constexpr float kReturnFireFieldOfView = 45;
  static constexpr float kReturnFireZoomSeconds = 0.5f;
  static constexpr float kLookAboveEnemy = 2;
  static constexpr float kSurvivedSeconds = 2;

  // The plan of the last shot sequence built, and its timeline (dead once it has played).
  const ShotPlan& LastShotPlan() const { return lastShotPlan_; }
  const ls::Timeline& ShotTimeline() const { return shotTimeline_; }

 private:
  // Once aiming is done with targets locked: the locked shots as one timeline, started now.
  void StartShotSequence();
  // Once aiming is done and the lock list is empty: the return fire, started once per level.
  void StartReturnFire();
  // The player shot by the return fire dies once, even while a shot sequence still plays.
  void CheckDeath();

  ShotPlan lastShotPlan_;
  ls::Timeline shotTimeline_;
  // Whether initialCamTr holds a rotation: only a built shot sequence gives it one.
  bool shotSequenceBuilt_ = false;
};

}  // namespace lockshot
