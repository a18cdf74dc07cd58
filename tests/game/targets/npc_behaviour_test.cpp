// What an NPC does on its own: facing the player, firing when asked, the one-time reactions of
// barrels, traps and bottles, and the dead civilian that keeps the player unsaved.
#include <functional>
#include <map>
#include <utility>

#include "game/player/player_dead_zone_aim.h"
#include "platform/core/camera.h"
#include "platform/ui/ui.h"
#include "tests/game/targets/targets_fixture.h"

namespace lockshot::test {
namespace {

// A trap under a pulsing rig, its load hanging at 3 m; `load` adds the load's components.
std::string Trap(const std::string& load) {
  // `load` is spliced in behind the BoxCollider entry, so a non-empty value must begin with a
  // comma. The references spell out the path from the scene root, so Rig has to be a root object.
  // The load is kinematic, which keeps it hanging until something releases it.
  return R"({"name": "Rig", "components": [
      {"type": "XTweenScaleTransform", "playStyle": "PingPong", "to": [1.1, 1.1, 1.1]}],
    "children": [{"name": "Trap", "tag": "targets", "position": [0, 0, 10], "components": [
      {"type": "NPC", "isTrap": true, "lookAtTarget": false, )" +
         std::string(kPlayerRef) + R"(, "Trap": "@/Rig/Trap/Load",
       "explosiveMesh": "@/Rig/Trap/Rope", "ExplodeFX": "template:Snap"}],
     "children": [{"name": "Rope"},
       {"name": "Load", "position": [0, 3, 0], "components": [
          {"type": "RigidBody", "mass": 50, "isKinematic": true},
          {"type": "BoxCollider", "size": [1, 0.5, 1]})" +
         load + "]}]}]}";
}

std::string Bottle() {
  // The shard starts inactive and the mesh visible, so a break shows as both of them switching.
  // The shard also has no gravity.
  return R"({"name": "Bottle", "tag": "targets", "position": [0, 1, 10], "components": [
      {"type": "NPC", "isBottle": true, "lookAtTarget": false},
      {"type": "BottleBreak", "bottleMesh": "@/Bottle/Mesh#MeshRenderer",
       "Chunks": ["@/Bottle/Shard"]},
      {"type": "RigidBody", "isKinematic": true}, {"type": "CapsuleCollider", "radius": 0.1}],
    "children": [{"name": "Mesh", "components": [{"type": "MeshRenderer"}]},
      {"name": "Shard", "active": false, "components": [
         {"type": "RigidBody", "useGravity": false}, {"type": "SphereCollider", "radius": 0.02}]}]})";
}

// The muzzle sits 1.4 up and 0.5 forward of the gunman, so a flash placed at the gunman's own
// position would be told apart from one at `flashPoint`.
const std::string kGunman = Person(
    "Gunman", "isPerson", 3, R"("ShootFX": "template:Flash", "flashPoint": "@/Gunman/Muzzle")", 0,
    "targets", R"({"name": "Muzzle", "position": [0, 1.4, 0.5]})");

class NpcBehaviourTest : public TargetsTest {
 protected:
  // A scene of people of `kind`s, each named and standing at (x, y, 10).
  struct Placed {
    // `kind` is written into the scene as the object's `template`, so it must name a template the
    // scene loader can find.
    std::string name, kind;
    float x, y;
  };
  void StartPeople(const std::vector<Placed>& people) {
    // Entries are joined with a comma before all but the first, so an empty list still gives the
    // valid scene `[]`.
    std::string objects;
    for (const Placed& p : people)
      objects += std::string(objects.empty() ? "" : ", ") + R"({"name": ")" + p.name +
                 R"(", "template": ")" + p.kind + R"(", "position": [)" + std::to_string(p.x) +
                 ", " + std::to_string(p.y) + ", 10]}";
    Start("[" + objects + "]");
  }
  ls::SceneObject& Taunt(const std::string& name) {
    return *engine().FindByPath("/" + name + "/MockText");
  }
  // The taunt's rectangle as the main camera shows it: lowest and highest screen corner.
  std::pair<ls::Vec2, ls::Vec2> TauntOnScreen(const std::string& name) {
    const auto& canvas = *Taunt(name).Find<ls::Canvas>();
    const auto& rect = *Taunt(name).Find<ls::UiRect>();
    // The corners are measured from the pivot: a 200 x 100 rectangle with pivot (0.5, 0) runs from
    // (-100, 0) to (100, 100).
    const ls::Vec2 low = -rect.pivot * rect.sizeDelta, high = low + rect.sizeDelta;
    // The bounds start inside out, so the first corner replaces both of them.
    ls::Vec2 lo(1e9f), hi(-1e9f);
    // All four corners are projected because a canvas seen at an angle need not have its screen
    // extremes at two opposite corners.
    for (ls::Vec2 corner : {low, ls::Vec2(low.x, high.y), high, ls::Vec2(high.x, low.y)}) {
      const ls::Vec2 at(MainCamera().WorldToScreenPoint(
          ls::Vec3(canvas.CanvasToWorld() * ls::Vec4(corner, 0, 1))));
      lo = glm::min(lo, at);
      hi = glm::max(hi, at);
    }
    return {lo, hi};
  }
};

