// The shipped levels: set up with spawned targets, through the prompt into aiming, locked.
#include "platform/core/lifetime.h"
#include "tests/game/level/level_fixture.h"

namespace lockshot::test {
namespace {

class ShippedLevelTest : public LevelTest {
 protected:
  // The screen point of a spawned target's lockable middle.
  ls::Vec2 ScreenOf(NPC& npc) {
    ls::SceneObject& o = npc.Object();
    ls::SceneObject* part = npc.isSimpleCol ? o.Child("BodyCol") : o.Child("Hips");
    if (!npc.isSimpleCol && part) part = part->Child("Spine")->Child("Chest");
    return ls::Vec2(MainCamera().WorldToScreenPoint(part ? part->Position() : o.Position()));
  }
};

// Every lockable collider of a target template: tag "targets", the tap layer, exactly one zone
// marker and its NPC above it. A barrel, trap or bottle is scored by its kind alone, so its
// collider sits on its NPC's own object and carries no scoring zone, which would add a person's
// points on top.
TEST_F(ShippedLevelTest, TargetTemplatesMarkEveryLockableColliderWithOneZone) {
  ASSERT_TRUE(LoadLevel(""));
  for (const char* name :
       {"Enemy", "EnemySimple", "Civilian", "BarrelGroup", "RopeTrap", "Bottle"}) {
    ls::SceneObject* copy = engine().Copy({name});
    ASSERT_NE(copy, nullptr) << name;
    int lockable = 0;
    for (ls::Collider* collider : copy->FindAllInDescendants<ls::Collider>()) {
      ls::SceneObject& o = collider->Object();
      if (o.tag != "targets") continue;
      ++lockable;
      std::string where = std::string(name) + " " + engine().PathOf(&o);
      EXPECT_EQ(o.layer, 8) << where;
      bool head = o.Find<HeadShot>(), body = o.Find<BodyShot>(), limb = o.Find<LimbShot>(),
           pistol = o.Find<PistolShot>(), prop = o.Find<PropShot>();
      EXPECT_EQ(head + body + limb + pistol + prop, 1) << where;
      NPC* npc = o.FindInAncestors<NPC>();
      ASSERT_NE(npc, nullptr) << where;
      EXPECT_NE(o.FindInAncestors<AimedCheck>(), nullptr) << where;
      if (npc->isExplosive || npc->isTrap || npc->isBottle) {
        EXPECT_EQ(o.Find<NPC>(), npc) << where;
        EXPECT_TRUE(prop) << where;
      } else {
        EXPECT_FALSE(prop) << where;
      }
    }
    EXPECT_GT(lockable, 0) << name;
  }
}

// Every person a template brings, alone or guarding a barrel or under a trap, can be reached by a
// blast: a collider on layer 11 on its NPC's own object, beside its lockable bones. Every enemy
// can fire a flash that goes by itself and holds a hidden taunt with words in it.
TEST_F(ShippedLevelTest, PeopleInTargetTemplatesMeetBlastsAndEnemiesFireAndTaunt) {
  ASSERT_TRUE(LoadLevel(""));
  for (const char* name : {"Enemy", "EnemySimple", "Civilian", "BarrelGroup", "RopeTrap"}) {
    ls::SceneObject* copy = engine().Copy({name});
    ASSERT_NE(copy, nullptr) << name;
    int people = 0;
    for (NPC* npc : copy->FindAllInDescendants<NPC>(true)) {
      if (!npc->isPerson && !npc->isCivilian) continue;
      ++people;
      ls::SceneObject& o = npc->Object();
      std::string where = std::string(name) + " " + engine().PathOf(&o);
      EXPECT_EQ(o.layer, 11) << where;
      EXPECT_NE(o.Find<ls::Collider>(), nullptr) << where;
      if (!npc->isPerson) continue;
      ASSERT_TRUE(npc->ShootFX.IsSet()) << where;
      EXPECT_TRUE(npc->flashPoint) << where;
      ls::SceneObject* flash = engine().Copy(npc->ShootFX);
      ASSERT_NE(flash, nullptr) << where;
      EXPECT_NE(flash->FindInDescendants<ls::ParticleBurst>(), nullptr) << where;
      EXPECT_NE(flash->Find<ls::Lifetime>(), nullptr) << where;
      ASSERT_TRUE(npc->mockText) << where;
      EXPECT_FALSE(npc->mockText->ActiveSelf()) << where;
      ls::TextElement* taunt = npc->mockText->FindInDescendants<ls::TextElement>(true);
      ASSERT_NE(taunt, nullptr) << where;
      EXPECT_FALSE(taunt->text.empty()) << where;
    }
    EXPECT_GT(people, 0) << name;
  }
}

TEST_F(ShippedLevelTest, BothLevelsSpawnTheirTargetsAndReachAiming) {
  for (const char* name : {"Level 1 Tutorial", "Level 2"}) {
    ShippedScene(name);
    ASSERT_TRUE(game->Load(name)) << name;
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
    engine().beforeFrame = [&] { engine().input.TouchDown(0, at); };
    Frames(1);
    engine().beforeFrame = [&] { engine().input.TouchUp(0, at); };
    Frames(1);
    engine().beforeFrame = nullptr;
    EXPECT_TRUE(npc->Object().Find<AimedCheck>()->aimed) << engine().PathOf(&npc->Object());
  }
  ASSERT_TRUE(StepUntil([&] { return GM().aimingDone; }, 120));
  EXPECT_FLOAT_EQ(GM().aimingTimeDif, 8);
  EXPECT_EQ(Text("/HUD/AimingDone/SecondsLeft"), "+8 SECONDS");
  EXPECT_EQ(Targets().crossList.size(), GM().AIsToShoot.size());
}

}  // namespace
}  // namespace lockshot::test
