#pragma once
// The level controller and the level's blackboard: stage settings, spawn rules, time scales,
// the countdown, the two target lists, the running score and the points per hit kind. Its first
// frame sets the level up and hands over to the countdown; every frame it checks whether every
// required target is locked.
#include <cstdint>
#include <string>
#include <vector>

#include "game/level/audio_handler.h"
#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace lockshot {

class NPC;
class PlayerDeadZoneAim;
class UI_Manager;

using ProfileRef = ls::AssetRef<ls::ProfileKind>;

class GameManager : public ls::Component {
 public:
  // Stage kind and controls
  bool isTouch = false;
  bool isBonusStage = false;
  bool isFirstStage = false;
  bool isLastStage = false;
  // Difficulty and spawning
  int32_t difficultyFactor = 0;
  bool overrideDif = false;
  bool spawnsEnemies = false;
  int32_t minEnemiesLevel = 0;
  bool spawnsTraps = false;
  int32_t minTrapsLevel = 0;
  bool spawnsCivilians = false;
  int32_t minCivsLevel = 0;
  // Player and time
  ls::ComponentRef<PlayerDeadZoneAim> player;
  float TimeScale = 1;
  float bulletTime = 0.4f;
  float bulletTimeShootin = 0.65f;
  int32_t countdownTime = 0;
  int32_t initialCountdownTime = 0;
  // Aiming-phase state
  bool targeting = true;
  bool aimingDone = false;
  float timeToLockAllEnemies = 0;
  bool enemiesLocked = false;
  float aimingTimeDif = 0;
  // Target lists
  std::vector<ls::ComponentRef<NPC>> AIs;
  std::vector<ls::ComponentRef<NPC>> AIsToShoot;
  std::vector<ls::ObjectRef> SpawnPoints;
  std::vector<ls::TemplateRef> EnemiesToSpawn;
  std::vector<ls::ObjectRef> TrapSpawnPoints;
  std::vector<ls::TemplateRef> TrapsToSpawn;
  std::vector<ls::ObjectRef> CivilianSpawnPoints;
  std::vector<ls::TemplateRef> CiviliansToSpawn;
  // Points table
  int32_t pointsBodyShot = 0;
  int32_t pointsHeadShot = 0;
  int32_t pointsLimbShot = 0;
  int32_t pointsPistolShot = 0;
  int32_t pointsTrapShot = 0;
  int32_t pointsPropShot = 0;
  int32_t pointsForClearingLevel = 0;
  // Score and progress
  int32_t totalScore = 0;
  int32_t levelScore = 0;
  int32_t scoreBeforeLevelStart = 0;
  int32_t levelNumber = 0;
  // The level's place along the chain of levels from the first stage (1), so that a level opened
  // directly (a launch on its scene, CONTINUE from the menu) shows and stores its own number
  // rather than whatever the store last held; 0 for a scene outside the chain, which shows the
  // stored number.
  int32_t chainNumber = 0;
  // HUD references: all but UI are copied from UI at set-up
  ls::ComponentRef<UI_Manager> UI;
  ls::ComponentRef<ls::TextElement> countdownDisplay;
  ls::ComponentRef<ls::UiRect> countDownBar;
  ls::ObjectRef HeadShotCanvas;
  ls::ObjectRef heartBeat;
  ls::ComponentRef<ls::TextElement> scoreText;
  ls::ComponentRef<ls::TextElement> finalScoreText;
  ls::ObjectRef endTextObj;
  ls::ComponentRef<ls::TextElement> endText;
  ls::ObjectRef pauseButton;
  ls::ObjectRef successCanvas;
  ls::ObjectRef failCanvas;
  ls::ObjectRef postScoreScreen;
  ls::ObjectRef blackBorder;
  // Presentation
  ProfileRef oldVintageProfile;
  bool paused = false;
  ls::ComponentRef<AudioHandler> aHandler;
  AudioClipRef suspenseMusic;
  AudioClipRef heartbeat;
  AudioClipRef endMusic;
  // Played on each second the countdown shows, and once at each end of a level.
  AudioClipRef countdownTick;
  AudioClipRef successSting;
  AudioClipRef failSting;
  ls::ComponentRef<ls::PostProcessVolume> postVolume;
  ProfileRef postProfile;
  float origChromatic = 0;
  float newChromatic = 0.4f;
  float origVignette = 0;
  float newVignette = 0.925f;
  std::vector<ls::ObjectRef> comicCams;
  std::vector<ls::ObjectRef> ComicCanvas;

  // Fixed values of the aiming phase.
  static constexpr float kPromptSeconds = 3;
  static constexpr float kAfterAimingSeconds = 1.5f;
  static constexpr float kAimingFieldOfView = 56;
  static constexpr float kShootingFieldOfView = 93;
  static constexpr float kEffectTweenSeconds = 0.1f;
  // Pauses of the level end, at the level's own time scale.
  static constexpr float kEndCaptionSeconds = 0.6f;
  static constexpr float kEndScoreSeconds = 0.3f;
  static constexpr float kEndRowSeconds = 0.8f;

  static void Reflect(ls::TypeBuilder<GameManager>& t);

  void OnFirstFrame() override;
  void OnFrame() override;

  ls::Routine CountDownToStartShootin();
  void NPCShoot();
  void EnterBulletTime();
  void ExitBulletTime();
  void EnterBulletTimeShootin();
  void CameraZoom(float x);
  void AberrationAmount(float x);
  void VignetteAmount(float x);
  void ColorFilter(ls::Color c);
  void HeadShotEnable();
  ls::Routine HeadShot();

  // The two ends of a level: each starts its routine once per level (the callers see to that).
  // Reloading means a launch link restarted the game with a stored competition score: nothing
  // was played, and that score only has to be submitted.
  void EndLevelSuccess();
  void EndLevelFail(bool isReloading);
  ls::Routine EndSuccess();
  ls::Routine EndFail(bool isReloading);

  // The per-frame check of whether every required target is locked.
  void CheckLocks();

 private:
  void SetUp();
  // The end of a competition level restarted by a launch link, right after the set-up; true when
  // it ended the level, so that the countdown never starts.
  bool EndRestartedRun();
  void HideScoreDisplay();
  // A pause of the level end: `value` divided by the level's own time scale, in scaled time, so
  // that a pause of the game holds it.
  ls::WaitSeconds EndWait(float value) const;
  void SpawnEnemies();
  void SpawnTraps();
  void SpawnCivilians();
  // Draws a spawn point and a template, copies the template there and uses the point up; null
  // when the scene's lists cannot serve the copy.
  ls::SceneObject* SpawnOne(std::vector<ls::ObjectRef>& points,
                            const std::vector<ls::TemplateRef>& templates, const char* kind);
  ls::PostProfile* Profile() const;
};

}  // namespace lockshot
