#pragma once
// The locked shots as one plan of turns, intervals and named steps, and what each step does.
// The plan is worked out in the frame that aiming ends, from the locks and the scene as they are
// then; the player controller plays it as one timeline. Each step reads the scene again when the
// timeline reaches it, so a target that has moved is shot where it stands.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace lockshot {

class NPC;
class PlayerDeadZoneAim;

enum class ShotStep {
  // Firing and feedback
  FireTrigger,
  MuzzleEffect,
  GunshotEffect,
  HeavyPulse,
  ShotSound,
  HideMarker,
  // Effects at the target
  ImpactEffect,
  BloodEffect,
  HeadEffect,
  BodyEffect,
  LimbEffect,
  PistolEffect,
  TrapEffect,
  PropEffect,
  // Reactions of the NPC
  DeathTrigger,
  HeadColliderOff,
  BodyColliderOff,
  RagdollOn,
  RagdollPush,
  ParentRagdollOn,
  LimbPush,
  CoverTrigger,
  MockTextOn,
  MarkDead,
  AnimatorOff,
  FallTargetDead,
  ComicCameraOn,
  ComicPanelOn,
  // Scoring: every score is an add followed by a refresh of the HUD's score text.
  AddHeadPoints,
  AddBodyPoints,
  AddLimbPoints,
  AddPistolPoints,
  AddTrapPoints,
  AddPropPoints,
  RefreshScore,
  CountBonusTarget,
  // Camera moves
  ZoomIn,
  QuickZoomIn,
  LookAtTarget,
  LookAboveTarget,
  LookAtFallTarget,
  // Bullet camera
  SpawnBulletCamera,
  AimBulletCamera,
  // End of the sequence
  EndDeadEye,
  StopLookAround,
  StopShooting,
};

// "fire trigger", "score head: add", ...: the names the plan is read by in logs and tests.
const char* ShotStepName(ShotStep step);

// What one target's steps share, fixed when the plan is made.
struct ShotRecord {
  int32_t x = 0;        // index into the lock manager's targets
  ls::Vec3 pushDir{0};  // camera to target, plus 60 up: the ragdoll is thrown away and high
};

struct ShotEntry {
  enum class Kind { Turn, Interval, Step };
  Kind kind = Kind::Step;
  float seconds = 0;      // turn and interval length, in timeline seconds
  ls::Vec3 lookPoint{0};  // turn: the target's position when the plan was made
  ShotStep step = ShotStep::FireTrigger;
  size_t record = 0;  // index into ShotPlan::records
};

struct ShotPlan {
  std::vector<ShotRecord> records;
  std::vector<ShotEntry> entries;

  float Duration() const;
  // One line per entry ("turn 0.04", "wait 0.02", "fire trigger"), for reading a plan at a glance.
  std::vector<std::string> Describe() const;
};

// Makes the plan and runs its steps for one player controller. Holds nothing but the controller,
// so the timeline's callbacks make one whenever they run.
class ShotSteps {
 public:
  // Upwards share of the ragdoll throw's direction.
  static constexpr float kPushLift = 60;
  static constexpr float kZoomFieldOfView = 50;
  static constexpr float kZoomSeconds = 0.5f;
  static constexpr float kQuickZoomSeconds = 0.1f;
  // A simple-collider ragdoll is pushed on one of its first bones, drawn at random.
  static constexpr int kPushableBones = 14;

  explicit ShotSteps(PlayerDeadZoneAim& player) : player_(player) {}

  // The whole sequence for the locks as they stand; templates, kinds, zones and the kill-cam
  // choice are decided here.
  ShotPlan Plan() const;
  void Run(ShotStep step, const ShotRecord& record);

 private:
  ls::Engine& GetEngine() const;
  ls::SceneObject* Target(const ShotRecord& record) const;
  NPC* NpcOf(const ShotRecord& record) const;     // on the target or above it
  NPC* OwnNpcOf(const ShotRecord& record) const;  // on the target itself

  void FireTrigger();
  void SpawnAtMuzzle(const ls::TemplateRef& effect);
  void HeavyPulse();
  void ShotSound(const ShotRecord& record);
  void HideMarker(const ShotRecord& record);
  void SpawnFacingPlayer(const ls::TemplateRef& effect, const ShotRecord& record);
  void SpawnAboveTarget(const ls::TemplateRef& effect, const ShotRecord& record);
  void DeathTrigger(const ShotRecord& record);
  void ColliderOff(const ShotRecord& record, bool head);
  void RagdollOn(const ShotRecord& record);
  void RagdollPush(const ShotRecord& record);
  void ParentRagdollOn(const ShotRecord& record);
  void LimbPush(const ShotRecord& record);
  void CoverTrigger(const ShotRecord& record);
  void MockTextOn(const ShotRecord& record);
  void MarkDead(const ShotRecord& record);
  void AnimatorOff(const ShotRecord& record);
  void FallTargetDead(const ShotRecord& record);
  void ComicOn(const ShotRecord& record, bool camera);
  void AddPoints(int32_t points);
  void RefreshScore();
  void CountBonusTarget();
  void Zoom(float seconds);
  void LookAt(ls::Vec3 point, float seconds);
  void SpawnBulletCamera();
  void AimBulletCamera(const ShotRecord& record);
  void EndDeadEye();

  PlayerDeadZoneAim& player_;
};

}  // namespace lockshot
