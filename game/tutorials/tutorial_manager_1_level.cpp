/*
 * Runs an intro and then one of two paths, GuidedStep or ShortRunStep, with popUpIndex as the step
 * for either. OnCreated switches off the controller, lock manager, UI, skin and enemies; EndIntro
 * gives back all but the lock manager, which each path enables itself. The path is chosen from
 * hasPlayedTutorial1, read once on creation, so the key stored during the first guided frame does
 * not switch paths midway.
 */
#include "game/tutorials/tutorial_manager_1_level.h"

#include "game/level/game_manager.h"
#include "game/player/target_manager.h"
#include "game/targets/npc.h"
#include "platform/ui/ui.h"

namespace lockshot {

void TutorialManager1Level::Reflect(ls::TypeBuilder<TutorialManager1Level>& t) {
  using T = TutorialManager1Level;
  t.Field("hasPlayedTutorial1", &T::hasPlayedTutorial1);
  t.Field("tutorialPopUps", &T::tutorialPopUps);
  t.Field("popUpIndex", &T::popUpIndex);
  t.Field("waitTime0", &T::waitTime0);
  t.Field("currentTime", &T::currentTime);
  t.Field("UI", &T::UI);
  t.Field("GM", &T::GM);
  t.Field("targetManager", &T::targetManager);
  t.Field("playerSkin", &T::playerSkin);
  t.Field("AIs", &T::AIs);
  t.Field("mainMusic", &T::mainMusic);
  t.Field("mainProfile", &T::mainProfile);
  t.Field("oldVintageProfile", &T::oldVintageProfile);
}

namespace {

void Show(const ls::ObjectRef& object, bool visible) {
  if (object) object->SetActive(visible);
}

void ShowNpcs(const tutorial::Npcs& npcs, bool visible) {
  for (const auto& npc : npcs)
    if (npc) npc->Object().SetActive(visible);
}

void SetText(ls::SceneObject* prompt, const char* text) {
  if (auto* element = tutorial::FirstOnOrBelow<ls::TextElement>(prompt)) element->text = text;
}

}  // namespace

void TutorialManager1Level::OnCreated() {
  ls::Engine& engine = GetEngine();
  hasPlayedTutorial1 = tutorial::ReadSeen(engine, kSeenKey);
  if (GM) {
    // Set before the intro starts, because CountDown multiplies by the time scale and waitTime0
    // would stand still at 0.
    engine.time.timeScale = GM->TimeScale;
    // Disabled before it went live, the controller has its first frame, and so the level's
    // set-up and countdown, only when the intro ends.
    GM->SetEnabled(false);
    if (GM->aHandler) GM->aHandler->PlayAudio(mainMusic);
  }
  Show(playerSkin, false);
  if (targetManager) targetManager->SetEnabled(false);
  Show(UI, false);
  tutorial::SetMainProfile(engine, oldVintageProfile);
  ShowNpcs(AIs, false);
}

void TutorialManager1Level::OnFirstFrame() {
  // A list too short for a prompt gives null, which FirstOnOrBelow passes on as no element, so the
  // text is simply not set.
  ls::SceneObject* lockPrompt = tutorialPopUps.size() > 2 ? tutorialPopUps[2].Get() : nullptr;
  ls::SceneObject* lookPrompt = tutorialPopUps.size() > 1 ? tutorialPopUps[1].Get() : nullptr;
  if (GM && GM->isTouch) {
    // Tap mode never turns the view, so there is nothing to tell about looking around.
    SetText(lookPrompt, "");
    SetText(lockPrompt, kTapLockText);
  } else {
    SetText(lookPrompt, kLookAroundText);
    SetText(lockPrompt, kReleaseLockText);
    // The hint graphic shows a tap; a release needs none.
    if (auto* hint = tutorial::FirstOnOrBelow<ls::UiImage>(lockPrompt)) hint->SetEnabled(false);
  }
}

void TutorialManager1Level::OnFrame() {
  if (hasPlayedTutorial1 == 0)
    GuidedStep();
  else
    ShortRunStep();
}

void TutorialManager1Level::EndIntro() {
  ls::Engine& engine = GetEngine();
  if (GM && GM->aHandler) GM->aHandler->StopAudio();
  tutorial::SetMainProfile(engine, mainProfile);
  if (GM) GM->SetEnabled(true);
  Show(playerSkin, true);
  Show(UI, true);
  ShowNpcs(AIs, true);
}

void TutorialManager1Level::GuidedStep() {
  ls::Engine& engine = GetEngine();
  // Runs before the switch, so a step that advances popUpIndex gets its own prompt on the next
  // frame.
  tutorial::ShowOnly(tutorialPopUps, popUpIndex);
  switch (popUpIndex) {
    case 0:
      if (tutorial::CountDown(engine, waitTime0)) {
        EndIntro();
        popUpIndex = 1;
      }
      break;
    case 1:
      if (tutorial::CentreSpine(engine)) {
        tutorial::Blink(AIs, tutorial::LerpAt::OwnOrAncestor);
        // Saved before the freeze, and the step advances in the same frame: a second pass through
        // here would save 0, and step 2 would then restore a stopped clock.
        currentTime = engine.time.timeScale;
        engine.time.timeScale = 0;
        popUpIndex = 2;
      }
      break;
    case 2:
      // Locking has to work while time stands still, so the lock manager comes on only now; these
      // switches are simply set again each frame until exactly one target is held.
      if (targetManager) targetManager->SetEnabled(true);
      if (GM) GM->paused = true;
      if (targetManager && targetManager->targets.size() == 1) {
        tutorial::StopBlink(AIs, tutorial::LerpAt::OwnOrAncestor);
        if (GM) GM->paused = false;
        engine.time.timeScale = currentTime;
        popUpIndex = 3;
      }
      break;
    // Step 3 ends the lesson: with three prompts, index 3 matches none of them and ShowOnly hides
    // them all.
    default:
      break;
  }
  // From the first frame on, so that leaving during the guided run still counts as seen.
  tutorial::MarkSeen(engine, kSeenKey, seenStored_);
}

void TutorialManager1Level::ShortRunStep() {
  if (popUpIndex == 0) {
    if (!tutorialPopUps.empty()) Show(tutorialPopUps[0], true);
    // On the frame the wait runs out, control falls through to the lines below, so the card goes
    // down in the same frame that the level comes up.
    if (!tutorial::CountDown(GetEngine(), waitTime0)) return;
    EndIntro();
    popUpIndex = 1;
  }
  if (targetManager) targetManager->SetEnabled(true);
  tutorial::ShowAll(tutorialPopUps, false);
}

}  // namespace lockshot
