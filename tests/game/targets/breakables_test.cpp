// Blasts, falling trap loads and bottles: who a blast kills, what a landing load fells, the
// debris they throw and the bottles' voices.
#include "platform/audio/audio.h"
#include "tests/game/targets/targets_fixture.h"

namespace lockshot::test {
namespace {

// Notes every target collider its object's load enters, with the physics step it came in.
class ContactLog : public ls::Component, public ls::ContactListener {
 public:
  static void Reflect(ls::TypeBuilder<ContactLog>&) {}
  void OnTriggerEntered(ls::Collider& other) override {
    // Contacts with the ground or with untagged people are left out, so the size of the log is the
    // number of targets entered.
    if (other.Object().tag != "targets") return;
    entered.push_back(&other.Object());
    // The step number lets a test tell two contacts of the same physics step from two that came
    // one after the other.
    steps.push_back(GetEngine().Require<ls::PhysicsWorld>().StepCount());
  }
  std::vector<ls::SceneObject*> entered;
  std::vector<int64_t> steps;
};

class BreakablesTest : public TargetsTest {
 protected:
  // Registered before any scene is loaded, because the scene text names the component by this type
  // name.
  BreakablesTest() { ls::ComponentRegistry::Global().Register<ContactLog>("ContactLog"); }
  // Call it after Start, since the paths are looked up in the loaded scene. Listed can show a
  // removal only for an NPC that was put on the list first.
  void List(std::initializer_list<const char*> paths) {
    for (const char* p : paths) GM().AIs.push_back(&Npc(p));
  }
};

TEST_F(BreakablesTest, ABlastKillsTheLivingItReachesOnLayer11AndListsOffOnlyWholeTargets) {
  // Civ's root collider, Hiker's arm collider and Ghost's root collider are on layer 11; Ghost
  // is dead already, Mover stands within reach on layer 0 and Far is out of reach.
  Start("[" + Barrel("Barrel", 0) + ", " + Person("Civ", "isCivilian", 1.5f, "", 11) + ", " +
        Person("Ghost", "isPerson", -1.5f, R"("dead": true)", 11) + ", " +
        Person("Mover", "isPerson", 0.8f, "", 0) + ", " + Person("Far", "isPerson", 4, "", 11) +
        ", " +
        R"({"name": "Hiker", "position": [0, 0, 12], "components": [
            {"type": "AnimationStateMachine"},
            {"type": "NPC", "isPerson": true, "lookAtTarget": false,
             "anim": "@/Hiker#AnimationStateMachine"}],
          "children": [{"name": "Arm", "layer": 11, "components": [
            {"type": "CapsuleCollider", "center": [0, 1, 0], "radius": 0.2}]}]}])");
  List({"/Barrel", "/Civ", "/Ghost", "/Mover", "/Far", "/Hiker"});
  // Marking the barrel dead is what a shot does to it; the barrel sets off its own blast in the
  // steps that follow.
  Npc("/Barrel").dead = true;
  Step(3);

  EXPECT_TRUE(Npc("/Civ").dead);
  EXPECT_TRUE(Received("/Civ", "die"));
  // Civ's collider sits on the same object as its NPC, so the blast takes it off the list. Hiker
  // below is caught through a child's collider, which is enough to kill but not to delist.
  EXPECT_FALSE(Listed(Npc("/Civ")));
  EXPECT_FALSE(Player().saved) << "a civilian caught in a blast keeps the player unsaved";

  EXPECT_TRUE(Npc("/Hiker").dead) << "caught by a limb on layer 11";
  EXPECT_TRUE(Received("/Hiker", "die"));
  EXPECT_TRUE(Listed(Npc("/Hiker"))) << "a limb's collider takes nobody off the list";

  // Ghost is on layer 11 and within reach, so only its being dead already keeps it from a second
  // trigger, a splash and removal from the list.
  EXPECT_TRUE(Triggers("/Ghost").empty()) << "no second death";
  EXPECT_TRUE(Listed(Npc("/Ghost")));
  for (const char* spared : {"/Mover", "/Far"}) {
    SCOPED_TRACE(spared);
    EXPECT_FALSE(Npc(spared).dead);
    EXPECT_TRUE(Triggers(spared).empty());
    EXPECT_TRUE(Listed(Npc(spared)));
  }
  EXPECT_TRUE(Listed(Npc("/Barrel"))) << "the shots, not the blast, take a barrel off the list";

  // One splash per kill, where the caught collider's object stands.
  ASSERT_EQ(Copies("Blood"), 2);
  std::vector<ls::Vec3> splashes;
  for (ls::SceneObject* o : engine().SceneRoots())
    if (o->name == "Blood(Clone)") splashes.push_back(o->Position());
  // Searched rather than indexed, so the test does not depend on the order in which the splashes
  // were made.
  EXPECT_TRUE(std::any_of(splashes.begin(), splashes.end(), [&](ls::Vec3 p) {
    return glm::distance(p, engine().FindByPath("/Civ")->Position()) < 1e-4f;
  }));
}

