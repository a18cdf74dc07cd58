/*
 * Turns the locked targets into a timed shot sequence and carries out each step of it. Plan walks
 * the lock list in order and writes turns, waits and named steps for each target, picking the
 * branch by the kind of NPC found on or above it, then adds a fixed ending. Run takes one step
 * with its target's record and passes it to a small handler, which looks the target up again by
 * index and acts on the scene, the score or the player's flags. The handlers share state through
 * the player controller, its target manager and its game manager.
 */
#include "game/player/shot_steps.h"

#include <cstdio>

#include "game/level/game_manager.h"
#include "game/player/player_dead_zone_aim.h"
#include "game/player/target_manager.h"
#include "game/targets/activate_ragdoll.h"
#include "game/targets/bullet_move.h"
#include "game/targets/npc.h"
#include "platform/core/camera.h"
#include "platform/haptics/haptics_system.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui.h"

namespace lockshot {

// Names the step for Describe. The switch has no default, so a compiler that warns about unhandled
// enumerators can point at a new step without a name.
const char* ShotStepName(ShotStep step) {
  switch (step) {
    case ShotStep::FireTrigger:
      return "fire trigger";
    case ShotStep::MuzzleEffect:
      return "muzzle effect";
    case ShotStep::GunshotEffect:
      return "gunshot effect";
    case ShotStep::HeavyPulse:
      return "heavy pulse";
    case ShotStep::ShotSound:
      return "shot sound";
    case ShotStep::HideMarker:
      return "hide marker";
    case ShotStep::ImpactEffect:
      return "impact effect";
    case ShotStep::BloodEffect:
      return "blood effect";
    case ShotStep::HeadEffect:
      return "head effect";
    case ShotStep::BodyEffect:
      return "body effect";
    case ShotStep::LimbEffect:
      return "limb effect";
    case ShotStep::PistolEffect:
      return "pistol effect";
    case ShotStep::TrapEffect:
      return "trap effect";
    case ShotStep::PropEffect:
      return "prop effect";
    case ShotStep::DeathTrigger:
      return "death trigger";
    case ShotStep::HeadColliderOff:
      return "head collider off";
    case ShotStep::BodyColliderOff:
      return "body collider off";
    case ShotStep::RagdollOn:
      return "ragdoll on";
    case ShotStep::RagdollPush:
      return "ragdoll push";
    case ShotStep::ParentRagdollOn:
      return "parent ragdoll on";
    case ShotStep::LimbPush:
      return "limb push";
    case ShotStep::CoverTrigger:
      return "cover trigger";
    case ShotStep::MockTextOn:
      return "mock text on";
    case ShotStep::MarkDead:
      return "mark dead";
    case ShotStep::AnimatorOff:
      return "animator off";
    case ShotStep::FallTargetDead:
      return "fall target dead";
    case ShotStep::ComicCameraOn:
      return "comic camera on";
    case ShotStep::ComicPanelOn:
      return "comic panel on";
    case ShotStep::AddHeadPoints:
      return "score head: add";
    case ShotStep::AddBodyPoints:
      return "score body: add";
    case ShotStep::AddLimbPoints:
      return "score limb: add";
    case ShotStep::AddPistolPoints:
      return "score pistol: add";
    case ShotStep::AddTrapPoints:
      return "score trap: add";
    case ShotStep::AddPropPoints:
      return "score prop: add";
    case ShotStep::RefreshScore:
      return "score: refresh";
    case ShotStep::CountBonusTarget:
      return "count bonus target";
    case ShotStep::ZoomIn:
      return "zoom in";
    case ShotStep::QuickZoomIn:
      return "quick zoom in";
    case ShotStep::LookAtTarget:
      return "look at target";
    case ShotStep::LookAboveTarget:
      return "look above target";
    case ShotStep::LookAtFallTarget:
      return "look at fall target";
    case ShotStep::SpawnBulletCamera:
      return "spawn bullet camera";
    case ShotStep::AimBulletCamera:
      return "aim bullet camera";
    case ShotStep::EndDeadEye:
      return "end dead-eye";
    case ShotStep::StopLookAround:
      return "stop look-around";
    case ShotStep::StopShooting:
      return "stop shooting";
  }
  // Reached only by a value that is none of the enumerators.
  return "?";
}

// Adds turns and waits only, since a step takes no timeline time. At speed 0.4, one ordinary
// target takes 0.04 + 0.02 + 0.02 + 0.14 = 0.22, and the closing wait of 0.8 brings the plan to
// 1.02.
float ShotPlan::Duration() const {
  float sum = 0;
  for (const ShotEntry& e : entries)
    if (e.kind != ShotEntry::Kind::Step) sum += e.seconds;
  return sum;
}

std::vector<std::string> ShotPlan::Describe() const {
  std::vector<std::string> out;
  out.reserve(entries.size());
  // One buffer serves all timed lines: each is copied into the list before the next overwrites it,
  // and snprintf cuts off rather than overruns.
  char line[48];
  for (const ShotEntry& e : entries) {
    switch (e.kind) {
      case ShotEntry::Kind::Turn:
        std::snprintf(line, sizeof line, "turn %g", e.seconds);
        out.emplace_back(line);
        break;
      case ShotEntry::Kind::Interval:
        std::snprintf(line, sizeof line, "wait %g", e.seconds);
        out.emplace_back(line);
        break;
      case ShotEntry::Kind::Step:
        out.emplace_back(ShotStepName(e.step));
        break;
    }
  }
  return out;
}

// ---- the plan --------------------------------------------------------------------------------

namespace {

// Appends one target's entries; every entry of the target shares its record.
class PlanWriter {
 public:
  // Keeps a reference to the plan, which must outlive the writer. The record is held as an index,
  // so entries stay valid when the plan is copied or its record list grows.
  PlanWriter(ShotPlan& plan, size_t record) : plan_(plan), record_(record) {}

