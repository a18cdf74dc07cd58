/*
 * Gives the tutorials their shared steps without keeping state: what must last between frames,
 * such as the remaining wait or the stored flag, comes in by reference and belongs to the caller.
 * Null list entries and a missing store, camera or ColorLerp are passed over.
 */
#include "game/tutorials/tutorial_steps.h"

#include "game/targets/color_lerp.h"
#include "game/targets/npc.h"
#include "platform/core/camera.h"
#include "platform/physics/physics.h"
#include "platform/store/key_value_store.h"

namespace lockshot::tutorial {

int32_t ReadSeen(const ls::Engine& engine, std::string_view key) {
  return engine.store ? engine.store->GetInt(key) : 0;
}

void MarkSeen(ls::Engine& engine, std::string_view key, bool& stored) {
  // Without a store the flag stays false, so a later call tries again.
  if (stored || !engine.store) return;
  if (engine.store->GetInt(key) != 1) engine.store->SetInt(key, 1);
  stored = true;
}

void ShowOnly(std::span<const ls::ObjectRef> prompts, int32_t index) {
  // Compared as signed numbers, so an index of -1 matches no prompt and hides them all.
  for (size_t i = 0; i < prompts.size(); ++i)
    if (prompts[i]) prompts[i]->SetActive(static_cast<int64_t>(i) == index);
}

void ShowAll(std::span<const ls::ObjectRef> prompts, bool visible) {
  for (const auto& prompt : prompts)
    if (prompt) prompt->SetActive(visible);
}

ColorLerp* LerpOf(ls::SceneObject& object, LerpAt at) {
  return at == LerpAt::Own ? object.Find<ColorLerp>() : object.FindInAncestors<ColorLerp>();
}

void Blink(const Npcs& npcs, LerpAt at) {
  for (const auto& npc : npcs)
    if (npc)
      if (ColorLerp* lerp = LerpOf(npc->Object(), at)) lerp->blink = true;
}

// Needs the same LerpAt that Blink was given, or it may look for the ColorLerp in a different
// place.
void StopBlink(const Npcs& npcs, LerpAt at) {
  for (const auto& npc : npcs)
    if (npc)
      if (ColorLerp* lerp = LerpOf(npc->Object(), at)) lerp->StopBlink();
}

bool CountDown(const ls::Engine& engine, float& wait) {
  // With a scale of 0.5, a real frame of 0.02 s has a deltaTime of 0.01 and takes 0.005 off the
  // wait.
  wait -= engine.time.deltaTime * engine.time.timeScale;
  return wait <= 0;
}

ls::SceneObject* CentreHit(ls::Engine& engine) {
  ls::Camera* camera = ls::Camera::Main(engine);
  if (!camera) return nullptr;
  ls::RaycastHit hit;
  if (!engine.Require<ls::PhysicsWorld>().Raycast(camera->ForwardRay(), hit) || !hit.collider)
    return nullptr;
  return &hit.collider->Object();
}

ls::SceneObject* CentreSpine(ls::Engine& engine) {
  ls::SceneObject* hit = CentreHit(engine);
  // Only the nearest hit is tested, so anything solid in front of the spine makes this null.
  return hit && hit->name == "Spine" ? hit : nullptr;
}

void SetMainProfile(ls::Engine& engine, const ProfileRef& profile) {
  ls::Camera* camera = ls::Camera::Main(engine);
  if (!camera) return;
  if (auto* volume = camera->Object().Find<ls::PostProcessVolume>()) volume->SetProfile(profile);
}

}  // namespace lockshot::tutorial