TEST_F(BreakablesTest, BarrelsOnLayer11GoOffOneFrameAfterAnother) {
  // The barrels stand 2.5 apart, so each blast reaches the next barrel but not the one after it.
  // If A reached C at a distance of 5, C would go off together with B and the frames would read 0,
  // 1, 1 instead of 0, 1, 2.
  Start("[" + Barrel("A", 0, 11) + ", " + Barrel("B", 2.5f, 11) + ", " + Barrel("C", 5, 11) + "]");
  Npc("/A").dead = true;
  std::vector<int> wentOff(3, -1);
  const char* paths[] = {"/A", "/B", "/C"};
  for (int frame = 0; frame < 10; ++frame) {
    Step();
    // -1 means not yet gone off, so only the first frame in which a barrel is seen exploded is
    // kept.
    for (int i = 0; i < 3; ++i)
      if (wentOff[i] < 0 && Npc(paths[i]).exploded) wentOff[i] = frame;
  }
  EXPECT_EQ(wentOff, (std::vector<int>{0, 1, 2}));
  // Each blast's first frame threw its own chunk.
  for (const char* p : paths)
    EXPECT_TRUE(engine().FindByPath(std::string(p) + "/Blast/Chunk")->ActiveSelf()) << p;
  EXPECT_EQ(Copies("Blood"), 2) << "a splash on each barrel caught, none on the first";
}

// A wide trigger load over two people whose heads are level, and a bare ground far below.
std::string TrapOverTwo(const std::string& tagOfPeople, bool withTrap = true) {
  // The load is 3 wide and centred at x 0, so it spans -1.5 to 1.5 and covers both people at -0.8
  // and 0.8. It is a trigger and passes through whatever it enters; the ground's top is at y 0.
  // With withTrap false the same load falls with no FallingTrap on it, which leaves the contacts
  // undisturbed for ContactLog.
  return R"([{"name": "Trap", "components": [{"type": "NPC", "isTrap": true,
       "lookAtTarget": false, "Trap": "@/Load", "explosiveMesh": "@/Rope", )" +
         std::string(kPlayerRef) + R"(}]},
    {"name": "Rope"},
    {"name": "Load", "position": [0, 3, 10], "components": [
       {"type": "RigidBody", "mass": 50, "isKinematic": true},
       {"type": "BoxCollider", "size": [3, 0.5, 1], "isTrigger": true},
       {"type": "MeshRenderer"}, {"type": "AudioSource", "clip": "audio:glass_break"},
       )" +
         std::string(withTrap ? R"({"type": "FallingTrap", "Chunks": ["@/Load/Chunk"],
        "ImpactFX": "template:Dust", "ImpactBloodFX": "template:Blood"},)"
                              : "") +
         R"(
       {"type": "ContactLog"}],
     "children": [{"name": "Chunk", "active": false, "components": [
       {"type": "RigidBody", "useGravity": false}, {"type": "SphereCollider", "radius": 0.1}]}]},
    )" + Person("Left", "isPerson", -0.8f, "", 0, tagOfPeople) +
         ", " + Person("Right", "isPerson", 0.8f, "", 0, tagOfPeople) + R"(,
    {"name": "Ground", "position": [0, -0.5, 10], "components": [
       {"type": "BoxCollider", "size": [20, 1, 20]}]}])";
}

