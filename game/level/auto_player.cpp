#include "game/level/auto_player.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "game/level/game_manager.h"
#include "game/level/scene_loader.h"
#include "game/level/ui_manager.h"
#include "game/player/player_dead_zone_aim.h"
#include "game/player/target_manager.h"
#include "game/targets/npc.h"
#include "game/tutorials/bar_level.h"
#include "platform/core/camera.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"

namespace lockshot {
namespace {

bool Shown(const ls::ObjectRef& object) {
  return object && object->ActiveInHierarchy();
}

std::string Slug(const std::string& name) {
  std::string out;
  for (char c : name)
    out += std::isalnum(static_cast<unsigned char>(c))
               ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
               : '-';
  return out;
}

AimedCheck* CheckOf(NPC& npc) {
  return npc.Object().Find<AimedCheck>();
}

// The button of an end overlay that a player presses: the one whose scene button goes on to the
// next level (after a success) or loads the level again (after a failure), else one named so.
ls::Button* EndButton(ls::SceneObject& overlay, bool success) {
  ls::Button* byName = nullptr;
  std::vector<ls::SceneObject*> open{&overlay};
  while (!open.empty()) {
    ls::SceneObject* o = open.back();
    open.pop_back();
    if (!o->ActiveInHierarchy()) continue;
    if (ls::Button* button = o->Find<ls::Button>(); button && button->Enabled()) {
      if (const SceneLoader* loader = o->Find<SceneLoader>())
        if (success ? loader->nextScene && !loader->menuScene : loader->currentScene) return button;
      std::string name = o->name;
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (!byName && name.find(success ? "next" : "retry") != std::string::npos) byName = button;
    }
    for (ls::SceneObject* child : o->Children()) open.push_back(child);
  }
  return byName;
}

}  // namespace

AutoPlayer::AutoPlayer(ls::Engine& engine, Settings settings, Hooks hooks)
    : engine_(engine), settings_(std::move(settings)), hooks_(std::move(hooks)) {
  // Apart from the game's stream even when both are given the same seed.
  random_.Seed(settings_.seed ^ 0x9e3779b97f4a7c15ull);
  for (const std::string& dir : {settings_.shotsDir, settings_.dumpsDir})
    if (!dir.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(dir, ec);
    }
  // A level loaded again (RETRY) has the name it had, so the load itself is what starts anew.
  listener_ = engine_.AddSceneLoadedListener(
      [this](const std::string&, ls::SceneLoadMode) { sceneLoaded_ = true; });
}

AutoPlayer::~AutoPlayer() {
  engine_.RemoveSceneLoadedListener(listener_);
}

double AutoPlayer::Now() const {
  return engine_.time.realtimeSinceStartup;
}

void AutoPlayer::BeforeFrame() {
  ls::Input& input = engine_.input;
  if (sceneLoaded_ || engine_.CurrentScene() != scene_) OnNewScene();
  // A tap lifts its finger on the next frame, at the same point.
  if (tapping_) {
    input.TouchUp(0, finger_);
    tapping_ = false;
    fingerDown_ = false;
    return;
  }

  if (auto* bar = engine_.FindFirstActive<BarLevel>();
      bar && bar->popUpIndex == 1 && !bar->kicked && !kickTapped_) {
    if (nextActionAt_ == 0) nextActionAt_ = Now() + random_.Range(0.6f, 1.2f);
    if (Now() >= nextActionAt_) {
      finger_ = ls::Vec2(engine_.screen.width, engine_.screen.height) * 0.5f;
      input.TouchDown(0, finger_);
      tapping_ = fingerDown_ = kickTapped_ = true;
      nextActionAt_ = 0;
    }
    return;
  }

  GameManager* gm = engine_.FindFirstActive<GameManager>();
  if (!gm || !gm->Enabled()) return;
  if (!levelCounted_) {
    levelCounted_ = true;
    ++levelIndex_;
  }
  Phases(*gm);
  if (phase_ == Phase::Aiming) Aim(*gm);
}

void AutoPlayer::OnNewScene() {
  scene_ = engine_.CurrentScene();
  sceneLoaded_ = false;
  levelCounted_ = false;
  phase_ = Phase::None;
  phaseShotTaken_ = pressed_ = kickTapped_ = false;
  if (fingerDown_) engine_.input.TouchUp(0, finger_);
  fingerDown_ = tapping_ = false;
  target_ = ls::ComponentRef<NPC>();
  skipped_.clear();
  nextActionAt_ = 0;
  locksSeen_ = 0;
  aimingShotAt_ = -1;
}

void AutoPlayer::Phases(GameManager& gm) {
  Phase now = Phase::Prompt;
  bool success = Shown(gm.successCanvas);
  if (success || Shown(gm.failCanvas))
    now = Phase::End;
  else if (gm.aimingDone)
    now = Phase::Shots;
  else if (gm.player && gm.player->canMouseLook)
    now = Phase::Aiming;
  // A phase never goes back within a level: the shots may end while an overlay is still hidden.
  if (now < phase_) now = phase_;
  if (now != phase_) {
    if (fingerDown_ && now != Phase::Aiming) {
      engine_.input.TouchUp(0, finger_);
      fingerDown_ = false;
    }
    phase_ = now;
    phaseSince_ = Now();
    phaseShotTaken_ = false;
  }
  double in = Now() - phaseSince_;
  switch (phase_) {
    case Phase::Prompt:
      if (!phaseShotTaken_ && in >= kPromptShotSeconds) Shot("1-prompt");
      break;
    case Phase::Aiming:
      // The newest marker a few frames after its lock, so that its shrink has ended; the last one
      // taken shows every marker of the level.
      if (!phaseShotTaken_ && in >= kPromptShotSeconds) Shot("2-aiming");
      if (aimingShotAt_ >= 0 && engine_.time.frameCount >= aimingShotAt_) {
        Shot("2-aiming");
        aimingShotAt_ = -1;
      }
      break;
    case Phase::Shots:
      if (!phaseShotTaken_ && in >= kShotsShotSeconds) Shot("3-shots");
      break;
    case Phase::End:
      if (!phaseShotTaken_ && in >= kEndShotSeconds) Shot("4-end");
      if (in >= kEndPressSeconds) PressEndButton(gm, success);
      break;
    case Phase::None:
      break;
  }
}

void AutoPlayer::Shot(const std::string& phase) {
  phaseShotTaken_ = true;
  char index[8];
  std::snprintf(index, sizeof index, "%02d", levelIndex_);
  const std::string stem = std::string(index) + "-" + Slug(scene_) + "-";
  if (!settings_.shotsDir.empty() && hooks_.screenshot)
    hooks_.screenshot(settings_.shotsDir + "/" + stem + phase + ".png");
  // A run of many levels shows in its final dump only the last; each level's own keeps what it
  // carries on (its number, the difficulty, the running score).
  if (phase == "4-end" && !settings_.dumpsDir.empty() && hooks_.dump)
    hooks_.dump(settings_.dumpsDir + "/" + stem + "end.json");
}

void AutoPlayer::PressEndButton(GameManager& gm, bool success) {
  if (settings_.levels > 0 && levelIndex_ >= settings_.levels) {
    if (hooks_.quit) hooks_.quit();
    return;
  }
  // Pressed again now and then, in case the first press fell on a button still sliding in.
  if (pressed_ && Now() < nextActionAt_) return;
  ls::SceneObject* overlay = success ? gm.successCanvas.Get() : gm.failCanvas.Get();
  ls::Button* button = overlay ? EndButton(*overlay, success) : nullptr;
  auto* ui = engine_.GetSystem<ls::UiSystem>();
  if ((!button || !ui) && !pressed_ && Now() - phaseSince_ >= kEndPressSeconds + kNoButtonSeconds) {
    // Nothing leads on from here, so the run has nothing more to show.
    ls::Log::Warning(std::string("autoplay: the end overlay of \"") + scene_ + "\" shows no " +
                     (success ? "NEXT" : "RETRY") + " button; the run ends");
    if (hooks_.quit) hooks_.quit();
    return;
  }
  if (!button || !ui) return;
  std::optional<ls::Vec2> centre = ui->ScreenCentre(button->Object());
  if (!centre || ui->ButtonAt(*centre) != button) return;
  finger_ = *centre;
  engine_.input.TouchDown(0, finger_);
  tapping_ = fingerDown_ = pressed_ = true;
  nextActionAt_ = Now() + 1.0;
}

bool AutoPlayer::Locked(NPC& npc) const {
  AimedCheck* check = CheckOf(npc);
  return check && check->aimed;
}

std::vector<ls::SceneObject*> AutoPlayer::LockableParts(NPC& npc) const {
  std::vector<ls::SceneObject*> parts;
  std::vector<ls::SceneObject*> open{&npc.Object()};
  while (!open.empty()) {
    ls::SceneObject* o = open.back();
    open.pop_back();
    if (!o->ActiveInHierarchy()) continue;
    if (o->layer == TargetManager::kTapLockLayer) parts.push_back(o);
    for (ls::SceneObject* child : o->Children()) open.push_back(child);
  }
  // The first level's lesson waits for the centre on a spine, and it is the widest part anyway.
  std::stable_partition(parts.begin(), parts.end(),
                        [](ls::SceneObject* p) { return p->name == "Spine"; });
  return parts;
}

NPC* AutoPlayer::NextTarget(GameManager& gm) const {
  ls::Camera* camera = ls::Camera::Main(engine_);
  auto wanted = [&](NPC* npc) {
    if (!npc || npc->dead || npc->isCivilian || !npc->Object().ActiveInHierarchy()) return false;
    if (npc->isBottle && !gm.isBonusStage) return false;
    if (!CheckOf(*npc) || Locked(*npc) || LockableParts(*npc).empty()) return false;
    for (const auto& s : skipped_)
      if (s.Get() == npc) return false;
    return true;
  };
  if (wanted(target_.Get())) return target_.Get();
  NPC* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  ls::Vec2 centre = ls::Vec2(engine_.screen.width, engine_.screen.height) * 0.5f;
  for (const auto* list : {&gm.AIs, &gm.AIsToShoot}) {
    for (const auto& ref : *list) {
      NPC* npc = ref.Get();
      if (!wanted(npc)) continue;
      float distance = std::numeric_limits<float>::max() / 2;
      if (camera) {
        ls::Vec3 s = camera->WorldToScreenPoint(npc->Object().Position());
        if (s.z > 0) distance = glm::length(ls::Vec2(s) - centre);
      }
      if (distance < bestDistance) {
        bestDistance = distance;
        best = npc;
      }
    }
  }
  return best;
}

void AutoPlayer::Aim(GameManager& gm) {
  // The first frame of every new lock: a hesitation before the next, and a fresh screenshot.
  int locks = 0;
  for (const auto* list : {&gm.AIs, &gm.AIsToShoot})
    for (const auto& ref : *list)
      if (ref && Locked(*ref.Get())) ++locks;
  if (locks > locksSeen_) {
    locksSeen_ = locks;
    aimingShotAt_ = static_cast<int>(engine_.time.frameCount) + 2;
    if (!fingerDown_) nextActionAt_ = Now() + random_.Range(0.15f, 0.45f);
  }
  if (!fingerDown_ && Now() < nextActionAt_) return;
  if (settings_.locks >= 0 && locks >= settings_.locks) {
    // Enough for this level: the finger stays off and the countdown runs on.
    if (fingerDown_) Release();
    return;
  }
  // Targets that could not be reached are tried again after a while: the view moves.
  if (!skipped_.empty() && Now() >= skippedUntil_) skipped_.clear();

  NPC* npc = NextTarget(gm);
  if (npc != target_.Get()) {
    target_ = npc;
    part_ = 0;
    restFrames_ = 0;
    aimSince_ = Now();
  }
  if (!npc) {
    if (fingerDown_) Release();
    return;
  }
  if (gm.isTouch)
    AimByTap(gm, *npc);
  else
    AimByDrag(gm, *npc);
}

void AutoPlayer::Skip(NPC& npc) {
  skipped_.push_back(&npc);
  skippedUntil_ = Now() + 1.0;
  target_ = ls::ComponentRef<NPC>();
}

void AutoPlayer::AimByTap(GameManager& gm, NPC& npc) {
  (void)gm;
  ls::Camera* camera = ls::Camera::Main(engine_);
  auto* physics = engine_.GetSystem<ls::PhysicsWorld>();
  auto* ui = engine_.GetSystem<ls::UiSystem>();
  if (!camera || !physics) return;
  AimedCheck* check = CheckOf(npc);
  for (ls::SceneObject* part : LockableParts(npc)) {
    ls::Vec3 s = camera->WorldToScreenPoint(part->Position());
    ls::Vec2 point(s);
    if (s.z <= 0 || point.x < 0 || point.y < 0 || point.x >= engine_.screen.width ||
        point.y >= engine_.screen.height || (ui && ui->IsOverUi(point)))
      continue;
    // Only a part that nothing hides: the tap locks the first thing its ray meets.
    ls::RaycastHit hit;
    if (!physics->Raycast(camera->ScreenPointToRay(point), hit) || !hit.transform ||
        hit.transform->layer != TargetManager::kTapLockLayer ||
        hit.transform->FindInAncestors<AimedCheck>() != check)
      continue;
    finger_ = point;
    engine_.input.TouchDown(0, finger_);
    tapping_ = fingerDown_ = true;
    nextActionAt_ = Now() + random_.Range(0.15f, 0.45f);
    return;
  }
  Skip(npc);
}

void AutoPlayer::AimByDrag(GameManager& gm, NPC& npc) {
  ls::Camera* camera = ls::Camera::Main(engine_);
  auto* physics = engine_.GetSystem<ls::PhysicsWorld>();
  if (!camera || !physics) return;
  const TargetManager* locks = gm.UI ? gm.UI->targMan.Get() : nullptr;
  uint32_t mask = locks ? static_cast<uint32_t>(locks->targetMask) : ls::kDefaultRaycastLayers;
  // Only parts that nothing lockable hides (a trap's victim stands behind its load): the centre
  // locks the first thing its ray meets, so a hidden part can never be locked.
  std::vector<ls::SceneObject*> parts;
  const ls::Vec3 eye = camera->Object().Position();
  for (ls::SceneObject* p : LockableParts(npc)) {
    ls::RaycastHit seen;
    if (physics->Raycast(eye, p->Position() - eye, seen, ls::kInfiniteDistance, mask) &&
        seen.transform && seen.transform->FindInAncestors<AimedCheck>() == CheckOf(npc))
      parts.push_back(p);
  }
  if (parts.empty()) {
    if (fingerDown_) Release();
    Skip(npc);
    return;
  }
  // A part the centre never settles on is given up for the next, and a target none of whose
  // parts would do is left for later.
  if (Now() - aimSince_ > kGiveUpSeconds) {
    aimSince_ = Now();
    restFrames_ = 0;
    if (++part_ >= std::min(parts.size(), kPartsTried)) {
      if (fingerDown_) Release();
      Skip(npc);
      return;
    }
  }
  ls::SceneObject* part = parts[std::min(part_, parts.size() - 1)];
  const ls::Vec2 centre = ls::Vec2(engine_.screen.width, engine_.screen.height) * 0.5f;
  ls::Vec3 s = camera->WorldToScreenPoint(part->Position());
  ls::Vec2 gap = ls::Vec2(s) - centre;
  if (s.z <= 0) {
    // Behind the view: turn towards its side.
    ls::Vec3 local = camera->Object().InverseTransformPoint(part->Position());
    gap = ls::Vec2(local.x >= 0 ? centre.x : -centre.x, 0);
  }

  if (!fingerDown_) {
    // Down where the drag has room: half the gap before the centre, as a thumb would start.
    ls::Vec2 limit = centre * 0.8f;
    finger_ = centre - glm::clamp(gap * 0.5f, -limit, limit);
    engine_.input.TouchDown(0, finger_);
    fingerDown_ = true;
    restFrames_ = 0;
    return;
  }

  ls::RaycastHit hit;
  bool onTarget = physics->Raycast(camera->ForwardRay(), hit, ls::kInfiniteDistance, mask) &&
                  hit.transform && hit.transform->FindInAncestors<AimedCheck>() == CheckOf(npc);
  ls::Vec2 step = gap * kDragGain;
  if (glm::length(step) > kDragMaxStep) step *= kDragMaxStep / glm::length(step);
  // The finger lifts only once the view has come to rest on the target, so that the release
  // frame still shows it under the centre.
  restFrames_ = onTarget && glm::length(gap) < kRestPixels ? restFrames_ + 1 : 0;
  if (restFrames_ >= kRestFrames) {
    Release();
    return;
  }
  finger_ += step;
  engine_.input.TouchMove(0, finger_);
}

void AutoPlayer::Release() {
  engine_.input.TouchUp(0, finger_);
  fingerDown_ = false;
  restFrames_ = 0;
  nextActionAt_ = Now() + 0.1;
}

}  // namespace lockshot
