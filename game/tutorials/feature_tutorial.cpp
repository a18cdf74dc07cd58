#include "game/tutorials/feature_tutorial.h"

#include "game/level/game_manager.h"
#include "game/targets/npc.h"

namespace lockshot {

void FeatureTutorialFirstVisitFrame(ls::Engine& engine, std::string_view key, GameManager* gm,
                                    std::span<const ls::ObjectRef> prompts,
                                    const tutorial::Npcs& npcs, bool& isBlinking,
                                    bool& seenStored) {
  using tutorial::LerpAt;
  if (gm && gm->targeting && !isBlinking) {
    tutorial::Blink(npcs, LerpAt::Own);
    tutorial::ShowAll(prompts, true);
    isBlinking = true;
  }
  // The controller clears targeting when it sets aimingDone, so the prompt stays down after.
  if (gm && gm->aimingDone && isBlinking) {
    tutorial::StopBlink(npcs, LerpAt::Own);
    tutorial::ShowAll(prompts, false);
    isBlinking = false;
  }
  tutorial::MarkSeen(engine, key, seenStored);
}

namespace {

void UseLevelTimeScale(ls::Engine& engine, const ls::ComponentRef<GameManager>& gm) {
  if (gm) engine.time.timeScale = gm->TimeScale;
}

}  // namespace

// ---- second level ----------------------------------------------------------------------------

void TutorialManager2Level::Reflect(ls::TypeBuilder<TutorialManager2Level>& t) {
  using T = TutorialManager2Level;
  t.Field("hasPlayedTutorial2", &T::hasPlayedTutorial2);
  t.Field("tutorialPopUP", &T::tutorialPopUP);
  t.Field("GM", &T::GM);
  t.Field("AIs", &T::AIs);
  t.Field("isBlinking", &T::isBlinking);
}

void TutorialManager2Level::OnCreated() {
  // Unlike the others it leaves the time scale alone.
  hasPlayedTutorial2 = tutorial::ReadSeen(GetEngine(), kSeenKey);
}

void TutorialManager2Level::OnFrame() {
  // Later visits leave the prompt as the scene gives it.
  if (hasPlayedTutorial2 != 0) return;
  // The second level spawns every outlaw it has, so its file can name none of them: an empty
  // list blinks the ones the level controller armed, all of them there once aiming starts.
  if (AIs.empty() && !isBlinking && GM && GM->targeting) AIs = GM->AIsToShoot;
  FeatureTutorialFirstVisitFrame(GetEngine(), kSeenKey, GM.Get(), {&tutorialPopUP, 1}, AIs,
                                 isBlinking, seenStored_);
}

// ---- third level -----------------------------------------------------------------------------

void TutorialManager3Level::Reflect(ls::TypeBuilder<TutorialManager3Level>& t) {
  using T = TutorialManager3Level;
  t.Field("hasPlayedTutorial3", &T::hasPlayedTutorial3);
  t.Field("tutorialPopUPs", &T::tutorialPopUPs);
  t.Field("GM", &T::GM);
  t.Field("AIs", &T::AIs);
  t.Field("civCollider", &T::civCollider);
  t.Field("isBlinking", &T::isBlinking);
}

void TutorialManager3Level::OnCreated() {
  hasPlayedTutorial3 = tutorial::ReadSeen(GetEngine(), kSeenKey);
  UseLevelTimeScale(GetEngine(), GM);
}

void TutorialManager3Level::OnFrame() {
  if (hasPlayedTutorial3 == 0) {
    FeatureTutorialFirstVisitFrame(GetEngine(), kSeenKey, GM.Get(), tutorialPopUPs, AIs, isBlinking,
                                   seenStored_);
    return;
  }
  // Once the lesson is seen the civilian can be locked, and shot, like any target.
  if (!AIs.empty() && civCollider) civCollider->layer = kLockableLayer;
  tutorial::ShowAll(tutorialPopUPs, false);
}

// ---- explosive barrels -----------------------------------------------------------------------

void TutorialManagerExplosive::Reflect(ls::TypeBuilder<TutorialManagerExplosive>& t) {
  using T = TutorialManagerExplosive;
  t.Field("hasPlayedTutorialExplosive", &T::hasPlayedTutorialExplosive);
  t.Field("tutorialPopUps", &T::tutorialPopUps);
  t.Field("GM", &T::GM);
  t.Field("AIs", &T::AIs);
  t.Field("isBlinking", &T::isBlinking);
}

void TutorialManagerExplosive::OnCreated() {
  hasPlayedTutorialExplosive = tutorial::ReadSeen(GetEngine(), kSeenKey);
  UseLevelTimeScale(GetEngine(), GM);
}

void TutorialManagerExplosive::OnFrame() {
  if (hasPlayedTutorialExplosive == 0)
    FeatureTutorialFirstVisitFrame(GetEngine(), kSeenKey, GM.Get(), tutorialPopUps, AIs, isBlinking,
                                   seenStored_);
  else
    tutorial::ShowAll(tutorialPopUps, false);
}

// ---- rope traps ------------------------------------------------------------------------------

void TutorialManagerRope::Reflect(ls::TypeBuilder<TutorialManagerRope>& t) {
  using T = TutorialManagerRope;
  t.Field("hasPlayedTutorialRope", &T::hasPlayedTutorialRope);
  t.Field("tutorialPopUps", &T::tutorialPopUps);
  t.Field("GM", &T::GM);
  t.Field("AIs", &T::AIs);
  t.Field("isBlinking", &T::isBlinking);
}

void TutorialManagerRope::OnCreated() {
  hasPlayedTutorialRope = tutorial::ReadSeen(GetEngine(), kSeenKey);
  UseLevelTimeScale(GetEngine(), GM);
}

void TutorialManagerRope::OnFrame() {
  if (hasPlayedTutorialRope == 0)
    FeatureTutorialFirstVisitFrame(GetEngine(), kSeenKey, GM.Get(), tutorialPopUps, AIs, isBlinking,
                                   seenStored_);
  else
    tutorial::ShowAll(tutorialPopUps, false);
}

}  // namespace lockshot