TEST_F(NpcBehaviourTest, AnExplosiveGoesOffOnTheFrameAfterItDiesAndNeverAgain) {
  Start("[" + Barrel("Barrel", 0) + "]");
  NPC& barrel = Npc("/Barrel");
  ls::SceneObject& blast = *engine().FindByPath("/Barrel/Blast");
  auto* pulse = Find<XTweenScaleTransform>("/Barrel/Mesh");
  // A few frames alive come first, to show that the blast and the stopped pulse below come from
  // the death and not from loading.
  Step(3);
  ASSERT_FALSE(blast.ActiveSelf());
  ASSERT_TRUE(pulse->Enabled());

  barrel.dead = true;
  Step();
  EXPECT_TRUE(blast.ActiveSelf());
  EXPECT_FALSE(engine().FindByPath("/Barrel/Mesh")->ActiveSelf());
  EXPECT_FALSE(barrel.BodyCol->Enabled());
  EXPECT_TRUE(barrel.exploded);
  EXPECT_TRUE(Player().saved);
  EXPECT_FALSE(pulse->Enabled()) << "the pulse stops in the same frame";

  // Nothing of it runs a second time, however long the barrel stays dead.
  blast.SetActive(false);
  // The effects are undone by hand while `dead` stays true. A second run would show the blast,
  // switch the collider off or set `saved` again, and the checks after ten more frames would see
  // it.
  barrel.BodyCol->SetEnabled(true);
  Player().saved = false;
  Step(10);
  EXPECT_FALSE(blast.ActiveSelf());
  EXPECT_TRUE(barrel.BodyCol->Enabled());
  EXPECT_TRUE(barrel.exploded);
  EXPECT_FALSE(Player().saved);
}

