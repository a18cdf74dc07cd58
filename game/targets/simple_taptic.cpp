#include "game/targets/simple_taptic.h"

#include "platform/haptics/haptics_system.h"

namespace lockshot {

void SimpleTaptic::OnFirstFrame() {
  // An engine without haptics (a tool, a bare test) just feels nothing.
  if (auto* h = GetEngine().GetSystem<ls::HapticsSystem>()) h->haptics.Heavy();
}

}  // namespace lockshot
