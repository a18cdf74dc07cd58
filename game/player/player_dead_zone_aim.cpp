#include "game/player/player_dead_zone_aim.h"

#include <algorithm>

#include "game/level/game_manager.h"
#include "game/level/ui_manager.h"
#include "game/player/target_manager.h"
#include "game/targets/npc.h"
#include "platform/core/camera.h"

namespace lockshot {

void PlayerDeadZoneAim::Reflect(ls::TypeBuilder<PlayerDeadZoneAim>& t) {
  using P = PlayerDeadZoneAim;
  t.Field("ridesHorse", &P::ridesHorse);
  t.Field("anim", &P::anim);
  t.Field("pistolAnim", &P::pistolAnim);
  t.Field("mouseLookEnabled", &P::mouseLookEnabled);
  t.Field("camHolder", &P::camHolder);
  t.Field("initialCamTr", &P::initialCamTr);
  t.Field("initialHorseCamTr", &P::initialHorseCamTr);
  t.Field("cinematicCamTarget", &P::cinematicCamTarget);
  t.Field("cinematicCamAnimDuration", &P::cinematicCamAnimDuration);
  t.Field("CinematicTween", &P::CinematicTween);
  t.Field("isTweeningCinematicaly", &P::isTweeningCinematicaly);
  t.Field("useKillCam", &P::useKillCam);
  t.Field("aiming", &P::aiming);
  t.Field("deadeye", &P::deadeye);
  t.Field("canShoot", &P::canShoot);
  t.Field("lookedAt", &P::lookedAt);
  t.Field("enemiesleft", &P::enemiesleft);
  t.Field("saved", &P::saved);
  t.Field("canMouseLook", &P::canMouseLook);
  t.Field("shootinExecutionSpeed", &P::shootinExecutionSpeed);
  t.Field("t", &P::t);
  t.Field("bonusTargetHit", &P::bonusTargetHit);
  t.Field("UI", &P::UI);
  t.Field("targMan", &P::targMan);
  t.Field("GM", &P::GM);
  t.Field("_mouseAbsolute", &P::_mouseAbsolute);
  t.Field("_smoothMouse", &P::_smoothMouse);
  t.Field("clampInDegrees", &P::clampInDegrees);
  t.Field("lockCursor", &P::lockCursor);
  t.Field("sensitivity", &P::sensitivity);
  t.Field("smoothing", &P::smoothing);
  t.Field("targetDirection", &P::targetDirection);
  t.Field("GunShotFX", &P::GunShotFX);
  t.Field("HeadShotFX", &P::HeadShotFX);
  t.Field("BodyShotFX", &P::BodyShotFX);
  t.Field("LimbShotFX", &P::LimbShotFX);
  t.Field("PistolShotFX", &P::PistolShotFX);
  t.Field("PropShotFX", &P::PropShotFX);
  t.Field("TrapShotFX", &P::TrapShotFX);
  t.Field("AttackFX", &P::AttackFX);
  t.Field("ImpactFX", &P::ImpactFX);
  t.Field("ImpactBloodFX", &P::ImpactBloodFX);
  t.Field("SmokeFX", &P::SmokeFX);
  t.Field("flashPoint", &P::flashPoint);
  t.Field("bulletCamPoint", &P::bulletCamPoint);
  t.Field("BulletCam", &P::BulletCam);
  t.Field("lastBullet", &P::lastBullet);
  t.Field("isShot", &P::isShot);
  t.Field("died", &P::died);
  t.Field("deathCam", &P::deathCam);
  t.Field("shootSound", &P::shootSound);
  t.Field("otherSound", &P::otherSound);
  t.Field("shootPitches", &P::shootPitches);
  t.Field("aHandler", &P::aHandler);
  t.Field("reloading", &P::reloading);
}

void PlayerDeadZoneAim::OnFirstFrame() {
  if (UI) {
    targMan = UI->targMan;
    GM = UI->GM;
  }
  if (GM) aHandler = GM->aHandler;
  if (camHolder) initialHorseCamTr = camHolder->Rotation();
  // 3 chances in 11; a scene that presets the kill cam keeps it.
  if (GetEngine().random.Range(0, 11) >= 8) useKillCam = true;
}

void PlayerDeadZoneAim::OnFrame() {
  if (!GM) return;
  if (GM->paused) return;
  CheckDeath();
  if (deadeye) return;

  if (canMouseLook && !GM->isTouch) MouseLook();

  if (GM->isTouch) {
    if (GM->targeting) {
      if (!isTweeningCinematicaly && camHolder && cinematicCamTarget) {
        CinematicTween = GetEngine().Require<ls::TweenSystem>().LookAt(
            *camHolder, cinematicCamTarget->Position(), cinematicCamAnimDuration);
        isTweeningCinematicaly = true;
      }
    } else if (GM->aimingDone && isTweeningCinematicaly) {
      CinematicTween.Stop();
    }
  }

  if (GM->aimingDone) {
    StartShotSequence();
    StartReturnFire();
  }
}

void PlayerDeadZoneAim::CheckDeath() {
  if (!isShot || died) return;
  if (anim) anim->SetTrigger("die");
  isShot = false;
  died = true;
  GM->EndLevelFail(false);
}

void PlayerDeadZoneAim::StartReturnFire() {
  // With nothing locked this is the frame aiming ended in; otherwise the one after the shot
  // sequence emptied the list.
  if (!targMan || !targMan->targets.empty() || isShot || !enemiesleft) return;
  canMouseLook = false;
  targMan->isTargetin = false;
  StartRoutine(GetShot(), "GetShot");
  enemiesleft = false;
}

ls::Routine PlayerDeadZoneAim::GetShot() {
  ls::Engine& engine = GetEngine();
  ls::Time& time = engine.time;
  ls::TweenSystem& tweens = engine.Require<ls::TweenSystem>();
  const float s = shootinExecutionSpeed;
  if (!GM) co_return;

  // Enemies clear it as they fire, a dead civilian every frame, a blast or a trap sets it again.
  saved = true;
  if (!GM->isBonusStage) {
    for (const auto& npc : GM->AIsToShoot) {
      if (!npc || npc->dead || lookedAt) continue;
      lookedAt = true;
      if (camHolder)
        tweens.LookAt(*camHolder, npc->Object().Position() + ls::Vec3(0, kLookAboveEnemy, 0),
                      s * 0.5f);
      if (ls::Camera* camera = ls::Camera::Main(engine))
        tweens
            .Value(camera->fieldOfView, kReturnFireFieldOfView, kReturnFireZoomSeconds,
                   [gm = GM.Get()](float v) { gm->CameraZoom(v); })
            .LinkTo(*GM);
    }
  }
  t = lookedAt ? 1.0f : 0.3f;

  // Each step lasts t real seconds of the slow motion, so the waits are scaled by the time scale
  // of their start; a frozen time scale holds a wait back rather than making it empty.
  while (time.timeScale == 0) co_await ls::NextFrame();
  co_await ls::WaitSeconds(t * time.timeScale);
  if (!GM) co_return;

  for (const auto& npc : GM->AIsToShoot)
    if (npc && !npc->dead && npc->mockText) npc->mockText->SetActive(true);
  while (time.timeScale == 0) co_await ls::NextFrame();
  co_await ls::WaitSeconds(t * time.timeScale);
  if (!GM) co_return;

  // They fire on their next frames, each clearing saved.
  for (const auto& npc : GM->AIsToShoot)
    if (npc && !npc->dead) npc->shootin = true;
  while (time.timeScale == 0) co_await ls::NextFrame();
  co_await ls::WaitSeconds(t * time.timeScale);
  if (!GM) co_return;

  for (const auto& cam : GM->comicCams)
    if (cam) cam->SetActive(false);
  for (const auto& canvas : GM->ComicCanvas)
    if (canvas) canvas->SetActive(false);
  // A bonus stage is never lost.
  if (!saved && !GM->isBonusStage) {
    isShot = true;  // the next frame's death check plays it
    co_return;
  }

  if (pistolAnim) pistolAnim->SetTrigger("spin");
  GM->ExitBulletTime();
  // Without a shot sequence initialCamTr was never taken, so the view stays where it is then.
  if (camHolder && (ridesHorse || shotSequenceBuilt_))
    tweens.RotateTo(*camHolder, ridesHorse ? initialHorseCamTr : initialCamTr, s * 0.5f);
  co_await ls::WaitSeconds(kSurvivedSeconds);
  if (!GM) co_return;

  if (SmokeFX) SmokeFX->SetActive(true);
  canMouseLook = true;
  canShoot = true;
  GM->EndLevelSuccess();
}

void PlayerDeadZoneAim::StartShotSequence() {
  if (!targMan || targMan->targets.empty() || !canShoot || !camHolder) return;
  targMan->DeadEye(true);
  targMan->isTargetin = false;
  initialCamTr = camHolder->Rotation();
  shotSequenceBuilt_ = true;

  ls::TweenSystem& tweens = GetEngine().Require<ls::TweenSystem>();
  lastShotPlan_ = ShotSteps(*this).Plan();
  // Steps reach into this controller: the timeline ends with it.
  ls::Timeline timeline = tweens.CreateTimeline().LinkTo(*this);
  shotTimeline_ = timeline;
  for (const ShotEntry& entry : lastShotPlan_.entries) {
    switch (entry.kind) {
      case ShotEntry::Kind::Turn:
        // In the timeline the turn keeps the timeline's scaled clock; the mark counts only for
        // a turn that plays on its own.
        timeline.Append(
            tweens.LookAt(*camHolder, entry.lookPoint, entry.seconds).IgnoreTimeScale());
        break;
      case ShotEntry::Kind::Interval:
        timeline.AppendInterval(entry.seconds);
        break;
      case ShotEntry::Kind::Step:
        timeline.AppendCallback(
            [this, step = entry.step, record = lastShotPlan_.records[entry.record]] {
              ShotSteps(*this).Run(step, record);
            });
        break;
    }
  }
}

void PlayerDeadZoneAim::MouseLook() {
  if (!camHolder) return;
  ls::SceneObject& holder = *camHolder;
  const ls::Input& input = GetEngine().input;
  const ls::Quat base = ls::EulerToQuat(ls::Vec3(targetDirection.x, targetDirection.y, 0));

  ls::Vec2 mouseDelta(input.TouchAxis("Mouse X"), input.TouchAxis("Mouse Y"));
  mouseDelta *= sensitivity * smoothing;
  for (int axis = 0; axis < 2; ++axis) {
    // A smoothing of 0 leaves no delta to follow: the factor is 1 and that axis stops.
    float s = smoothing[axis];
    float f = s == 0 ? 1.0f : (s < 0 ? 0.0f : std::min(1.0f / s, 1.0f));
    _smoothMouse[axis] += (mouseDelta[axis] - _smoothMouse[axis]) * f;
  }
  _mouseAbsolute += _smoothMouse;

  if (clampInDegrees.x < 360)
    _mouseAbsolute.x = std::clamp(_mouseAbsolute.x, -clampInDegrees.x / 2, clampInDegrees.x / 2);

  // The pitch is applied before it is clamped, so a pitch beyond the limit shows for one frame.
  holder.SetLocalRotation(
      glm::angleAxis(glm::radians(-_mouseAbsolute.y), base * ls::Vec3(1, 0, 0)));

  if (clampInDegrees.y < 360)
    _mouseAbsolute.y = std::clamp(_mouseAbsolute.y, -clampInDegrees.y / 2, clampInDegrees.y / 2);

  ls::Vec3 localUp = holder.InverseTransformDirection(ls::Vec3(0, 1, 0));
  ls::Quat yaw = glm::angleAxis(glm::radians(_mouseAbsolute.x), localUp);
  holder.SetLocalRotation(holder.LocalRotation() * yaw);
  holder.SetRotation(holder.Rotation() * base);
}

}  // namespace lockshot
