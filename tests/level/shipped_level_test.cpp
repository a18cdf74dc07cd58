// The shipped levels: set up with spawned targets, through the prompt into aiming, locked.
#include "tests/level/level_fixture.h"

namespace lockshot::test {
namespace {

class ShippedLevelTest : public LevelTest {
 protected:
  // The screen point of a spawned target's lockable middle.
  ls::Vec2 ScreenOf(NPC& npc) {
    ls::SceneObject& o = npc.Object();
    ls::SceneObject* part = npc.isSimpleCol ? o.Child("BodyCol") : o.Child("Hips");
    // Targets with a simple collider are aimed at through that collider, the others through the
    // chest bone. If the first child is not found, the object's own position is used.
    if (!npc.isSimpleCol && part) part = part->Child("Spine")->Child("Chest");
    return ls::Vec2(MainCamera().WorldToScreenPoint(part ? part->Position() : o.Position()));
  }
};

TEST_F(ShippedLevelTest, BothLevelsSpawnTheirTargetsAndReachAiming) {
  for (const char* name : {"Level 1 Tutorial", "Level 2"}) {
    ShippedScene(name);
    ASSERT_TRUE(game->Load(name)) << name;
    // Stepping stops as soon as the player may aim; 400 is the limit before the level counts as
    // stuck.
    ASSERT_TRUE(StepUntil([&] { return Player().canMouseLook; }, 400)) << name;
    GameManager& gm = GM();
    EXPECT_GE(gm.AIs.size(), 3u) << name;
    EXPECT_GE(gm.AIsToShoot.size(), 2u) << name;
    for (auto& npc : gm.AIsToShoot) EXPECT_EQ(npc->player.Get(), &Player()) << name;
    EXPECT_EQ(Text("/HUD/CountdownText"), "8") << name;
    EXPECT_FLOAT_EQ(engine().time.timeScale, 0.4f);
  }
}

TEST_F(ShippedLevelTest, TappingEveryEnemyInTheTapLevelEndsAimingWithTheTimeBonus) {
  ShippedScene("Level 2");
  ASSERT_TRUE(game->Load("Level 2"));
  ASSERT_TRUE(StepUntil([&] { return Player().canMouseLook; }, 400));
  Frames(20);
  for (auto& npc : GM().AIsToShoot) {
    ls::Vec2 at = ScreenOf(*npc);
    // The hook puts the touch in before the frame reads its input. Press and release get a frame
    // each, so the game sees a complete tap. Both hooks hold `at` by reference and must be cleared
    // before it goes out of scope.
    engine().beforeFrame = [&] { engine().input.TouchDown(0, at); };
    Frames(1);
    engine().beforeFrame = [&] { engine().input.TouchUp(0, at); };
    Frames(1);
    engine().beforeFrame = nullptr;
    EXPECT_TRUE(npc->Object().Find<AimedCheck>()->aimed) << engine().PathOf(&npc->Object());
  }
  ASSERT_TRUE(StepUntil([&] { return GM().aimingDone; }, 120));
  // The bonus equals the 8 that the countdown starts from.
  EXPECT_FLOAT_EQ(GM().aimingTimeDif, 8);
  EXPECT_EQ(Text("/HUD/AimingDone/SecondsLeft"), "+8 SECONDS");
  EXPECT_EQ(Targets().crossList.size(), GM().AIsToShoot.size());
}

}  // namespace
}  // namespace lockshot::test