  void Turn(ls::Vec3 point, float seconds) {
    ShotEntry e;
    e.kind = ShotEntry::Kind::Turn;
    e.seconds = seconds;
    e.lookPoint = point;
    e.record = record_;
    plan_.entries.push_back(e);
  }
  void Wait(float seconds) {
    ShotEntry e;
    e.kind = ShotEntry::Kind::Interval;
    e.seconds = seconds;
    e.record = record_;
    plan_.entries.push_back(e);
  }
  // Leaves kind and seconds at their defaults, which already mean a step of no length.
  void Step(ShotStep step) {
    ShotEntry e;
    e.step = step;
    e.record = record_;
    plan_.entries.push_back(e);
  }
  // An effect step whose template may be left empty: then the step is not there at all.
  void Effect(const ls::TemplateRef& effect, ShotStep step) {
    // The template is tested here only. Run copies it without asking again, so a new optional
    // effect has to be planned through this method.
    if (effect.IsSet()) Step(step);
  }
  void Score(ShotStep add) {
    Step(add);
    Step(ShotStep::RefreshScore);
  }

 private:
  ShotPlan& plan_;
  size_t record_;
};

// Ties one hit zone's marker component to its effect and its points. The template is a pointer to
// member, so one constant table serves whichever controller is being planned for.
struct Zone {
  bool (*present)(const ls::SceneObject&);
  ls::TemplateRef PlayerDeadZoneAim::*effectTemplate;
  ShotStep effect;
  ShotStep add;
};

// Gives each marker type a plain function with the same signature, so that its address fits the
// table's present field.
template <class Marker>
bool Has(const ls::SceneObject& o) {
  return o.Find<Marker>() != nullptr;
}

// Zones in the order their points are given.
const Zone kZones[] = {
    {&Has<HeadShot>, &PlayerDeadZoneAim::HeadShotFX, ShotStep::HeadEffect, ShotStep::AddHeadPoints},
    {&Has<BodyShot>, &PlayerDeadZoneAim::BodyShotFX, ShotStep::BodyEffect, ShotStep::AddBodyPoints},
    {&Has<LimbShot>, &PlayerDeadZoneAim::LimbShotFX, ShotStep::LimbEffect, ShotStep::AddLimbPoints},
    {&Has<PistolShot>, &PlayerDeadZoneAim::PistolShotFX, ShotStep::PistolEffect,
     ShotStep::AddPistolPoints},
};

// The same in both branches; the sequence ends after it.
void CivilianEntries(PlanWriter& w, float s) {
  // The civilian takes cover and is still marked dead. Zoom and look start together and play
  // during the wait: at speed 0.4 that is 0.8 seconds, against 0.5 for the zoom and 0.16 for the
  // look.
  w.Step(ShotStep::CoverTrigger);
  w.Step(ShotStep::MockTextOn);
  w.Step(ShotStep::MarkDead);
  w.Step(ShotStep::ZoomIn);
  w.Step(ShotStep::LookAtTarget);
  w.Wait(s * 2);
}

}  // namespace

// Changes nothing in the scene. The target manager and the game manager must both be set, as they
// are read without a check; a missing main camera only moves the eye to the origin.
ShotPlan ShotSteps::Plan() const {
  ShotPlan plan;
  const PlayerDeadZoneAim& p = player_;
  const float s = p.shootinExecutionSpeed;
  const std::vector<ls::ObjectRef>& targets = p.targMan->targets;
  ls::Camera* camera = ls::Camera::Main(GetEngine());
  const ls::Vec3 eye = camera ? camera->Object().Position() : ls::Vec3(0);
  // Read once, before any explosion or trap has taken an NPC out of the list.
  const size_t killCamIndex = p.GM->AIs.size() - 1;  // wraps for an empty list: never reached
  // A usual target needs about twenty entries and the ending needs four. This only saves
  // reallocations, as a longer plan still grows.
  plan.records.reserve(targets.size());
  plan.entries.reserve(targets.size() * 20 + 4);

  for (size_t x = 0; x < targets.size(); ++x) {
    ls::SceneObject* target = targets[x].Get();
    ShotRecord record;
    record.x = static_cast<int32_t>(x);
    const ls::Vec3 at = target ? target->Position() : ls::Vec3(0);
    // The lift outweighs ordinary distances: a target 10 units straight ahead at eye height gives
    // 10 forward and 60 up, so the push is mostly upwards.
    record.pushDir = at - eye + ls::Vec3(0, kPushLift, 0);
    // Pushed for an empty target too, so that a record's position stays equal to its index in the
    // lock list. Such a target is turned to at the origin and gets the firing steps, but no
    // reaction or zone.
    plan.records.push_back(record);
    PlanWriter w(plan, x);

    // Times are fractions of the execution speed value, so a larger value makes the sequence
    // slower. At 0.4 the turn takes 0.04 and the pause before the shot 0.02.
    w.Turn(at, s * 0.1f);
    w.Wait(s * 0.05f);
    w.Step(ShotStep::FireTrigger);
    w.Effect(p.AttackFX, ShotStep::MuzzleEffect);
    w.Effect(p.GunShotFX, ShotStep::GunshotEffect);
    w.Step(ShotStep::HeavyPulse);
    w.Step(ShotStep::ShotSound);
    w.Step(ShotStep::HideMarker);
    w.Wait(s * 0.05f);

    // Two lookups, because the kinds differ in where the NPC may sit. A person or civilian can be
    // hit on a child such as a limb, while traps, explosives and bottles count only when the NPC
    // is on the target itself.
    NPC* npc = target ? target->FindInAncestors<NPC>() : nullptr;
    NPC* own = target ? target->Find<NPC>() : nullptr;
    bool endsSequence = false;

    // This branch must plan everything its target needs, because it ends in continue and skips the
    // ordinary reactions, the zone effects and the common MarkDead and wait below.
    if (x == killCamIndex && p.useKillCam) {
      if (npc && npc->isPerson) {
        if (npc->isSimpleCol) {
          w.Step(ShotStep::HeadColliderOff);
          w.Step(ShotStep::BodyColliderOff);
        }
        // Without a bullet camera nothing harms the person: it lives to fire back.
        if (p.BulletCam.IsSet()) {
          w.Step(ShotStep::SpawnBulletCamera);
          w.Step(ShotStep::AimBulletCamera);
          // Holds the timeline during the bullet's flight, 2 seconds at speed 0.4, before any zone
          // points are added.
          w.Wait(s * 5);
        }
      } else if (npc && npc->isCivilian) {
        CivilianEntries(w, s);
        endsSequence = true;
      } else if (own && own->isExplosive) {
        w.Effect(p.TrapShotFX, ShotStep::TrapEffect);
        w.Score(ShotStep::AddTrapPoints);
        // Marked here because the common MarkDead at the end of the loop is not reached from this
        // branch. The ordinary trap and explosive cases leave it to that step.
        w.Step(ShotStep::MarkDead);
        w.Step(ShotStep::ZoomIn);
        w.Step(ShotStep::LookAboveTarget);
        w.Wait(s * 3);
      } else if (own && own->isTrap) {
        w.Effect(p.TrapShotFX, ShotStep::TrapEffect);
        w.Score(ShotStep::AddTrapPoints);
        w.Step(ShotStep::AnimatorOff);
        w.Step(ShotStep::MarkDead);
        w.Step(ShotStep::FallTargetDead);
        w.Step(ShotStep::QuickZoomIn);
        w.Step(ShotStep::LookAtFallTarget);
        w.Wait(s * 2);
      } else if (own && own->isBottle) {
        if (p.BulletCam.IsSet()) {
          w.Step(ShotStep::SpawnBulletCamera);
          w.Step(ShotStep::AimBulletCamera);
          w.Wait(s * 3);
        }
        // Outside the bullet camera test, so the bottle scores either way; with the camera, the
        // points come after the flight.
        w.Score(ShotStep::AddPropPoints);
        w.Step(ShotStep::CountBonusTarget);
      }
      // Leaves the loop, so locks after a civilian are never fired. The ending below is still
      // added.
      if (endsSequence) break;
      // The bullet camera kills on contact; the timeline only counts the zones' points.
      for (const Zone& zone : kZones) {
        if (!target || !zone.present(*target)) continue;
        // Each zone waits before it scores, so a target carrying two markers adds its points one
        // after the other, 0.4 seconds apart at speed 0.4.
        w.Wait(s * 1);
        w.Score(zone.add);
      }
      continue;
    }

    if (npc && npc->hasComicCam) {
      w.Step(ShotStep::ComicCameraOn);
      w.Step(ShotStep::ComicPanelOn);
    }
    if (npc && npc->isPerson) {
      w.Effect(p.ImpactFX, ShotStep::ImpactEffect);
      w.Effect(p.ImpactBloodFX, ShotStep::BloodEffect);
      // A person falls in exactly one of three ways: by animation, by a ragdoll pushed on a random
      // bone, or by a ragdoll pushed on the limb that was hit. Animated death wins if both flags
      // are set.
      if (npc->isAnimatedDeath) {
        w.Step(ShotStep::DeathTrigger);
      } else if (npc->isSimpleCol) {
        w.Step(ShotStep::HeadColliderOff);
        w.Step(ShotStep::BodyColliderOff);
        w.Step(ShotStep::RagdollOn);
        w.Step(ShotStep::RagdollPush);
      } else {
        w.Step(ShotStep::ParentRagdollOn);
        w.Step(ShotStep::LimbPush);
      }
    } else if (npc && npc->isCivilian) {
      CivilianEntries(w, s);
      endsSequence = true;
    } else if (own && own->isTrap) {
      w.Effect(p.TrapShotFX, ShotStep::TrapEffect);
      w.Score(ShotStep::AddTrapPoints);
      w.Step(ShotStep::AnimatorOff);
      w.Step(ShotStep::FallTargetDead);
    } else if (own && own->isExplosive) {
      w.Effect(p.TrapShotFX, ShotStep::TrapEffect);
      w.Score(ShotStep::AddTrapPoints);
    } else if (own && own->isBottle) {
      w.Effect(p.PropShotFX, ShotStep::PropEffect);
      w.Score(ShotStep::AddPropPoints);
      w.Step(ShotStep::CountBonusTarget);
      w.Effect(p.ImpactFX, ShotStep::ImpactEffect);
    }
    if (endsSequence) break;
    // Not exclusive: a target with several markers gets the effect and the points of each one, in
    // table order.
    for (const Zone& zone : kZones) {
      if (!target || !zone.present(*target)) continue;
      w.Effect(p.*zone.effectTemplate, zone.effect);
      w.Score(zone.add);
    }
    // Comes last for every ordinary target, whatever its kind, and does nothing where no NPC is
    // found.
    w.Step(ShotStep::MarkDead);
    w.Wait(s * 0.35f);
  }

  // The closing steps ignore their record. The test keeps the index from wrapping below zero when
  // there are no targets.
  PlanWriter end(plan, plan.records.empty() ? 0 : plan.records.size() - 1);
  end.Wait(s * 2);
  end.Step(ShotStep::EndDeadEye);
  end.Step(ShotStep::StopLookAround);
  end.Step(ShotStep::StopShooting);
  return plan;
}

// ---- the steps -------------------------------------------------------------------------------

void ShotSteps::Run(ShotStep step, const ShotRecord& r) {
  // Templates, point values and the speed are read from the controller as each step runs, so a
  // change made after planning shows in the remaining steps, while the planned turns and waits
  // keep their lengths.
  PlayerDeadZoneAim& p = player_;
  const float s = p.shootinExecutionSpeed;
  switch (step) {
    case ShotStep::FireTrigger:
      return FireTrigger();
    case ShotStep::MuzzleEffect:
      return SpawnAtMuzzle(p.AttackFX);
    case ShotStep::GunshotEffect:
      return SpawnAtMuzzle(p.GunShotFX);
    case ShotStep::HeavyPulse:
      return HeavyPulse();
    case ShotStep::ShotSound:
      return ShotSound(r);
    case ShotStep::HideMarker:
      return HideMarker(r);
    case ShotStep::ImpactEffect:
      return SpawnFacingPlayer(p.ImpactFX, r);
    case ShotStep::BloodEffect:
      return SpawnFacingPlayer(p.ImpactBloodFX, r);
    case ShotStep::HeadEffect:
      return SpawnAboveTarget(p.HeadShotFX, r);
    case ShotStep::BodyEffect:
      return SpawnAboveTarget(p.BodyShotFX, r);
    case ShotStep::LimbEffect:
      return SpawnAboveTarget(p.LimbShotFX, r);
    case ShotStep::PistolEffect:
      return SpawnAboveTarget(p.PistolShotFX, r);
    case ShotStep::TrapEffect:
      return SpawnAboveTarget(p.TrapShotFX, r);
    case ShotStep::PropEffect:
      return SpawnAboveTarget(p.PropShotFX, r);
    case ShotStep::DeathTrigger:
      return DeathTrigger(r);
    case ShotStep::HeadColliderOff:
      return ColliderOff(r, /*head=*/true);
    case ShotStep::BodyColliderOff:
      return ColliderOff(r, /*head=*/false);
    case ShotStep::RagdollOn:
      return RagdollOn(r);
    case ShotStep::RagdollPush:
      return RagdollPush(r);
    case ShotStep::ParentRagdollOn:
      return ParentRagdollOn(r);
    case ShotStep::LimbPush:
      return LimbPush(r);
    case ShotStep::CoverTrigger:
      return CoverTrigger(r);
    case ShotStep::MockTextOn:
      return MockTextOn(r);
    case ShotStep::MarkDead:
      return MarkDead(r);
    case ShotStep::AnimatorOff:
      return AnimatorOff(r);
    case ShotStep::FallTargetDead:
      return FallTargetDead(r);
    case ShotStep::ComicCameraOn:
      return ComicOn(r, /*camera=*/true);
    case ShotStep::ComicPanelOn:
      return ComicOn(r, /*camera=*/false);
    case ShotStep::AddHeadPoints:
      return AddPoints(p.GM->pointsHeadShot);
    case ShotStep::AddBodyPoints:
      return AddPoints(p.GM->pointsBodyShot);
    case ShotStep::AddLimbPoints:
      return AddPoints(p.GM->pointsLimbShot);
    case ShotStep::AddPistolPoints:
      return AddPoints(p.GM->pointsPistolShot);
    case ShotStep::AddTrapPoints:
      return AddPoints(p.GM->pointsTrapShot);
    case ShotStep::AddPropPoints:
      return AddPoints(p.GM->pointsPropShot);
    case ShotStep::RefreshScore:
      return RefreshScore();
    case ShotStep::CountBonusTarget:
      return CountBonusTarget();
    case ShotStep::ZoomIn:
      return Zoom(kZoomSeconds);
    case ShotStep::QuickZoomIn:
      return Zoom(kQuickZoomSeconds);
    case ShotStep::LookAtTarget:
      // The look runs as its own tween, which the timeline does not wait for. The interval planned
      // after it has to be long enough to let it finish.
      if (ls::SceneObject* t = Target(r)) LookAt(t->Position(), s * 0.4f);
      return;
    case ShotStep::LookAboveTarget:
      if (ls::SceneObject* t = Target(r)) LookAt(t->Position() + ls::Vec3(0, 1, 0), s * 0.4f);
      return;
    case ShotStep::LookAtFallTarget:
      if (NPC* npc = NpcOf(r); npc && npc->enemyToFallOn)
        LookAt(npc->enemyToFallOn->Object().Position(), s * 1);
      return;
    case ShotStep::SpawnBulletCamera:
      return SpawnBulletCamera();
    case ShotStep::AimBulletCamera:
      return AimBulletCamera(r);
    case ShotStep::EndDeadEye:
      return EndDeadEye();
    case ShotStep::StopLookAround:
      p.canMouseLook = false;
      return;
    case ShotStep::StopShooting:
      p.canShoot = false;
      return;
  }
}

ls::Engine& ShotSteps::GetEngine() const {
  return player_.GetEngine();
}

// The steps trust what the plan was made for (a person has its ragdoll, a trap its enemy), but
// a scene that broke that since, or never had it, loses the step rather than the game.
ls::SceneObject* ShotSteps::Target(const ShotRecord& r) const {
  // Only the upper bound is tested, since x comes from the planning loop's counter and is not
  // negative. A list that has become shorter, or a target that is gone, gives null.
  const std::vector<ls::ObjectRef>& targets = player_.targMan->targets;
  return r.x < static_cast<int32_t>(targets.size()) ? targets[r.x].Get() : nullptr;
}

NPC* ShotSteps::NpcOf(const ShotRecord& r) const {
  ls::SceneObject* t = Target(r);
  return t ? t->FindInAncestors<NPC>() : nullptr;
}

// Used by the trap steps, which were planned from the NPC on the target itself; searching upwards
// could act on a different one.
NPC* ShotSteps::OwnNpcOf(const ShotRecord& r) const {
  ls::SceneObject* t = Target(r);
  return t ? t->Find<NPC>() : nullptr;
}

void ShotSteps::FireTrigger() {
  if (player_.pistolAnim) player_.pistolAnim->SetTrigger("shoot");
}

void ShotSteps::SpawnAtMuzzle(const ls::TemplateRef& effect) {
  if (ls::SceneObject* muzzle = player_.flashPoint.Get())
    GetEngine().Copy(effect, muzzle->Position(), muzzle->Rotation());
}

void ShotSteps::HeavyPulse() {
  // Haptics are optional, so without that system the shot simply has no pulse.
  if (auto* haptics = GetEngine().GetSystem<ls::HapticsSystem>()) haptics->haptics.Heavy();
}

void ShotSteps::ShotSound(const ShotRecord& r) {
  if (!player_.aHandler) return;
  const std::vector<float>& pitches = player_.shootPitches;
  // Picks by the target's index, not a running count, so the same lock always sounds the same.
  // With three pitches the fourth shot, index 3, takes the first again.
  const float pitch = pitches.empty() ? 1 : pitches[static_cast<size_t>(r.x) % pitches.size()];
  player_.aHandler->PlayAudio(player_.shootSound, pitch);
}

void ShotSteps::HideMarker(const ShotRecord& r) {
  // Markers are matched to targets by position: entry x of this list belongs to target x. Removing
  // one in mid-sequence would shift the later ones onto the wrong shots.
  const std::vector<ls::ObjectRef>& markers = player_.targMan->crossList;
  if (r.x >= static_cast<int32_t>(markers.size()) || !markers[r.x]) return;
  // Only made invisible: the marker keeps its place in the list until the sequence ends.
  if (auto* image = markers[r.x]->Find<ls::UiImage>()) image->color = ls::Color{0, 0, 0, 0};
}

void ShotSteps::SpawnFacingPlayer(const ls::TemplateRef& effect, const ShotRecord& r) {
  // Placed at the target but turned like the player, so the effect follows the shooter's
  // orientation and not the target's.
  if (ls::SceneObject* t = Target(r))
    GetEngine().Copy(effect, t->Position(), player_.Object().Rotation());
}

void ShotSteps::SpawnAboveTarget(const ls::TemplateRef& effect, const ShotRecord& r) {
  ls::SceneObject* t = Target(r);
  if (!t) return;
  // The points pop-up keeps the template's own rotation.
  if (ls::SceneObject* copy = GetEngine().Copy(effect))
    copy->SetPosition(t->Position() + ls::Vec3(0, 1, 0));
}

void ShotSteps::DeathTrigger(const ShotRecord& r) {
  if (NPC* npc = NpcOf(r); npc && npc->anim) npc->anim->SetTrigger("die");
}

// Plan puts both calls ahead of RagdollOn, so the head and body capsules are already off when the
// ragdoll starts.
void ShotSteps::ColliderOff(const ShotRecord& r, bool head) {
  NPC* npc = NpcOf(r);
  if (!npc) return;
  ls::CapsuleCollider* collider = head ? npc->HeadCol.Get() : npc->BodyCol.Get();
  if (collider) collider->SetEnabled(false);
}

void ShotSteps::RagdollOn(const ShotRecord& r) {
  if (NPC* npc = NpcOf(r); npc && npc->ragDol) npc->ragDol->EnableRagdoll();
}

void ShotSteps::RagdollPush(const ShotRecord& r) {
  // Drawn whatever the body holds, so that a run's later draws do not depend on the scene.
  const int bone = GetEngine().random.Range(0, kPushableBones);
  NPC* npc = NpcOf(r);
  if (!npc || !npc->ragDol) return;
  ActivateRagdoll& ragdoll = *npc->ragDol;
  // A body with fewer bones than the number drawn gets no push: with ten bones, a draw of 12
  // leaves it to fall by itself.
  if (bone >= static_cast<int>(ragdoll.rigidbodies.size())) return;
  if (ls::RigidBody* body = ragdoll.rigidbodies[bone].Get())
    body->AddForce(ThrowDirection(r.pushDir) * static_cast<float>(ragdoll.ragdollThrowforce),
                   ls::ForceMode::Impulse);
}

void ShotSteps::ParentRagdollOn(const ShotRecord& r) {
  if (ls::SceneObject* t = Target(r))
    if (ActivateRagdoll* ragdoll = t->FindInAncestors<ActivateRagdoll>()) ragdoll->EnableRagdoll();
}

void ShotSteps::LimbPush(const ShotRecord& r) {
  ls::SceneObject* t = Target(r);
  if (!t) return;
  // The ragdoll above the target supplies the strength, but the force goes to the target's own
  // rigid body. Both are needed, otherwise the limb is not pushed.
  ActivateRagdoll* ragdoll = t->FindInAncestors<ActivateRagdoll>();
  ls::RigidBody* limb = t->Find<ls::RigidBody>();
  if (ragdoll && limb)
    limb->AddForce(ThrowDirection(r.pushDir) * static_cast<float>(ragdoll->ragdollThrowforce),
                   ls::ForceMode::Impulse);
}

void ShotSteps::CoverTrigger(const ShotRecord& r) {
  if (NPC* npc = NpcOf(r); npc && npc->anim) npc->anim->SetTrigger("cover");
}

void ShotSteps::MockTextOn(const ShotRecord& r) {
  if (NPC* npc = NpcOf(r); npc && npc->mockText) npc->mockText->SetActive(true);
}

void ShotSteps::MarkDead(const ShotRecord& r) {
  if (NPC* npc = NpcOf(r)) npc->dead = true;
}

void ShotSteps::AnimatorOff(const ShotRecord& r) {
  if (NPC* own = OwnNpcOf(r); own && own->anim) own->anim->SetEnabled(false);
}

void ShotSteps::FallTargetDead(const ShotRecord& r) {
  if (NPC* own = OwnNpcOf(r); own && own->enemyToFallOn) own->enemyToFallOn->dead = true;
}

void ShotSteps::ComicOn(const ShotRecord& r, bool camera) {
  NPC* npc = NpcOf(r);
  if (!npc) return;
  const std::vector<ls::ObjectRef>& list = camera ? player_.GM->comicCams : player_.GM->ComicCanvas;
  // The NPC's number counts from 1.
  const int32_t index = npc->ComicCamNumber - 1;
  if (index >= 0 && index < static_cast<int32_t>(list.size()) && list[index])
    list[index]->SetActive(true);
}

void ShotSteps::AddPoints(int32_t points) {
  // Changes the total only; the HUD keeps the old number until RefreshScore runs, which is why
  // Score plans the two together.
  player_.GM->totalScore += points;
}

void ShotSteps::RefreshScore() {
  GameManager& gm = *player_.GM;
  if (gm.scoreText) gm.scoreText->text = std::to_string(gm.totalScore);
}

void ShotSteps::CountBonusTarget() {
  ++player_.bonusTargetHit;
}

void ShotSteps::Zoom(float seconds) {
  ls::Engine& engine = GetEngine();
  ls::Camera* camera = ls::Camera::Main(engine);
  GameManager* gm = player_.GM.Get();
  if (!camera || !gm) return;
  // Starts from the field of view at this moment, so a zoom that begins partway does not jump. The
  // callback holds a raw pointer to the game manager, and the tween is linked to that same object.
  engine.Require<ls::TweenSystem>()
      .Value(camera->fieldOfView, kZoomFieldOfView, seconds, [gm](float v) { gm->CameraZoom(v); })
      .LinkTo(*gm);
}

void ShotSteps::LookAt(ls::Vec3 point, float seconds) {
  // Turns the camera's holder, not the camera itself; without a holder the view stays as it is.
  if (ls::SceneObject* holder = player_.camHolder.Get())
    GetEngine().Require<ls::TweenSystem>().LookAt(*holder, point, seconds);
}

void ShotSteps::SpawnBulletCamera() {
  ls::SceneObject* point = player_.bulletCamPoint.Get();
  // Without a launch point the bullet starts at the player's own position. The copy replaces
  // lastBullet, so AimBulletCamera has to run before another bullet is spawned.
  const ls::Vec3 at = point ? point->Position() : player_.Object().Position();
  player_.lastBullet = GetEngine().Copy(player_.BulletCam, at, player_.Object().Rotation());
}

void ShotSteps::AimBulletCamera(const ShotRecord& r) {
  if (!player_.lastBullet) return;
  // Hands over the target as it is now, which is null if it has gone since planning.
  if (auto* bullet = player_.lastBullet->Find<BulletMove>()) bullet->lastBulletTarget = Target(r);
}

void ShotSteps::EndDeadEye() {
  if (player_.targMan) player_.targMan->DeadEye(false);
}

}  // namespace lockshot
