/*
 * Each frame this moves the crosshair markers onto their targets, then takes at most one new lock
 * candidate and, if it passes the checks, adds it with a marker. The two Find methods hand over
 * their result only through target, which OnFrame reads right after them. targets and crossList
 * are parallel: entry i of one belongs to entry i of the other, so OnFrame grows them together and
 * DeadEye(false) empties them together.
 */
#include "game/player/target_manager.h"

#include "game/level/game_manager.h"
#include "game/level/ui_manager.h"
#include "game/player/player_dead_zone_aim.h"
#include "game/targets/activate_ragdoll.h"
#include "game/targets/npc.h"
#include "platform/core/camera.h"
#include "platform/haptics/haptics_system.h"
#include "platform/physics/physics.h"
#include "platform/tween/tween.h"

namespace lockshot {

void TargetManager::Reflect(ls::TypeBuilder<TargetManager>& t) {
  using T = TargetManager;
  t.Field("GM", &T::GM);
  t.Field("ragdollList", &T::ragdollList);
  t.Field("targetMask", &T::targetMask);
  t.Field("rectTransform", &T::rectTransform);
  t.Field("canvasRenderer", &T::canvasRenderer);
  t.Field("target", &T::target);
  t.Field("Xoffset", &T::Xoffset);
  t.Field("initialXScale", &T::initialXScale);
  t.Field("largeXScale", &T::largeXScale);
  t.Field("player", &T::player);
  t.Field("targets", &T::targets);
  t.Field("aimPrefab", &T::aimPrefab);
  t.Field("crossList", &T::crossList);
  t.Field("canvas", &T::canvas);
  t.Field("hoverTarget", &T::hoverTarget);
  t.Field("hoverTargetObj", &T::hoverTargetObj);
  t.Field("startPos", &T::startPos);
  t.Field("direction", &T::direction);
  t.Field("tarCamActive", &T::tarCamActive);
  t.Field("isTargetin", &T::isTargetin);
}

namespace {

// Keeps only x and y of the mapped point and sets z to 0, so depth never reaches the marker's
// position.
ls::Vec3 ScreenPoint(const ls::Camera::ScreenMapping& screen, ls::Vec3 world) {
  return ls::Vec3(ls::Vec2(screen.Map(world)), 0);
}

// The NPC's shared lock flag, on the hit object or above it. Objects without one are not
// targets: they are never marked or locked.
AimedCheck* AimedCheckOf(ls::SceneObject& object) {
  return object.FindInAncestors<AimedCheck>();
}

}  // namespace

void TargetManager::OnFirstFrame() {
  // Without a UI_Manager above this object, GM keeps the value set in the scene. OnFrame does
  // nothing while GM is empty.
  if (UI_Manager* ui = Object().FindInAncestors<UI_Manager>()) GM = ui->GM;
  if (GM) player = GM->player;
}

void TargetManager::OnFrame() {
  ls::Engine& engine = GetEngine();
  ls::Camera* camera = ls::Camera::Main(engine);
  if (!camera || !GM) return;

  // Runs before the isTargetin check, so markers already placed keep following their targets while
  // new locks are switched off.
  if (!targets.empty() && !crossList.empty()) {
    // One mapping for every marker: building the camera's matrices is most of the cost.
    const ls::Camera::ScreenMapping screen = camera->CurrentScreenMapping();
    for (size_t i = 0; i < targets.size() && i < crossList.size(); ++i)
      if (targets[i] && crossList[i])
        crossList[i]->SetPosition(ScreenPoint(screen, targets[i]->Position()));
  }

  if (!isTargetin) {
    DestroyHover();
    return;
  }

  if (GM->isTouch)
    FindTapCandidate();
  else
    FindDragCandidate();

  ls::SceneObject* candidate = target.Get();
  // A positive dot product means the candidate lies in front of the camera. With the camera at the
  // origin facing (0,0,1), a candidate at (3,0,5) gives 5 and passes; one at (3,0,-5) gives -5 and
  // is dropped below.
  if (candidate && glm::dot(candidate->Position() - camera->Object().Position(),
                            camera->Object().Forward()) > 0) {
    AimedCheck* check = AimedCheckOf(*candidate);
    bool known = false;
    for (auto& locked : targets) known = known || locked == candidate;
    // target stays set after a lock, so on later frames the same candidate ends here instead of
    // being locked twice. The aimed flag is shared through the ancestors, so hitting another part
    // of a locked NPC is refused too.
    if (known || !check || check->aimed) return;

    check->aimed = true;
    targets.push_back(candidate);
    ls::SceneObject* marker = engine.Copy(aimPrefab, canvas.Get());
    if (marker) {
      // The copy's own scale is the tween's end value, so it must be read before the enlarged
      // start scale replaces it.
      initialXScale = marker->LocalScale();
      marker->SetLocalScale(largeXScale);
      engine.Require<ls::TweenSystem>().ScaleTo(*marker, initialXScale, kMarkerShrinkSeconds);
      marker->SetPosition(
          ScreenPoint(camera->CurrentScreenMapping(), candidate->Position() + Xoffset));
    }
    // A marker that could not be made still takes its place, so the two lists stay aligned.
    crossList.push_back(marker);
    if (auto* haptics = engine.GetSystem<ls::HapticsSystem>()) haptics->haptics.Light();
    return;
  }

  // Reached with no candidate or one behind the camera: the manager's own object is parked far
  // away and the candidate forgotten.
  Object().SetPosition(ls::Vec3(10000, 10000, 10000));
  target = ls::ObjectRef();
}

void TargetManager::FindTapCandidate() {
  ls::Engine& engine = GetEngine();
  if (!GM->targeting || engine.input.TouchCount() == 0) return;
  // Not checked for null, because OnFrame has already returned when there is no main camera or GM.
  ls::Camera* camera = ls::Camera::Main(engine);
  ls::RaycastHit hit;
  ls::Ray ray = camera->ScreenPointToRay(engine.input.GetTouch(0).position);
  if (engine.Require<ls::PhysicsWorld>().Raycast(ray, hit) && hit.transform &&
      hit.transform->layer == kTapLockLayer)
    target = hit.transform;
}

void TargetManager::FindDragCandidate() {
  ls::Engine& engine = GetEngine();
  ls::Camera* camera = ls::Camera::Main(engine);
  ls::RaycastHit hit;
  // The cast keeps the mask's bits: the default -1 becomes 0xFFFFFFFF, which has each layer bit
  // set.
  if (!engine.Require<ls::PhysicsWorld>().Raycast(camera->ForwardRay(), hit, ls::kInfiniteDistance,
                                                  static_cast<uint32_t>(targetMask)) ||
      !hit.transform) {
    DestroyHover();
    return;
  }
  ls::SceneObject& hitObject = *hit.transform;
  if (!hoverTargetObj) {
    AimedCheck* check = AimedCheckOf(hitObject);
    if (check && !check->aimed) hoverTargetObj = engine.Copy(hoverTarget, canvas.Get());
  }
  // Once shown, the hover marker follows whatever the centre ray rests on.
  if (hoverTargetObj)
    hoverTargetObj->SetPosition(ScreenPoint(camera->CurrentScreenMapping(), hitObject.Position()));

  if (engine.input.TouchCount() == 0 || engine.input.GetTouch(0).phase != ls::TouchPhase::Ended)
    return;
  // The hit is handed over even if it has no AimedCheck; OnFrame then refuses it.
  target = &hitObject;
  if (ActivateRagdoll* ragdoll = hitObject.FindInAncestors<ActivateRagdoll>()) {
    for (auto& collider : ragdoll->colliders)
      if (collider) collider->Object().layer = kLockedLayer;
  } else {
    hitObject.layer = kLockedLayer;
  }
  DestroyHover();
}

// With no marker shown this just clears an empty reference, so OnFrame can call it every frame
// while isTargetin is false.
void TargetManager::DestroyHover() {
  if (hoverTargetObj) GetEngine().Destroy(hoverTargetObj.Get());
  hoverTargetObj = ls::ObjectRef();
}

void TargetManager::DeadEye(bool state) {
  if (player) player->deadeye = state;
  if (state) return;
  targets.clear();
  for (auto& marker : crossList)
    if (marker) GetEngine().Destroy(marker.Get());
  crossList.clear();
}

}  // namespace lockshot
