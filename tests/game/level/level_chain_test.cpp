// The shipped levels as one run: from "Level 1 Tutorial" each HUD's next scene leads on, through
// every level scene, to a single last stage that leads back to the first. Each loads and plays
// its first second without a warning, and the lessons sit in the levels that first show them.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/level/bonus_level_initiator.h"
#include "game/level/moving_spawn_land.h"
#include "game/tutorials/bar_level.h"
#include "game/tutorials/feature_tutorial.h"
#include "game/tutorials/tutorial_manager.h"
#include "game/tutorials/tutorial_manager_1_level.h"
#include "tests/game/level/level_fixture.h"

namespace lockshot::test {
namespace {

// Scenes that are not levels: start-up, menu and the engine's own test beds.
const std::set<std::string> kNotLevels = {"Loader", "Main Menu", "Sandbox", "Ragdoll Throw"};
constexpr const char* kFirst = "Level 1 Tutorial";

// What one level of the chain holds, read right after it loads and before anything spawns.
struct Stage {
  std::string scene, next;
  bool first = false, last = false, bonus = false, touch = false;
  std::vector<std::string> tutorials;  // the scripted lessons it carries
  bool placedBarrels = false, placedRope = false, civilians = false;
  bool bottlesOnMovingPlatform = false, hidesForBonus = false;
};

class LevelChainTest : public LevelTest {
 protected:
  LevelChainTest() {
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(LOCKSHOT_TEST_SOURCE) / "assets" / "scenes")) {
      std::string name = entry.path().stem().string();
      ShippedScene(name);
      if (!kNotLevels.count(name)) levelFiles.insert(name);
    }
  }

  template <typename T>
  bool Has() {
    for (ls::SceneObject* root : engine().SceneRoots())
      if (root->Find<T>() || !root->FindAllInDescendants<T>(true).empty()) return true;
    return false;
  }

  Stage Read(const std::string& scene) {
    Stage s;
    s.scene = scene;
    GameManager& gm = GM();
    s.next = Find<UI_Manager>("/HUD")->NextSceneToLoad;
    s.first = gm.isFirstStage, s.last = gm.isLastStage, s.bonus = gm.isBonusStage;
    s.touch = gm.isTouch;
    auto has = [&](const char* name, bool present) {
      if (present) s.tutorials.push_back(name);
    };
    has("TutorialManager1Level", Has<TutorialManager1Level>());
    has("TutorialManager2Level", Has<TutorialManager2Level>());
    has("TutorialManager3Level", Has<TutorialManager3Level>());
    has("TutorialManagerExplosive", Has<TutorialManagerExplosive>());
    has("TutorialManagerRope", Has<TutorialManagerRope>());
    has("TutorialManager", Has<TutorialManager>());
    has("BarLevel", Has<BarLevel>());
    s.placedBarrels = Has<ExplosiveAI>();
    for (ls::SceneObject* root : engine().SceneRoots()) {
      for (NPC* npc : root->FindAllInDescendants<NPC>(true)) {
        s.placedRope |= npc->isTrap;
        s.civilians |= npc->isCivilian;
      }
      if (NPC* npc = root->Find<NPC>()) s.civilians |= npc->isCivilian;
      for (MovingSpawnLand* platform : root->FindAllInDescendants<MovingSpawnLand>(true))
        for (NPC* npc : platform->Object().FindAllInDescendants<NPC>(true))
          s.bottlesOnMovingPlatform |= npc->isBottle;
      if (MovingSpawnLand* platform = root->Find<MovingSpawnLand>())
        for (NPC* npc : platform->Object().FindAllInDescendants<NPC>(true))
          s.bottlesOnMovingPlatform |= npc->isBottle;
      for (BonusLevelInitiator* b : root->FindAllInDescendants<BonusLevelInitiator>(true))
        s.hidesForBonus |= !b->objsToDeactivate.empty() && b->GM.Get() == &gm;
      if (BonusLevelInitiator* b = root->Find<BonusLevelInitiator>())
        s.hidesForBonus |= !b->objsToDeactivate.empty() && b->GM.Get() == &gm;
    }
    s.civilians |= gm.spawnsCivilians && !gm.CiviliansToSpawn.empty();
    return s;
  }