TEST_F(BreakablesTest, ALoadThatEntersTwoTargetsInOneStepFellsOnlyTheFirstReported) {
  // The scene's premise, seen without the trap (whose landing switches the load's collider off
  // before the second contact is delivered): the load enters both heads in the same step.
  Start(TrapOverTwo("targets", false));
  // With no trap to release it, the load is let go by hand; while kinematic it would hang where it
  // is.
  engine().FindByPath("/Load")->Find<ls::RigidBody>()->SetKinematic(false);
  Step(40);
  auto& control = *engine().FindByPath("/Load")->Find<ContactLog>();
  ASSERT_EQ(control.entered.size(), 2u);
  ASSERT_EQ(control.steps[0], control.steps[1]);
  // Kept as text, because the pointers belong to this scene and the names have to be looked up
  // again in the next one. The order in which the engine reports the two contacts is measured here
  // and not assumed.
  const std::string first = "/" + control.entered[0]->name;
  const std::string second = "/" + control.entered[1]->name;

  Restart();
  Start(TrapOverTwo("targets"));
  List({"/Left", "/Right"});
  ls::SceneObject& load = *engine().FindByPath("/Load");
  auto& trap = *load.Find<FallingTrap>();
  auto& log = *load.Find<ContactLog>();
  // The scene text sets neither rb nor GM, so the trap has found its own body and the game manager
  // by itself.
  EXPECT_EQ(trap.rb.Get(), load.Find<ls::RigidBody>());
  EXPECT_EQ(trap.GM.Get(), &GM());
  Npc("/Trap").dead = true;
  ASSERT_TRUE(StepUntil([&] { return trap.hasHit; }, 60, kStep));
  // Extra steps give a late second contact time to arrive; the log must still hold one entry after
  // them.
  Step(5);
  ASSERT_EQ(log.entered.size(), 1u);
  EXPECT_EQ("/" + log.entered[0]->name, first);
  EXPECT_EQ(Triggers(first), std::vector<std::string>{"die"});
  EXPECT_FALSE(Listed(Npc(first)));
  EXPECT_FALSE(Npc(first).dead) << "the shots mark the trap's victim dead, not the load";
  // The second person was entered in the same step of the control run, so it is spared only
  // because the trap stops at its first hit.
  EXPECT_TRUE(Triggers(second).empty());
  EXPECT_TRUE(Listed(Npc(second)));

  EXPECT_FALSE(load.Find<ls::MeshRenderer>()->Enabled());
  EXPECT_FALSE(load.Find<ls::BoxCollider>()->Enabled());
  EXPECT_TRUE(load.Find<ls::RigidBody>()->isKinematic);
  EXPECT_TRUE(engine().FindByPath("/Load/Chunk")->ActiveSelf());
  EXPECT_TRUE(load.Find<ls::AudioSource>()->IsPlaying());
  EXPECT_EQ(Copies("Dust"), 1);
  EXPECT_EQ(Copies("Blood"), 1);
  // The body is kinematic again after the hit, so gravity no longer moves it; ten more steps would
  // show any remaining fall.
  ls::Vec3 rest = load.Position();
  Step(10);
  EXPECT_NEAR(glm::distance(load.Position(), rest), 0, 1e-5f) << "stopped where it landed";
}

