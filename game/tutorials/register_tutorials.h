#pragma once

namespace lockshot {

// The first level's tutorial, the feature tutorials, the two-pass lesson and the bar opening.
void RegisterTutorialComponents();

}  // namespace lockshot
