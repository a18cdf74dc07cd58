#pragma once

namespace lockshot {

// The score service, its submission screen, and the start-up components (LevelLoader, Loader)
// that initialise it.
void RegisterScoreServiceComponents();

}  // namespace lockshot
