#include "game/targets/look_at_target.h"

namespace lockshot {

void LookAtTarget::Reflect(ls::TypeBuilder<LookAtTarget>& t) {
  t.Field("target", &LookAtTarget::target);
}

void LookAtTarget::OnFirstFrame() {
  ResolveTarget();
}

void LookAtTarget::ResolveTarget() {
  if (resolved_) return;
  resolved_ = true;
  ls::SceneObject* player = GetEngine().FindActiveObject("Player");
  if (!player)
    ls::Log::Error("LookAtTarget on " + GetEngine().PathOf(&Object()) +
                   ": no active object named \"Player\" to face");
  target = player;
}

void LookAtTarget::OnFrame() {
  // A player that has been destroyed reads as none: the object simply stops turning.
  if (ls::SceneObject* t = target.Get()) Object().LookAt(t->Position());
}

}  // namespace lockshot
