/*
 * Enters the tutorial components in the global registry, each under a string equal to its class
 * name; the string is written out separately, so renaming a class does not change the name it is
 * registered under.
 */
#include "game/tutorials/register_tutorials.h"

#include "game/tutorials/bar_level.h"
#include "game/tutorials/feature_tutorial.h"
#include "game/tutorials/tutorial_manager.h"
#include "game/tutorials/tutorial_manager_1_level.h"

namespace lockshot {

void RegisterTutorialComponents() {
  auto& r = ls::ComponentRegistry::Global();
  r.Register<TutorialManager1Level>("TutorialManager1Level");
  r.Register<TutorialManager2Level>("TutorialManager2Level");
  r.Register<TutorialManager3Level>("TutorialManager3Level");
  r.Register<TutorialManagerExplosive>("TutorialManagerExplosive");
  r.Register<TutorialManagerRope>("TutorialManagerRope");
  r.Register<TutorialManager>("TutorialManager");
  r.Register<BarLevel>("BarLevel");
}

}  // namespace lockshot
