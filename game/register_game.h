#pragma once

namespace lockshot {

// Registers every component type of the game with the engine's reflection.
void RegisterGameComponents();

}  // namespace lockshot