TEST_F(BreakablesTest, ALoadThatTouchesNoTargetsColliderStaysWholeAndVisible) {
  // The geometry is the same as in the test above and only the tag differs, so the load still
  // passes through both heads but must not count them as a hit.
  Start(TrapOverTwo("Untagged"));
  List({"/Left", "/Right"});
  ls::SceneObject& load = *engine().FindByPath("/Load");
  Npc("/Trap").dead = true;
  Step(60);
  // The ground's top is at y 0 and a trigger is not held up by it, so a height below 0 shows that
  // the load went through everything without landing.
  EXPECT_LT(load.Position().y, 0) << "fell past the people and the ground";
  EXPECT_FALSE(load.Find<FallingTrap>()->hasHit);
  EXPECT_TRUE(load.Find<ls::MeshRenderer>()->Enabled());
  EXPECT_TRUE(load.Find<ls::BoxCollider>()->Enabled());
  EXPECT_FALSE(engine().FindByPath("/Load/Chunk")->ActiveSelf());
  EXPECT_TRUE(Triggers("/Left").empty());
  EXPECT_TRUE(Listed(Npc("/Left")) && Listed(Npc("/Right")));
  EXPECT_EQ(Copies("Dust"), 0);
}

TEST_F(BreakablesTest, ChunksArePushedBackOnceAndSpunWithinAHundredAboutTheirOwnAxes) {
  // Forty shards turned every which way, and one more beside them that the test pushes by hand
  // with a spin of exactly 100: the yardstick for what a spin of 100 does to such a shard.
  std::string shards, refs;
  // The shards stand 3 apart on a grid of eight columns and five rows; with a radius of 1 they do
  // not touch and disturb each other's motion. Shard 13, for example, is in column 5 and row 1, at
  // x 15 and z 3, turned by 121 and 203 degrees.
  for (int i = 0; i < 40; ++i) {
    std::string n = "S" + std::to_string(i);
    shards += R"(, {"name": ")" + n + R"(", "active": false, "position": [)" +
              std::to_string(i % 8 * 3) + ", 5, " + std::to_string(i / 8 * 3) +
              R"(], "rotation": [)" + std::to_string(i * 37 % 360) + ", " +
              std::to_string(i * 71 % 360) + R"(, 0], "components": [
        {"type": "RigidBody", "mass": 10, "useGravity": false},
        {"type": "SphereCollider", "radius": 1}]})";
    refs += std::string(i ? ", " : "") + "\"@/Bottle/" + n + "\"";
  }
  // The yardstick is a child of the bottle but is not named in Chunks, so Crushing leaves it
  // alone. Its mass and collider equal a shard's, so equal forces give equal speeds.
  Start(R"([{"name": "Bottle", "position": [0, 0, 40], "components": [
      {"type": "BottleBreak", "Chunks": [)" +
        refs + R"(]}], "children": [
      {"name": "Yardstick", "position": [-6, 5, 0], "rotation": [20, 40, 0], "components": [
        {"type": "RigidBody", "mass": 10, "useGravity": false},
        {"type": "SphereCollider", "radius": 1}]})" +
        shards + "]}]");
  ls::RigidBody& yardstick = *Find<ls::RigidBody>("/Bottle/Yardstick");
  Find<BottleBreak>("/Bottle")->Crushing();
  // The forces are applied in the same step as those of Crushing, so a single Step turns both into
  // velocities that can be compared.
  yardstick.AddRelativeForce(ls::Vec3(0, 0, -200));
  yardstick.AddRelativeTorque(ls::Vec3(0, 0, 100));
  Step();
  // Velocities come in world axes while every shard is turned differently; only in the shard's own
  // axes can its push and spin be checked against one expected direction.
  auto local = [](ls::RigidBody& rb, ls::Vec3 world) {
    return rb.Object().InverseTransformDirection(world);
  };
  const float speed = glm::length(yardstick.Velocity());
  // A sphere resists turning equally about each axis, so the spin measured about z is also the
  // limit for x.
  const float spin100 = glm::length(yardstick.AngularVelocity());
  ASSERT_GT(speed, 0);
  ASSERT_GT(spin100, 0);
  float widest = 0;
  std::vector<ls::RigidBody*> bodies;
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    ls::RigidBody& rb = *Find<ls::RigidBody>("/Bottle/S" + std::to_string(i));
    bodies.push_back(&rb);
    ls::Vec3 v = local(rb, rb.Velocity());
    EXPECT_NEAR(v.z, -speed, speed * 1e-3f) << "pushed towards its own back";
    EXPECT_NEAR(glm::length(ls::Vec2(v.x, v.y)), 0, speed * 1e-3f);
    ls::Vec3 w = local(rb, rb.AngularVelocity());
    EXPECT_LE(std::abs(w.z), spin100 * 1.001f);
    EXPECT_LE(std::abs(w.x), spin100 * 1.001f);
    EXPECT_NEAR(w.y, 0, spin100 * 1e-3f) << "no spin about its own up axis";
    // Keeps the largest of the 80 spins, two for each of the 40 shards. A range of only 20 either
    // way could not exceed 0.2 of the yardstick, while draws over the full 100 are all but certain
    // to pass 0.8.
    widest = std::max({widest, std::abs(w.x), std::abs(w.z)});
  }
  EXPECT_GT(widest, spin100 * 0.8f) << "the spins use the whole range, not a fifth of it";
  // A force of one step: the push does not go on.
  std::vector<float> speeds;
  // Gravity is off for the shards, so their speeds would change over the next ten steps only if
  // something went on pushing them.
  for (ls::RigidBody* rb : bodies) speeds.push_back(glm::length(rb->Velocity()));
  Step(10);
  for (size_t i = 0; i < bodies.size(); ++i)
    EXPECT_NEAR(glm::length(bodies[i]->Velocity()), speeds[i], speeds[i] * 1e-3f);
}

