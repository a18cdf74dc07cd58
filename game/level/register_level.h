#pragma once

namespace lockshot {

// GameManager, UI_Manager and AudioHandler.
void RegisterLevelComponents();

}  // namespace lockshot
