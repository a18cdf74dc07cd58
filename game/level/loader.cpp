/*
 * Starts analytics on the component's first frame, or does nothing when the engine has no
 * analytics system.
 */
#include "game/level/loader.h"

#include "platform/analytics/analytics_system.h"

namespace lockshot {

void Loader::OnFirstFrame() {
  if (auto* analytics = GetEngine().GetSystem<ls::AnalyticsSystem>()) analytics->Initialize();
}

}  // namespace lockshot