  std::set<std::string> levelFiles;
};

bool Carries(const Stage& s, const std::string& tutorial) {
  for (const std::string& t : s.tutorials)
    if (t == tutorial) return true;
  return false;
}

TEST_F(LevelChainTest, NextButtonsWalkEveryLevelOnceAndTheLastStageLeadsBackToTheFirst) {
  std::vector<Stage> chain;
  std::set<std::string> seen;
  for (std::string scene = kFirst; chain.empty() || scene != kFirst;) {
    SCOPED_TRACE(scene);
    ASSERT_TRUE(seen.insert(scene).second) << "the chain comes back to " << scene;
    ASSERT_TRUE(levelFiles.count(scene)) << "the chain leads to a scene that is no level";
    ls::Log::Clear();
    ASSERT_TRUE(game->Load(scene));
    UI_Manager& ui = *Find<UI_Manager>("/HUD");
    EXPECT_EQ(ui.CurrentSceneToLoad, scene);
    EXPECT_EQ(ui.MainMenuSceneToLoad, "Main Menu");
    chain.push_back(Read(scene));
    // Set-up, spawning and the first second of the level.
    Frames(60);
    for (const ls::LogLine& line : ls::Log::Lines())
      EXPECT_EQ(line.level, ls::LogLevel::Info) << line.text;
    scene = chain.back().next;
  }

  std::set<std::string> walked(seen);
  EXPECT_EQ(walked, levelFiles) << "every level scene is in the chain";
  EXPECT_GE(chain.size(), 12u);

  // Only the first is the first stage and only the last the last; the one that leads back.
  for (size_t i = 0; i < chain.size(); ++i) {
    SCOPED_TRACE(chain[i].scene);
    EXPECT_EQ(chain[i].first, i == 0);
    EXPECT_EQ(chain[i].last, i + 1 == chain.size());
  }

  bool touch = false, drag = false, bonus = false;
  for (const Stage& s : chain) {
    touch |= s.touch, drag |= !s.touch;
    if (!s.bonus) continue;
    bonus = true;
    EXPECT_TRUE(s.bottlesOnMovingPlatform) << s.scene;
    EXPECT_TRUE(s.hidesForBonus) << s.scene;
  }
  EXPECT_TRUE(touch && drag && bonus);

  // Each lesson in the level that first shows what it is about.
  ASSERT_GE(chain.size(), 3u);
  EXPECT_TRUE(Carries(chain[0], "TutorialManager1Level"));
  EXPECT_TRUE(Carries(chain[1], "TutorialManager2Level"));
  EXPECT_TRUE(Carries(chain[2], "TutorialManager3Level"));
  EXPECT_TRUE(chain[2].civilians);
  struct Feature {
    const char* tutorial;
    bool Stage::*shown;
  } features[] = {{"TutorialManagerExplosive", &Stage::placedBarrels},
                  {"TutorialManagerRope", &Stage::placedRope}};
  for (const Feature& f : features) {
    SCOPED_TRACE(f.tutorial);
    auto firstShown =
        std::find_if(chain.begin(), chain.end(), [&](const Stage& s) { return s.*f.shown; });
    ASSERT_NE(firstShown, chain.end());
    EXPECT_TRUE(Carries(*firstShown, f.tutorial)) << firstShown->scene;
    for (const Stage& s : chain) {
      if (&s == &*firstShown) continue;
      EXPECT_FALSE(Carries(s, f.tutorial)) << s.scene;
    }
  }
  // The two-pass lesson has its level to itself, and the bar opening is on the way.
  int lessons = 0, bars = 0;
  for (const Stage& s : chain) {
    if (Carries(s, "TutorialManager")) {
      ++lessons;
      EXPECT_EQ(s.tutorials.size(), 1u) << s.scene;
    }
    bars += Carries(s, "BarLevel");
  }
  EXPECT_EQ(lessons, 1);
  EXPECT_EQ(bars, 1);
}

}  // namespace
}  // namespace lockshot::test
