/*
 * Runs one level from spawning, through a timed aiming phase, to the result screens. The first
 * frame sets the level up and then starts the countdown routine, unless a reloaded competition run
 * is ended at once. Meanwhile the frame update condenses the state of the AIs list into
 * enemiesLocked, which the countdown reads after each tick to stop early. Seconds left over become
 * a time bonus. Score and bonus pass to WebManager, and level number and difficulty to the
 * key-value store, where the next level's set-up picks up score, number and difficulty.
 */
#include "game/level/game_manager.h"

#include <algorithm>
#include <cmath>

#include "game/level/ui_manager.h"
#include "game/player/player_dead_zone_aim.h"
#include "game/score_service/submit_score_ui.h"
#include "game/score_service/web_manager.h"
#include "game/targets/npc.h"
#include "platform/core/camera.h"
#include "platform/haptics/haptics_system.h"
#include "platform/store/key_value_store.h"
#include "platform/tween/tween.h"

namespace lockshot {

// The strings are given separately from the C++ names, so renaming a member here does not rename
// what it is registered as.
void GameManager::Reflect(ls::TypeBuilder<GameManager>& t) {
  t.Field("isTouch", &GameManager::isTouch);
  t.Field("isBonusStage", &GameManager::isBonusStage);
  t.Field("isFirstStage", &GameManager::isFirstStage);
  t.Field("isLastStage", &GameManager::isLastStage);
  t.Field("difficultyFactor", &GameManager::difficultyFactor);
  t.Field("overrideDif", &GameManager::overrideDif);
  t.Field("spawnsEnemies", &GameManager::spawnsEnemies);
  t.Field("minEnemiesLevel", &GameManager::minEnemiesLevel);
  t.Field("spawnsTraps", &GameManager::spawnsTraps);
  t.Field("minTrapsLevel", &GameManager::minTrapsLevel);
  t.Field("spawnsCivilians", &GameManager::spawnsCivilians);
  t.Field("minCivsLevel", &GameManager::minCivsLevel);
  t.Field("player", &GameManager::player);
  t.Field("TimeScale", &GameManager::TimeScale);
  t.Field("bulletTime", &GameManager::bulletTime);
  t.Field("bulletTimeShootin", &GameManager::bulletTimeShootin);
  t.Field("countdownTime", &GameManager::countdownTime);
  t.Field("initialCountdownTime", &GameManager::initialCountdownTime);
  t.Field("targeting", &GameManager::targeting);
  t.Field("aimingDone", &GameManager::aimingDone);
  t.Field("timeToLockAllEnemies", &GameManager::timeToLockAllEnemies);
  t.Field("enemiesLocked", &GameManager::enemiesLocked);
  t.Field("aimingTimeDif", &GameManager::aimingTimeDif);
  t.Field("AIs", &GameManager::AIs);
  t.Field("AIsToShoot", &GameManager::AIsToShoot);
  t.Field("SpawnPoints", &GameManager::SpawnPoints);
  t.Field("EnemiesToSpawn", &GameManager::EnemiesToSpawn);
  t.Field("TrapSpawnPoints", &GameManager::TrapSpawnPoints);
  t.Field("TrapsToSpawn", &GameManager::TrapsToSpawn);
  t.Field("CivilianSpawnPoints", &GameManager::CivilianSpawnPoints);
  t.Field("CiviliansToSpawn", &GameManager::CiviliansToSpawn);
  t.Field("pointsBodyShot", &GameManager::pointsBodyShot);
  t.Field("pointsHeadShot", &GameManager::pointsHeadShot);
  t.Field("pointsLimbShot", &GameManager::pointsLimbShot);
  t.Field("pointsPistolShot", &GameManager::pointsPistolShot);
  t.Field("pointsTrapShot", &GameManager::pointsTrapShot);
  t.Field("pointsPropShot", &GameManager::pointsPropShot);
  t.Field("pointsForClearingLevel", &GameManager::pointsForClearingLevel);
  t.Field("totalScore", &GameManager::totalScore);
  t.Field("levelScore", &GameManager::levelScore);
  t.Field("scoreBeforeLevelStart", &GameManager::scoreBeforeLevelStart);
  t.Field("levelNumber", &GameManager::levelNumber);
  t.Field("chainNumber", &GameManager::chainNumber);
  t.Field("UI", &GameManager::UI);
  t.Field("countdownDisplay", &GameManager::countdownDisplay);
  t.Field("countDownBar", &GameManager::countDownBar);
  t.Field("HeadShotCanvas", &GameManager::HeadShotCanvas);
  t.Field("heartBeat", &GameManager::heartBeat);
  t.Field("scoreText", &GameManager::scoreText);
  t.Field("finalScoreText", &GameManager::finalScoreText);
  t.Field("endTextObj", &GameManager::endTextObj);
  t.Field("endText", &GameManager::endText);
  t.Field("pauseButton", &GameManager::pauseButton);
  t.Field("successCanvas", &GameManager::successCanvas);
  t.Field("failCanvas", &GameManager::failCanvas);
  t.Field("postScoreScreen", &GameManager::postScoreScreen);
  t.Field("blackBorder", &GameManager::blackBorder);
  t.Field("oldVintageProfile", &GameManager::oldVintageProfile);
  t.Field("paused", &GameManager::paused);
  t.Field("aHandler", &GameManager::aHandler);
  t.Field("suspenseMusic", &GameManager::suspenseMusic);
  t.Field("heartbeat", &GameManager::heartbeat);
  t.Field("endMusic", &GameManager::endMusic);
  t.Field("countdownTick", &GameManager::countdownTick);
  t.Field("successSting", &GameManager::successSting);
  t.Field("failSting", &GameManager::failSting);
  t.Field("postVolume", &GameManager::postVolume);
  t.Field("postProfile", &GameManager::postProfile);
  t.Field("origChromatic", &GameManager::origChromatic);
  t.Field("newChromatic", &GameManager::newChromatic);
  t.Field("origVignette", &GameManager::origVignette);
  t.Field("newVignette", &GameManager::newVignette);
  t.Field("comicCams", &GameManager::comicCams);
  t.Field("ComicCanvas", &GameManager::ComicCanvas);
  t.Method("EnterBulletTime", &GameManager::EnterBulletTime);
  t.Method("ExitBulletTime", &GameManager::ExitBulletTime);
  t.Method("EnterBulletTimeShootin", &GameManager::EnterBulletTimeShootin);
  t.Method("HeadShotEnable", &GameManager::HeadShotEnable);
}

namespace {

// This helper and Show skip an empty reference, so a scene may leave out a text or a panel and the
// routines still run through.
void SetText(const ls::ComponentRef<ls::TextElement>& text, const std::string& value) {
  if (text) text->text = value;
}

void Show(const ls::ObjectRef& object, bool visible) {
  if (object) object->SetActive(visible);
}

}  // namespace

// ---- level set-up ----------------------------------------------------------------------------

void GameManager::OnFirstFrame() {
  // Set-up has to come first: EndRestartedRun may open postScoreScreen and submit totalScore, and
  // both are filled in there.
  SetUp();
  if (!EndRestartedRun()) StartRoutine(CountDownToStartShootin(), "CountDownToStartShootin");
}

// Reads what the level before left behind, spawns the targets, takes over the UI's references and
// puts screen effects and time scale at their starting values.
void GameManager::SetUp() {
  ls::Engine& engine = GetEngine();
  ls::KeyValueStore* store = engine.store;
  // A chainNumber above 0 is written after this and wins: a first stage with chainNumber 3 is
  // level 3, not level 1.
  if (isFirstStage && store) store->SetInt("levelNumber", 1);
  // Played along the chain the store already holds this number; stored here too, the level's
  // success carries it on from a level the run started on.
  if (chainNumber > 0 && store) store->SetInt("levelNumber", chainNumber);
  // Without a store the number falls back to chainNumber, and the difficulty below to 0.
  levelNumber = store ? store->GetInt("levelNumber") : chainNumber;
  if (UI) SetText(UI->LevelText, "LEVEL " + std::to_string(levelNumber));
  // The cap bounds the spawn counts, which add this factor to their minimum: with a minimum of 3,
  // a stored 5 counts as 4 and asks for 7 enemies. Under overrideDif the scene's own value stays,
  // uncapped.
  if (!overrideDif) difficultyFactor = std::min(store ? store->GetInt("difficultyFactor") : 0, 4);

  // A bonus stage spawns nothing and works with the targets already in its AIs list.
  if (!isBonusStage) {
    if (spawnsEnemies) SpawnEnemies();
    if (spawnsTraps) SpawnTraps();
    if (spawnsCivilians) SpawnCivilians();
  }

  // Both start from the score carried into the level, so their difference at the end is what this
  // level earned.
  totalScore = scoreBeforeLevelStart = WebManager::Instance(engine)->PrimaryScoreInt;
  // The countdown uses up countdownTime, so its full length is kept for working out the time
  // bonus.
  initialCountdownTime = countdownTime;
  if (aHandler) aHandler->PlayAudio(suspenseMusic);

  // With a UI set, its references replace those the fields held; without one the fields keep what
  // the scene gave them.
  if (UI) {
    countdownDisplay = UI->countdownDisplay;
    countDownBar = UI->countDownBar;
    HeadShotCanvas = UI->HeadShotCanvas;
    heartBeat = UI->heartBeat;
    scoreText = UI->ScoreText;
    finalScoreText = UI->finalScoreText;
    endTextObj = UI->endTextObj;
    endText = UI->endText;
    pauseButton = UI->pauseButton;
    successCanvas = UI->successCanvas;
    failCanvas = UI->failCanvas;
    postScoreScreen = UI->submitScoreUI;
    blackBorder = UI->blackBorder;
  }
  SetText(scoreText, std::to_string(totalScore));

  ls::Camera* camera = ls::Camera::Main(engine);
  postVolume = camera ? camera->Object().Find<ls::PostProcessVolume>() : nullptr;
  postProfile = postVolume ? postVolume->profile : ProfileRef{};
  // The countdown's tweens start from these two values, so setting them now avoids a jump when
  // aiming begins.
  AberrationAmount(origChromatic);
  VignetteAmount(origVignette);

  // The time scale belongs to the engine, not to the level, and the countdown leaves it at
  // bulletTimeShootin, so it is set anew here.
  engine.time.timeScale = TimeScale;
}

// Places a copy of a random template at a random point and removes that point from the list, so
// one entry is not used twice; templates may repeat. Returns null when points or templates have
// run out, or when the copy fails.
ls::SceneObject* GameManager::SpawnOne(std::vector<ls::ObjectRef>& points,
                                       const std::vector<ls::TemplateRef>& templates,
                                       const char* kind) {
  ls::Engine& engine = GetEngine();
  // Too few points or no template is a fault of the scene: said once per copy, never a crash.
  if (points.empty() || templates.empty()) {
    ls::Log::Error("GameManager on " + engine.PathOf(&Object()) + ": no " +
                   (points.empty() ? "spawn point" : "template") + " left for another " + kind);
    return nullptr;
  }
  // The point is drawn before the template, both from the engine's random stream. Another order or
  // an extra draw would give a different level for the same seed.
  int i = engine.random.Range(0, static_cast<int>(points.size()));
  // An empty entry in the list still counts as a point and puts the copy at the origin.
  ls::Vec3 position = points[i] ? points[i]->Position() : ls::Vec3(0);
  int t = engine.random.Range(0, static_cast<int>(templates.size()));
  ls::SceneObject* copy = engine.Copy(templates[t]);
  points.erase(points.begin() + i);
  if (copy) copy->SetPosition(position);  // the template's own rotation stays
  return copy;
}

namespace {
// The root's own NPC wins over one further down. With neither, the copy stays in the scene but
// enters no list.
NPC* FindNpc(ls::SceneObject& root) {
  NPC* npc = root.Find<NPC>();
  return npc ? npc : root.FindInDescendants<NPC>();
}
}  // namespace

// Enemies go into both lists: they must be locked, and they take aim. Each round uses up a point,
// so with 3 points and 5 enemies wanted, three appear and the fourth round logs the error and ends
// the loop.
void GameManager::SpawnEnemies() {
  for (int n = 0; n < minEnemiesLevel + difficultyFactor; ++n) {
    ls::SceneObject* copy = SpawnOne(SpawnPoints, EnemiesToSpawn, "enemy");
    if (!copy) return;
    if (NPC* npc = FindNpc(*copy)) {
      npc->player = player;
      AIs.push_back(npc);
      AIsToShoot.push_back(npc);
    }
  }
}

// Splits a trap between the lists: the barrel goes to AIs and has to be locked, while its guards
// go to AIsToShoot alone, so the countdown does not wait for them.
void GameManager::SpawnTraps() {
  for (int n = 0; n < minTrapsLevel + difficultyFactor; ++n) {
    ls::SceneObject* copy = SpawnOne(TrapSpawnPoints, TrapsToSpawn, "trap");
    if (!copy) return;
    ExplosiveAI* group = copy->Find<ExplosiveAI>();
    if (!group) group = copy->FindInDescendants<ExplosiveAI>();
    if (!group) continue;  // a plain trap counts for neither list
    group->target = player ? ls::ObjectRef(&player->Object()) : ls::ObjectRef();
    if (group->explosiveBarrel) {
      group->explosiveBarrel->player = player;
      AIs.push_back(group->explosiveBarrel);
    }
    for (auto& guard : group->AIsToShoot) {
      if (!guard) continue;
      guard->player = player;
      AIsToShoot.push_back(guard);
    }
  }
}

// Civilians join AIs so that NPCShoot reaches them; CheckLocks passes over those marked
// isCivilian, as this runs outside bonus stages.
void GameManager::SpawnCivilians() {
  for (int n = 0; n < minCivsLevel + difficultyFactor; ++n) {
    ls::SceneObject* copy = SpawnOne(CivilianSpawnPoints, CiviliansToSpawn, "civilian");
    if (!copy) return;
    if (NPC* npc = FindNpc(*copy)) {
      npc->player = player;
      AIs.push_back(npc);
    }
  }
}

// ---- lock check ------------------------------------------------------------------------------

void GameManager::OnFrame() {
  CheckLocks();
}

// One unlocked target is enough to clear the flag, and the search stops there. If no entry counts,
// the flag keeps the value it had.
void GameManager::CheckLocks() {
  for (auto& npc : AIs) {
    if (!npc) continue;
    // In a bonus stage civilians and bottles are targets like the rest and must be locked too.
    if (!isBonusStage && (npc->isCivilian || npc->isBottle)) continue;
    // The check is looked up on the NPC's own object, not below it. A target without one counts as
    // unlocked, so the countdown then runs its full length.
    AimedCheck* check = npc->Object().Find<AimedCheck>();
    if (!check || !check->aimed) {
      enemiesLocked = false;
      return;
    }
    enemiesLocked = true;
  }
}

// ---- countdown -------------------------------------------------------------------------------

ls::Routine GameManager::CountDownToStartShootin() {
  ls::Engine& engine = GetEngine();
  ls::Time& time = engine.time;

  // The view is held still while the prompt shows and freed when targeting starts.
  if (player) player->canMouseLook = false;
  SetText(countdownDisplay, "PREPARE TO AIM!");
  // Waits of fixed real length are written as scaled waits times the time scale. A time scale
  // of 0 at that moment (a pause that falls on the very frame a wait ends) would make the next
  // wait empty and run the countdown out while frozen, so frozen time holds the wait back.
  while (time.timeScale == 0) co_await ls::NextFrame();
  co_await ls::WaitSeconds(kPromptSeconds * time.timeScale);

  if (isBonusStage && UI) Show(UI->BonusStage, false);
  if (aHandler) aHandler->PlayAudio(heartbeat);
  // Other code follows this flag: BonusLevelInitiator hides its objects for as long as it is set.
  targeting = true;
  aimingDone = false;
  if (player) player->canMouseLook = true;
  if (UI) Show(UI->targetDot, true);
  Show(heartBeat, true);
  NPCShoot();
  // Set before the bar's tween and the ticks below, because both work out their scaled lengths
  // from the current time scale.
  time.timeScale = bulletTime;

  ls::TweenSystem& tweens = engine.Require<ls::TweenSystem>();
  ls::Camera* camera = ls::Camera::Main(engine);
  // The zoom starts from the camera's present field of view, so a scene with a setting of its own
  // does not jump.
  float fov = camera ? camera->fieldOfView : kShootingFieldOfView;
  // The callbacks of these tweens capture this component, hence the link to it.
  tweens.Value(fov, kAimingFieldOfView, kEffectTweenSeconds, [this](float v) { CameraZoom(v); })
      .LinkTo(*this);
  tweens
      .Value(origChromatic, newChromatic, kEffectTweenSeconds,
             [this](float v) { AberrationAmount(v); })
      .LinkTo(*this);
  tweens
      .Value(origVignette, newVignette, kEffectTweenSeconds, [this](float v) { VignetteAmount(v); })
      .LinkTo(*this);
  // In real time the bar takes exactly the countdown's length.
  if (countDownBar)
    tweens.ScaleTo(countDownBar->Object(), ls::Vec3(0, 0.075f, 1),
                   time.timeScale * static_cast<float>(countdownTime));

  // Each pass is one real second, and the lock is looked at only at its end. With 5 seconds and
  // the last lock made during the third pass, two passes add to timeToLockAllEnemies and the third
  // sets countdownTime to 0, which leaves a bonus of 5 - 2 = 3. The pass in which the lock came
  // costs nothing.
  while (countdownTime > 0) {
    SetText(countdownDisplay, std::to_string(countdownTime));
    if (aHandler) aHandler->PlayAudio(countdownTick);
    while (time.timeScale == 0) co_await ls::NextFrame();
    // A scaled wait as long as the time scale lasts one real second: at a scale of 0.2 it is 0.2
    // scaled seconds.
    co_await ls::WaitSeconds(time.timeScale);
    countdownTime -= 1;
    if (enemiesLocked)
      countdownTime = 0;
    else
      timeToLockAllEnemies += 1;
  }

  // Never locking everything makes both terms equal, so the bonus is 0.
  aimingTimeDif = static_cast<float>(initialCountdownTime) - timeToLockAllEnemies;
  if (countDownBar) countDownBar->Object().SetActive(false);
  // A bonus of exactly 1 reads as no bonus here, yet it is still added to the sum below.
  if (UI)
    SetText(UI->secondsLeftText,
            aimingTimeDif > 1
                ? "+" + std::to_string(static_cast<long>(std::lround(aimingTimeDif))) + " SECONDS"
                : "NO TIME BONUS");
  WebManager* web = WebManager::Instance(engine);
  // Adds to the sum over the run's levels; a failed competition run later replaces that sum with
  // the bonus of its last level.
  web->SecondaryScoreFloat += aimingTimeDif;
  if (web->challenge) web->PersistScores();
  if (UI) Show(UI->aimingDoneCanvas, true);
  SetText(countdownDisplay, "");
  Show(heartBeat, false);
  if (UI) Show(UI->targetDot, false);
  if (aHandler) {
    // Stops the heartbeat before the next music starts.
    aHandler->StopAudio();
    aHandler->PlayAudio(endMusic);
  }
  tweens
      .Value(kAimingFieldOfView, kShootingFieldOfView, kEffectTweenSeconds,
             [this](float v) { CameraZoom(v); })
      .LinkTo(*this);
  tweens
      .Value(newChromatic, origChromatic, kEffectTweenSeconds,
             [this](float v) { AberrationAmount(v); })
      .LinkTo(*this);
  tweens
      .Value(newVignette, origVignette, kEffectTweenSeconds, [this](float v) { VignetteAmount(v); })
      .LinkTo(*this);
  // The two flags change together with no wait between them, so other code does not see a frame
  // with both set or both clear at this change.
  targeting = false;
  aimingDone = true;
  // From here the shots play out at their own speed, and the wait below is scaled to match it.
  time.timeScale = bulletTimeShootin;
  while (time.timeScale == 0) co_await ls::NextFrame();
  co_await ls::WaitSeconds(kAfterAimingSeconds * time.timeScale);

  if (countdownDisplay) countdownDisplay->Object().SetActive(false);
}

// Fires no shot, but sends the "aim" trigger to the animators in both lists. An enemy stands in
// both and gets it twice.
void GameManager::NPCShoot() {
  for (auto* list : {&AIs, &AIsToShoot})
    for (auto& npc : *list)
      if (npc && npc->anim) npc->anim->SetTrigger("aim");
}

// ---- time scale and screen effects -----------------------------------------------------------

void GameManager::EnterBulletTime() {
  GetEngine().time.timeScale = bulletTime;
}
void GameManager::ExitBulletTime() {
  GetEngine().time.timeScale = TimeScale;
}
void GameManager::EnterBulletTimeShootin() {
  GetEngine().time.timeScale = bulletTimeShootin;
}

void GameManager::CameraZoom(float x) {
  if (ls::Camera* camera = ls::Camera::Main(GetEngine())) camera->fieldOfView = x;
}

// Looks the profile up by name on each call. postProfile keeps the one read at set-up, so after
// the end routines swap the volume's profile, the effect setters still write to the earlier one.
ls::PostProfile* GameManager::Profile() const {
  return postProfile.IsSet() ? ls::FindProfile(GetEngine(), postProfile.name) : nullptr;
}

void GameManager::AberrationAmount(float x) {
  if (ls::PostProfile* p = Profile()) p->chromaticAberration = x;
}

void GameManager::VignetteAmount(float x) {
  if (ls::PostProfile* p = Profile()) p->vignette = x;
}

void GameManager::ColorFilter(ls::Color c) {
  if (ls::PostProfile* p = Profile()) p->colorFilter = c;
}

void GameManager::HeadShotEnable() {
  StartRoutine(HeadShot(), "HeadShot");
}

ls::Routine GameManager::HeadShot() {
  co_await ls::WaitSeconds(0.05f / TimeScale);
  Show(HeadShotCanvas, true);
  co_await ls::WaitSeconds(0.1f / TimeScale);
  Show(HeadShotCanvas, false);
}

// ---- level end -------------------------------------------------------------------------------

void GameManager::HideScoreDisplay() {
  if (scoreText) scoreText->Object().SetActive(false);
  if (!UI) return;
  if (UI->Score) UI->Score->Object().SetActive(false);
  if (UI->LevelText) UI->LevelText->Object().SetActive(false);
}

ls::WaitSeconds GameManager::EndWait(float value) const {
  // Unlike the countdown's waits, the length does not depend on the current time scale, so a
  // pause at time scale 0 simply holds it. A scene's own time scale of 0 or less would make it
  // endless or empty.
  return ls::WaitSeconds(TimeScale > 0 ? value / TimeScale : value);
}

// Ends a competition run that was reloaded with a saved score by going straight to the failure
// screens. Returns true when it did so, and the caller then starts no countdown.
bool GameManager::EndRestartedRun() {
  WebManager* web = WebManager::Instance(GetEngine());
  if (!web->justLoaded) return false;
  // Cleared before the other conditions are tested, so the reload is acted on once and later
  // levels start normally.
  web->justLoaded = false;
  if (!web->challenge || !web->HasSavedScore()) return false;
  EndLevelFail(true);
  return true;
}

// Gives the immediate feedback, then leaves the timed captions and the saving to the routine.
void GameManager::EndLevelSuccess() {
  HideScoreDisplay();
  if (auto* haptics = GetEngine().GetSystem<ls::HapticsSystem>()) haptics->haptics.Success();
  if (aHandler) aHandler->PlayAudio(successSting);
  StartRoutine(EndSuccess(), "EndSuccess");
}

// A reloaded run was not lost at this moment, so it gets no sound or vibration and its score
// display stays.
void GameManager::EndLevelFail(bool isReloading) {
  if (!isReloading) {
    HideScoreDisplay();
    if (auto* haptics = GetEngine().GetSystem<ls::HapticsSystem>()) haptics->haptics.Failure();
    if (aHandler) aHandler->PlayAudio(failSting);
  }
  StartRoutine(EndFail(isReloading), "EndFail");
}

// Shows the result in steps with a wait between them. Without a UI the waits still run and the
// missing rows are skipped.
ls::Routine GameManager::EndSuccess() {
  ls::Engine& engine = GetEngine();

  if (isBonusStage) {
    ls::SceneObject* caption = engine.FindActiveObject("TargetText");
    ls::TextElement* text = caption ? caption->Find<ls::TextElement>() : nullptr;
    if (text) {
      caption->SetActive(true);
      // The second number is the length of AIs, empty entries included: 3 hits with 5 entries read
      // "3 / 5".
      text->text =
          std::to_string(player ? player->bonusTargetHit : 0) + " / " + std::to_string(AIs.size());
    } else {
      ls::Log::Error("GameManager on " + engine.PathOf(&Object()) +
                     ": a bonus stage needs an active object \"TargetText\" with a text element");
    }
  } else {
    Show(endTextObj, true);
    SetText(endText, "FASTER THAN YOUR SHADOW");
  }
  if (postVolume) postVolume->SetProfile(oldVintageProfile);
  Show(blackBorder, true);
  Show(pauseButton, false);
  // Score and progress are written after this wait, so a level left during the caption has stored
  // nothing of its success.
  co_await EndWait(kEndCaptionSeconds);

  // The bonus is added before the difference is taken. A level entered with 1000 and standing at
  // 1300, with 200 for clearing, ends at 1500 and shows a level score of 500.
  totalScore += pointsForClearingLevel;
  levelScore = totalScore - scoreBeforeLevelStart;  // the clearing bonus counts for the level
  if (engine.store) engine.store->SetInt("levelNumber", levelNumber + 1);
  WebManager* web = WebManager::Instance(engine);
  // The next level's set-up starts from this value, and it must be in place before PersistScores
  // is called.
  web->PrimaryScoreInt = totalScore;
  if (web->challenge) web->PersistScores();
  // The step in use: capped at set-up, or the scene's own under overrideDif.
  if (isLastStage && engine.store) engine.store->SetInt("difficultyFactor", difficultyFactor + 1);
  Show(successCanvas, true);
  co_await EndWait(kEndScoreSeconds);

  if (UI) Show(UI->levelScoreContainer, true);
  co_await EndWait(kEndRowSeconds);

  if (UI) {
    Show(UI->finalScorePlusFX, true);
    SetText(UI->levelScoreText, std::to_string(levelScore));
    Show(UI->totalScoreContainer, true);
  }
  SetText(finalScoreText, std::to_string(totalScore));
  co_await EndWait(kEndRowSeconds);

  if (UI) {
    // Uses the same limit of more than 1 as the text after aiming, so both screens agree.
    SetText(UI->secondsLeftEndScreen,
            aimingTimeDif > 1
                ? std::to_string(static_cast<long>(std::lround(aimingTimeDif))) + " SECONDS QUICKER"
                : "NO TIME BONUS");
    Show(UI->secondsLeftContainer, true);
  }
}

// Serves a fresh failure and a reloaded run. The reloaded one skips the caption and the saving but
// goes through the same wait, and both end with the fail canvas.
ls::Routine GameManager::EndFail(bool isReloading) {
  ls::Engine& engine = GetEngine();

  if (!isReloading) {
    Show(endTextObj, true);
    SetText(endText, "EAT DUST");
    if (postVolume) postVolume->SetProfile(oldVintageProfile);
    Show(blackBorder, true);
    Show(pauseButton, false);
  }
  co_await EndWait(kEndCaptionSeconds);

  WebManager* web = WebManager::Instance(engine);
  if (web->challenge) {
    // On a reload totalScore was itself read from WebManager at set-up, so there is nothing new to
    // write back.
    if (!isReloading) {
      web->PrimaryScoreInt = totalScore;
      // This level's bonus replaces the sum the countdowns added up: the run is judged by it.
      web->SecondaryScoreFloat = aimingTimeDif;
      web->PersistScores();
    }
    Show(postScoreScreen, true);
    // The score is handed over as text here, before totalScore is cleared further down.
    SubmitScoreUI* screen = postScoreScreen ? postScoreScreen->Find<SubmitScoreUI>() : nullptr;
    if (screen)
      screen->Initialize(std::to_string(totalScore));
    else
      ls::Log::Error("GameManager on " + engine.PathOf(&Object()) +
                     ": postScoreScreen carries no SubmitScoreUI, so the score is not submitted");
  } else {
    // Outside a competition a failed run starts again from nothing.
    web->PrimaryScoreInt = 0;
    // Together with the cleared score this makes the next set-up begin at 0.
    web->SecondaryScoreFloat = 0;
  }

  // Cleared last, because the branches above still need both values for saving and submitting.
  totalScore = 0;
  aimingTimeDif = 0;
  Show(failCanvas, true);
}

}  // namespace lockshot