TEST_F(BreakablesTest, BottlesDrawTheirPitchesOnTheirOwnBetween07And11) {
  Template("Glass", R"({"name": "Glass", "components": [{"type": "BottleBreak"},
      {"type": "AudioSource", "clip": "audio:glass_break"}]})");
  ASSERT_TRUE(LoadLevel(""));
  std::vector<ls::AudioSource*> voices;
  // Sixty copies make the spread testable. With even draws over 0.7 to 1.1, each has a chance of
  // one in eight to fall below 0.75, so the odds that all sixty miss it are about 0.03 percent;
  // the same holds above 1.05.
  for (int i = 0; i < 60; ++i) voices.push_back(engine().Copy({"Glass"})->Find<ls::AudioSource>());
  // The pitches are read after a step, which gives each copy its first frame.
  Step();
  // Both start outside the expected range on the wrong side, so the first voice replaces them.
  float low = 10, high = 0;
  for (ls::AudioSource* a : voices) {
    EXPECT_GE(a->pitch, 0.7f);
    EXPECT_LE(a->pitch, 1.1f);
    low = std::min(low, a->pitch);
    high = std::max(high, a->pitch);
  }
  EXPECT_NE(voices[0]->pitch, voices[1]->pitch);
  EXPECT_LT(low, 0.75f);
  EXPECT_GT(high, 1.05f);
}

// Shipped barrels stay lockable on layer 8; each carries a catcher on layer 11, so a blast sets
// off a neighbour within its reach, and only that one.
TEST_F(BreakablesTest, AShippedBarrelSetsOffTheNextWithinItsReach) {
  // Near is 2.5 from First, while Far is 9.5 from Near and 12 from First, so neither blast should
  // reach Far.
  Start(R"([{"name": "First", "template": "BarrelGroup", "position": [0, 0, 12]},
    {"name": "Near", "template": "BarrelGroup", "position": [2.5, 0, 12]},
    {"name": "Far", "template": "BarrelGroup", "position": [12, 0, 12]},
    {"name": "Ground", "position": [0, -0.5, 10], "components": [
       {"type": "BoxCollider", "size": [40, 1, 40]}]}])");
  // The scene text gives the barrels no player, so it is set here before any of them goes off.
  for (const char* p : {"/First/Barrel", "/Near/Barrel", "/Far/Barrel"}) Npc(p).player = &Player();
  Npc("/First/Barrel").dead = true;
  ASSERT_TRUE(StepUntil([&] { return Npc("/Near/Barrel").exploded; }, 30, kStep))
      << "the blast never reached the neighbour's catcher";
  // Near has only just exploded, so its own blast gets these steps to act before Far is checked.
  for (int i = 0; i < 30; ++i) Step();
  EXPECT_FALSE(Npc("/Far/Barrel").dead) << "out of reach";
  // The blast looks for layer 11 and finds the child, while the barrel itself stays on layer 8.
  // Moving the barrel to layer 11 would let blasts reach it at the price of its lock.
  EXPECT_EQ(engine().FindByPath("/Near/Barrel/BlastCatcher")->layer, 11);
  EXPECT_EQ(engine().FindByPath("/Near/Barrel")->layer, 8) << "still lockable by a tap";
}

}  // namespace
}  // namespace lockshot::test