TEST_F(NpcBehaviourTest, ATrapDropsItsLoadOnlyWhenTheLoadCarriesAFallingTrap) {
  // `load` begins with a comma where it is not empty, as Trap needs. Both loads are kinematic
  // bodies with a collider, so the FallingTrap component is the one difference between the cases.
  struct Case {
    const char* name;
    const char* load;
    bool falls;
  } cases[] = {{"bare load", "", false}, {"falling trap", R"(, {"type": "FallingTrap"})", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a fresh start, the effect copied in the first case could still be in the scene and
    // spoil the count of one in the second.
    Restart();
    Start("[" + Trap(c.load) + "]");
    NPC& trap = Npc("/Rig/Trap");
    ls::SceneObject& load = *engine().FindByPath("/Rig/Trap/Load");
    trap.dead = true;
    Step();
    EXPECT_TRUE(trap.exploded);
    EXPECT_TRUE(Player().saved);
    EXPECT_FALSE(engine().FindByPath("/Rig/Trap/Rope")->ActiveSelf());
    EXPECT_FALSE(Find<XTweenScaleTransform>("/Rig")->Enabled()) << "the rig's pulse stops";
    ASSERT_EQ(Copies("Snap"), 1);
    ls::SceneObject* snap = engine().FindByPath("/Snap(Clone)");
    EXPECT_NEAR(glm::distance(snap->Position(), trap.Object().Position()), 0, 1e-4f);
    // Neither the rig nor the trap is given a rotation in the scene, so the 90 degrees cannot have
    // come from them.
    EXPECT_NEAR(snap->Euler().y, 90, 1e-3f) << "the effect keeps its template's rotation";
    EXPECT_EQ(load.Find<ls::RigidBody>()->isKinematic, !c.falls);
    // Read after the release frame, so the drop of more than 0.3 is measured over the following 15
    // steps alone. The bare load must stay at this height.
    const float hanging = load.Position().y;
    Step(15);
    if (c.falls)
      EXPECT_LT(load.Position().y, hanging - 0.3f);
    else
      EXPECT_FLOAT_EQ(load.Position().y, hanging);
    EXPECT_EQ(Copies("Snap"), 1) << "released once";
  }
}

TEST_F(NpcBehaviourTest, ABottleBreaksOnceHoweverLongItStaysDead) {
  Start("[" + Bottle() + "]");
  NPC& bottle = Npc("/Bottle");
  auto& mesh = *Find<ls::MeshRenderer>("/Bottle/Mesh");
  ls::SceneObject& shard = *engine().FindByPath("/Bottle/Shard");
  bottle.dead = true;
  Step();
  EXPECT_TRUE(bottle.exploded);
  EXPECT_FALSE(mesh.Enabled());
  EXPECT_FALSE(Find<ls::CapsuleCollider>("/Bottle")->Enabled());
  EXPECT_TRUE(shard.ActiveSelf());
  EXPECT_FALSE(Player().saved) << "a bottle leaves the player's fate alone";

  // Mesh and shard are put back to their unbroken state while the bottle stays dead, so a second
  // break within the next 20 frames would switch them again.
  mesh.SetEnabled(true);
  shard.SetActive(false);
  Step(20);
  EXPECT_TRUE(mesh.Enabled());
  EXPECT_FALSE(shard.ActiveSelf());
}

TEST_F(NpcBehaviourTest, AnEnemyAskedToFireFiresOnTheNextFrameEvenWhenDead) {
  Start("[" + kGunman + "]");
  NPC& enemy = Npc("/Gunman");
  // The turn of 30 degrees gives the flash a rotation to inherit, which the check further down
  // looks for.
  enemy.Object().SetEuler(ls::Vec3(0, 30, 0));
  enemy.dead = true;
  enemy.shootin = true;
  // `saved` starts out true so that the shot has something to clear; otherwise a false value after
  // the step would prove nothing.
  Player().saved = true;
  Step();
  EXPECT_FALSE(enemy.shootin);
  EXPECT_FALSE(Player().saved);
  EXPECT_EQ(Triggers("/Gunman"), std::vector<std::string>{"shoot"});
  ASSERT_EQ(Copies("Flash"), 1);
  ls::SceneObject& flash = *engine().FindByPath("/Flash(Clone)");
  EXPECT_NEAR(glm::distance(flash.Position(), engine().FindByPath("/Gunman/Muzzle")->Position()), 0,
              1e-4f);
  EXPECT_NEAR(flash.Euler().y, 30, 1e-3f) << "the flash takes the shooter's rotation";

  // With `saved` set back to true, another shot in the next five frames would show twice: as a
  // cleared flag and as a second flash.
  Player().saved = true;
  Step(5);
  EXPECT_TRUE(Player().saved) << "one shot per request";
  EXPECT_EQ(Copies("Flash"), 1);
}

TEST_F(NpcBehaviourTest, SavedFollowsTheLastShooterBlastAndEveryFrameOfADeadCivilian) {
  Start("[" + kGunman + ", " + Barrel("Barrel", -4) + ", " + Person("Civ", "isCivilian", 6) + "]");
  Player().saved = true;
  Npc("/Gunman").shootin = true;
  Step();
  EXPECT_FALSE(Player().saved) << "an enemy fired";
  // The idle frames between the events would show a writer that keeps repeating itself: after the
  // blast, a gunman still clearing the flag would turn it false again.
  Step(3);
  Npc("/Barrel").dead = true;
  Step();
  EXPECT_TRUE(Player().saved) << "a barrel went off after the shot";
  Step(3);
  EXPECT_TRUE(Player().saved);
  Npc("/Civ").dead = true;
  for (int i = 0; i < 5; ++i) {
    Step();
    EXPECT_FALSE(Player().saved) << "frame " << i;
    // Setting the flag back makes the next frame clear it anew. A civilian that wrote it once on
    // dying would pass frame 0 and fail at frame 1.
    Player().saved = true;
  }
}

TEST_F(NpcBehaviourTest, TargetsAboveOrBelowThePlayerTiltToFaceIt) {
  // The player's rig stands at the origin.
  Start(R"([
    {"name": "High", "position": [0, 5, 10], "components": [{"type": "NPC", )" +
        std::string(kPlayerRef) + R"(}]},
    {"name": "Low", "position": [3, -4, 8], "components": [{"type": "NPC", )" +
        std::string(kPlayerRef) + R"(}]},
    {"name": "Still", "position": [0, 5, 10], "components": [{"type": "NPC",
       "lookAtTarget": false, )" +
        std::string(kPlayerRef) + R"(}]},
    {"name": "Group", "position": [-2, 6, 9], "components": [{"type": "ExplosiveAI",
       "target": "@/Player"}]}])");
  EXPECT_EQ(Npc("/High").target, engine().FindByPath("/Player"));
  // The same player reference is given here, so it is `lookAtTarget` being false that leaves the
  // target empty.
  EXPECT_FALSE(Npc("/Still").target);
  for (const char* path : {"/High", "/Low", "/Group"}) {
    SCOPED_TRACE(path);
    ls::SceneObject& o = *engine().FindByPath(path);
    ls::Vec3 toPlayer = glm::normalize(ls::Vec3(0) - o.Position());
    EXPECT_NEAR(glm::dot(o.Forward(), toPlayer), 1, 1e-4f);
  }
  // High looks along (0, -5, -10), whose unit vector has y of about -0.45. Low looks along (-3, 4,
  // -8), where y is about 0.42. The limits of 0.4 thus rule out a turn about the vertical axis
  // alone.
  EXPECT_LT(engine().FindByPath("/High")->Forward().y, -0.4f);
  EXPECT_GT(engine().FindByPath("/Low")->Forward().y, 0.4f);
  EXPECT_NEAR(engine().FindByPath("/Still")->Forward().z, 1, 1e-6f);
}

// The turn towards the player is worked out again only when something moved: the player, the
// enemy or what carries it.
TEST_F(NpcBehaviourTest, AnEnemyFacesThePlayerAgainWheneverEitherMoves) {
  Start(R"([{"name": "Stand", "children": [{"name": "E", "position": [0, 0, 10],
    "components": [{"type": "NPC", )" +
        std::string(kPlayerRef) + "}]}]}]");
  ls::SceneObject& stand = *engine().FindByPath("/Stand");
  ls::SceneObject& e = *engine().FindByPath("/Stand/E");
  ls::SceneObject& player = *engine().FindByPath("/Player");
  // The moves run in order on one scene, each starting from where the last left off. "nothing"
  // comes first, to check that the facing also holds in a frame without a change.
  const std::pair<const char*, std::function<void()>> moves[] = {
      {"nothing", [] {}},
      {"the player", [&] { player.SetPosition(player.Position() + ls::Vec3(5, 1, 0)); }},
      {"the enemy",
       [&] {
         e.SetLocalPosition({-4, 2, 12});
       }},
      {"the enemy turned away",
       [&] {
         // The position stays the same here, so a check that compared positions alone would leave
         // the enemy facing away.
         e.SetEuler({0, 180, 0});
       }},
      {"its stand",
       [&] {
         // Turning the stand swings the enemy round to another place in the world while its local
         // position stays (-4, 2, 12), so watching the local position alone would miss this move.
         stand.SetEuler({0, 40, 0});
       }},
  };
  for (const auto& [what, move] : moves) {
    SCOPED_TRACE(what);
    move();
    Step();
    const ls::Vec3 toPlayer = glm::normalize(player.Position() - e.Position());
    EXPECT_NEAR(glm::dot(e.Forward(), toPlayer), 1, 1e-4f);
  }
}

TEST_F(NpcBehaviourTest, ASimpleColliderNpcFindsTheRagdollBelowIt) {
  Start(R"([{"name": "Simple", "components": [{"type": "NPC", "isSimpleCol": true}],
    "children": [{"name": "Body", "components": [{"type": "ActivateRagdoll"}]}]}])");
  // The scene gives the NPC no reference to the ragdoll, which sits on a child, so the link has to
  // be found at run time.
  EXPECT_EQ(Npc("/Simple").ragDol.Get(), Find<ActivateRagdoll>("/Simple/Body"));
}

// A shown taunt of the shipped enemies lies whole inside a portrait view, moved across it no more
// than it takes; one in the middle stays above its head, one wholly out of view stays out, and
// once the view turns to a moved one it is back above its head. They stand at three heights (a
// street, a porch, a balcony), so that no taunt has to step clear of another.
TEST_F(NpcBehaviourTest, AShownTauntIsKeptInsideAPortraitView) {
  struct Standing {
    const char* name;
    float x, y;
  };
  const Standing people[] = {
      {"Left", -2.5f, 0}, {"Middle", 0, 1.2f}, {"Right", 2.5f, 2.4f}, {"Away", 9, 0}};
  for (const char* kind : {"Enemy", "EnemySimple"}) {
    SCOPED_TRACE(kind);
    Restart();
    engine().screen = {720, 1280};
    std::vector<Placed> placed;
    for (const Standing& p : people) placed.push_back({p.name, kind, p.x, p.y});
    StartPeople(placed);
    // A fatal assertion inside a helper leaves just that helper, so the test has to stop itself
    // before it uses objects that may not have loaded.
    ASSERT_FALSE(HasFatalFailure());
    std::map<std::string, ls::Vec3> home;
    for (const Standing& p : people) {
      Taunt(p.name).SetActive(true);
      // Stored before the first step after the taunts are shown, so these are the unshifted places
      // that later checks compare with.
      home[p.name] = Taunt(p.name).Position();
    }
    // Guards the test itself: if the taunt already fitted into the 720 pixels, the checks below
    // could pass without anything being moved.
    ASSERT_GT(TauntOnScreen("Right").second.x, 720) << "the unplaced taunt would be cut";
    Step();

    const float margin = NPC::kTauntMargin * 720;
    auto [leftLo, leftHi] = TauntOnScreen("Left");
    // The edge must lie on the margin to within half a pixel, not merely inside it, which shows
    // that the taunt moved no further than needed. Right is held to the opposite margin in the
    // same way.
    EXPECT_NEAR(leftLo.x, margin, 0.5f);
    auto [rightLo, rightHi] = TauntOnScreen("Right");
    EXPECT_NEAR(rightHi.x, 720 - margin, 0.5f);
    for (const char* moved : {"Left", "Right"}) {
      // Height and depth must stay as they were, so the correction is a sideways shift.
      EXPECT_NEAR(Taunt(moved).Position().y, home[moved].y, 1e-4f) << moved;
      EXPECT_NEAR(Taunt(moved).Position().z, home[moved].z, 1e-4f) << moved;
    }
    EXPECT_EQ(Taunt("Middle").Position(), home["Middle"]);
    EXPECT_EQ(Taunt("Away").Position(), home["Away"]);

    // LookAt turns the holder, and the same angles are then written into the player's own aim
    // fields with the mouse offset at zero, so that holder and player agree on the view when the
    // next step runs.
    Player().camHolder->LookAt(home["Right"]);
    const ls::Vec3 euler = Player().camHolder->Euler();
    Player().targetDirection = ls::Vec2(euler.x, euler.y);
    Player()._mouseAbsolute = ls::Vec2(0);
    Step();
    // Right comes back to its first place, so the earlier shift must not be carried over into the
    // new view.
    EXPECT_LT(glm::distance(Taunt("Right").Position(), home["Right"]), 1e-4f);
  }
}

// Neighbours shown at once, enemies about to fire beside a shot civilian, at one height: their
// taunts step up the view (down, where there is no room above) until none meets another, every
// one stays whole inside the view, the first stays above its head and the stack holds still from
// one frame to the next.
TEST_F(NpcBehaviourTest, TauntsOfNeighboursKeepApartInsideTheView) {
  struct Case {
    ls::Vec2 screen;
    std::vector<const char*> kinds;  // side by side from the left, 0.8 m apart
    float y;                         // where they stand
    bool below;                      // no room above the first: the others step below it
  } cases[] = {
      {{1280, 720}, {"Enemy", "EnemySimple", "Civilian"}, 0, false},
      {{720, 1280}, {"Enemy", "EnemySimple", "Civilian"}, 0, false},
      {{720, 1280}, {"EnemySimple", "Enemy", "EnemySimple", "Enemy"}, 0, false},
      {{1280, 720}, {"Enemy", "Enemy", "Civilian"}, 4.4f, true},  // on a roof
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.screen.x)) + "x" + std::to_string(int(c.screen.y)) + " at " +
                 std::to_string(c.y));
    Restart();
    engine().screen = {int(c.screen.x), int(c.screen.y)};
    std::vector<std::string> names;
    std::vector<Placed> people;
    for (size_t i = 0; i < c.kinds.size(); ++i) {
      names.push_back("P" + std::to_string(i));
      // The row is centred on x = 0: three people stand at -0.8, 0 and 0.8, four at -1.2, -0.4,
      // 0.4 and 1.2. The subtraction is done in float, so the unsigned index cannot wrap below
      // zero.
      people.push_back({names.back(), c.kinds[i], (i - (c.kinds.size() - 1) * 0.5f) * 0.8f, c.y});
    }
    StartPeople(people);
    ASSERT_FALSE(HasFatalFailure());
    const ls::Vec3 firstHome = Taunt(names[0]).Position();
    for (const std::string& name : names) Taunt(name).SetActive(true);
    // Checks that the second taunt starts left of the first one's right edge. Without such an
    // overlap the stacking would have nothing to do and the test would prove little.
    ASSERT_LT(TauntOnScreen(names[1]).first.x, TauntOnScreen(names[0]).second.x)
        << "unplaced, the taunts would cover each other";
    Step();

    // Margin and gap are fractions of the shorter side, so both are based on 720 pixels in the
    // wide and in the tall view.
    const float margin = NPC::kTauntMargin * std::min(c.screen.x, c.screen.y);
    const float gap = NPC::kTauntGap * std::min(c.screen.x, c.screen.y);
    std::map<std::string, ls::Vec3> placed;
    for (size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      auto [lo, hi] = TauntOnScreen(names[i]);
      EXPECT_GE(lo.x, margin - 0.5f);
      EXPECT_GE(lo.y, margin - 0.5f);
      EXPECT_LE(hi.x, c.screen.x - margin + 0.5f);
      EXPECT_LE(hi.y, c.screen.y - margin + 0.5f);
      // Comparing with the earlier names alone still covers each pair once.
      for (size_t j = 0; j < i; ++j) {
        auto [otherLo, otherHi] = TauntOnScreen(names[j]);
        // One of the two must lie wholly below the other with the gap between them; half a pixel
        // is allowed for rounding. Being apart sideways is not enough, because the taunts are
        // expected to form a stack.
        EXPECT_TRUE(hi.y + gap <= otherLo.y + 0.5f || otherHi.y + gap <= lo.y + 0.5f)
            << "meets " << names[j];
      }
      if (i > 0) {
        auto [firstLo, firstHi] = TauntOnScreen(names[0]);
        // Screen y grows upwards here, so stepping below the first taunt means a top edge no
        // higher than its bottom edge.
        EXPECT_TRUE(c.below ? hi.y <= firstLo.y : lo.y >= firstHi.y);
      }
      placed[names[i]] = Taunt(names[i]).Position();
    }
    EXPECT_LT(glm::distance(Taunt(names[0]).Position(), firstHome), 1e-4f);
    // A second frame with nothing changed: a placement that started from the already shifted
    // positions, or that swapped the order of the stack, would move the taunts away from those
    // stored in `placed`.
    Step();
    for (const std::string& name : names)
      EXPECT_LT(glm::distance(Taunt(name).Position(), placed[name]), 1e-4f) << name;
  }
}

}  // namespace
}  // namespace lockshot::test
