#pragma once

namespace lockshot {

// PlayerDeadZoneAim, MouseLook and TargetManager.
void RegisterPlayerComponents();

}  // namespace lockshot