namespace lockshot::test {
namespace {

// The shipped barrel group, rope trap and bottle, each set off as the shots would set it off.
TEST_F(BreakablesTest, ShippedBreakablesGoOffAndThrowTheirDebris) {
  Start(R"([{"name": "Group", "template": "BarrelGroup", "position": [-4, 0, 12]},
    {"name": "Rig", "template": "RopeTrap", "position": [3, 0, 12]},
    {"name": "Bottle", "template": "Bottle", "position": [0, 1, 8]},
    {"name": "Ground", "position": [0, -0.5, 10], "components": [
       {"type": "BoxCollider", "size": [40, 1, 40]}]}])");
  for (const char* p : {"/Group/Barrel", "/Group/Guard A", "/Group/Guard B", "/Rig"})
    Npc(p).player = &Player();
  List({"/Group/Barrel", "/Group/Guard A", "/Group/Guard B", "/Rig", "/Rig/Victim", "/Bottle"});
  // Only the barrel, the trap and the bottle are marked dead. The guards and the victim are not,
  // so whatever happens to them comes from the blast and the load.
  for (const char* p : {"/Group/Barrel", "/Rig", "/Bottle"}) Npc(p).dead = true;
  NPC* guards[] = {&Npc("/Group/Guard A"), &Npc("/Group/Guard B")};
  auto& load = *Find<FallingTrap>("/Rig/Load");
  // The load has to fall before it can hit, so its landing is what the test waits for; the step
  // after it lets the effects of that frame settle before the checks.
  ASSERT_TRUE(StepUntil([&] { return load.hasHit; }, 60, kStep));
  Step();

  // A dead guard leaves its group for the scene's root (the death tumble), so it is held here.
  for (NPC* guard : guards) {
    SCOPED_TRACE(guard->Object().name);
    EXPECT_TRUE(guard->dead) << "caught by its barrel's blast";
    const auto& triggers = guard->anim->ReceivedTriggers();
    EXPECT_NE(std::find(triggers.begin(), triggers.end(), "die"), triggers.end());
    EXPECT_FALSE(Listed(*guard));
  }
  // The victim's dead flag is not checked: a load sends "die" and takes its victim off the list
  // but does not set the flag.
  EXPECT_TRUE(Received("/Rig/Victim", "die"));
  EXPECT_FALSE(Listed(Npc("/Rig/Victim")));
  for (const char* broken : {"/Group/Barrel", "/Rig", "/Bottle"}) EXPECT_TRUE(Npc(broken).exploded);
  for (const char* piece :
       {"/Group/Barrel/Explosion/Chunk 1", "/Rig/Load/Piece 1", "/Bottle/Shard 1"})
    EXPECT_TRUE(engine().FindByPath(piece)->ActiveSelf()) << piece;
  // The whole mesh is hidden as the pieces appear, so the object is not drawn both intact and
  // broken.
  EXPECT_FALSE(Find<ls::MeshRenderer>("/Bottle/Mesh")->Enabled());
  EXPECT_FALSE(Find<ls::MeshRenderer>("/Rig/Load/Mesh")->Enabled());
}

}  // namespace
}  // namespace lockshot::test
