#pragma once

namespace lockshot {

// The localisation components, every tween, the gradient and the language switch.
void RegisterGameUiComponents();

}  // namespace lockshot
