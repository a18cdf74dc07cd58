// The locked shots: the timeline built when aiming ends, for every kind of target and both
// branches, and what its steps do to the scene as it plays.
#include <algorithm>
#include <initializer_list>

#include "game/player/shot_steps.h"
#include "game/targets/bullet_move.h"
#include "platform/haptics/haptics_system.h"
#include "tests/game/level/level_fixture.h"

namespace lockshot::test {
namespace {

using Lines = std::vector<std::string>;

// A person whose one "targets" collider sits on a bone of its ragdoll, without gravity so that
// only the shots move it.
std::string Person(const std::string& name, const std::string& at, const std::string& zones,
                   const std::string& npc = "") {
  // `zones` and `npc` are raw JSON pasted right after a closing brace or quote, so each must be
  // empty or begin with its own comma. The NPC finds its state machine through the path "@/name",
  // which needs the person to be a root object whose name no other root shares.
  return R"({"name": ")" + name + R"(", "position": )" + at + R"(, "components": [
      {"type": "AnimationStateMachine"},
      {"type": "NPC", "isPerson": true, "anim": "@/)" +
         name + R"(#AnimationStateMachine")" + npc + R"(}, {"type": "AimedCheck"},
      {"type": "ActivateRagdoll"}],
    "children": [{"name": "Body", "tag": "targets", "components": [
      {"type": "RigidBody", "isKinematic": true, "useGravity": false},
      {"type": "BoxCollider", "size": [0.5, 0.8, 0.3]})" +
         zones + "]}]}";
}

// Paths tie these objects to the tests and to each other: Trap names E3 as the enemy it falls on,
// so renaming or moving E3 touches the trap cases as well. H carries two zones on one collider,
// while Simple spreads its zones over two child colliders. For Under the sum is -58.4 - 1.6 + 60 =
// 0, with x and z already 0.
const std::string kObjects =
    Person("E1", "[-3, 1.6, 10]", R"(, {"type": "BodyShot"})") + ", " +
    Person("E2", "[0, 1.6, 10]", R"(, {"type": "BodyShot"})") + ", " +
    Person("E3", "[3, 1.6, 10]", R"(, {"type": "BodyShot"})") + ", " +
    Person("H", "[-1.5, 1.6, 12]", R"(, {"type": "HeadShot"}, {"type": "BodyShot"})") + ", " +
    Person("L", "[-4, 1.6, 12]", R"(, {"type": "LimbShot"})") + ", " +
    Person("P", "[4, 1.6, 12]", R"(, {"type": "PistolShot"})") + ", " +
    Person("Anim", "[1, 1.6, 14]", R"(, {"type": "BodyShot"})", R"(, "isAnimatedDeath": true)") +
    ", " +
    Person("Comic", "[-1, 1.6, 14]", R"(, {"type": "BodyShot"})",
           R"(, "hasComicCam": true, "ComicCamNumber": 1)") +
    ", " +
    // Deep below the camera: camera to target plus 60 up has no length.
    Person("Under", "[0, -58.4, 0]", R"(, {"type": "BodyShot"})") + R"(,
  {"name": "Simple", "position": [2, 1.6, 14], "components": [
     {"type": "NPC", "isPerson": true, "isSimpleCol": true, "HeadCol": "@/Simple/Head#CapsuleCollider",
      "BodyCol": "@/Simple/Body#CapsuleCollider", "ragDol": "@/Simple#ActivateRagdoll"},
     {"type": "AimedCheck"}, {"type": "ActivateRagdoll"}],
   "children": [
     {"name": "Head", "tag": "targets", "components": [{"type": "CapsuleCollider"}, {"type": "HeadShot"}]},
     {"name": "Body", "tag": "targets", "components": [{"type": "CapsuleCollider"}, {"type": "BodyShot"}]}]},
  {"name": "Civ", "position": [1.5, 1.6, 10], "components": [
     {"type": "AnimationStateMachine"},
     {"type": "NPC", "isCivilian": true, "anim": "@/Civ#AnimationStateMachine", "mockText": "@/Civ/Mock"},
     {"type": "AimedCheck"}],
   "children": [
     {"name": "Body", "tag": "targets", "components": [{"type": "BoxCollider"}, {"type": "BodyShot"}]},
     {"name": "Mock", "active": false}]},
  {"name": "Bottle", "tag": "targets", "position": [0, 0.4, 8], "components": [
     {"type": "NPC", "isBottle": true}, {"type": "AimedCheck"}, {"type": "BoxCollider"},
     {"type": "PropShot"}]},
  {"name": "Trap", "tag": "targets", "position": [2, 4, 9], "components": [
     {"type": "AnimationStateMachine"},
     {"type": "NPC", "isTrap": true, "anim": "@/Trap#AnimationStateMachine", "enemyToFallOn": "@/E3#NPC"},
     {"type": "AimedCheck"}, {"type": "BoxCollider"}]},
  {"name": "Barrel", "tag": "targets", "position": [-2, 1, 8], "components": [
     {"type": "NPC", "isExplosive": true}, {"type": "AimedCheck"}, {"type": "BoxCollider"}]},
  {"name": "ComicCam", "active": false},
  {"name": "ComicPanel", "active": false},
  {"name": "Muzzle", "position": [0.3, 1.4, 0.5]},
  {"name": "Pistol", "components": [{"type": "AnimationStateMachine"}]})";

// Points that tell the kinds apart in a sum.
constexpr const char* kPoints =
    R"("countdownTime": 1, "pointsHeadShot": 50, "pointsBodyShot": 10, "pointsLimbShot": 5,
       "pointsPistolShot": 20, "pointsTrapShot": 300, "pointsPropShot": 7000,
       "comicCams": ["@/ComicCam"], "ComicCanvas": ["@/ComicPanel"])";

// The names must match the first column of the table in
// AnEmptyOptionalTemplateRemovesOnlyItsOwnSteps. A new effect needs an entry in both places, and a
// lock in that test that makes its step appear.
const char* const kEffectFields[] = {"AttackFX",   "GunShotFX",  "ImpactFX",   "ImpactBloodFX",
                                     "HeadShotFX", "BodyShotFX", "LimbShotFX", "PistolShotFX",
                                     "TrapShotFX", "PropShotFX"};

// Every effect template of the player controller set, but `except`.
std::string Effects(const std::string& except = "") {
  // Builds `"AttackFX": "template:Fx", "GunShotFX": "template:Fx"` and so on, without outer braces
  // or a leading comma, because Start pastes the text into the player's settings.
  std::string out;
  // With the default empty `except` no name matches, so ten fields are set; with "ImpactFX" nine
  // are.
  for (const char* field : kEffectFields)
    if (field != except)
      out += (out.empty() ? "\"" : ", \"") + std::string(field) + "\": \"template:Fx\"";
  return out;
}

// Joins step lists in the given order and keeps repeats, which a plan for several targets needs:
// kShared comes once per target.
Lines Cat(std::initializer_list<Lines> parts) {
  Lines out;
  for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Every target's turn, fire and feedback, in timeline seconds with the default unit of 0.4.
const Lines kShared = {"turn 0.04",  "wait 0.02",   "fire trigger", "heavy pulse",
                       "shot sound", "hide marker", "wait 0.02"};
// Comes once, after the last target's turn. The 0.8 is two units of 0.4, during which the locks
// and markers still stand; the lists are empty once these steps have run.
const Lines kEnd = {"wait 0.8", "end dead-eye", "stop look-around", "stop shooting"};
// An ordinary body shot. Its 0.14 and the 0.04 + 0.02 + 0.02 of kShared make 0.22 timeline seconds
// per target. The score steps precede "mark dead", so a test that waits for `dead` can read the
// new score in the same frame.
const Lines kRagdollBody = {"parent ragdoll on", "limb push", "score body: add",
                            "score: refresh",    "mark dead", "wait 0.14"};
// There is no score step here although the civilian's collider has a BodyShot zone, and no "wait
// 0.14": the plans go from this list straight to kEnd, dropping any locks that come after the
// civilian.
const Lines kCivilian = {"cover trigger", "mock text on",   "mark dead",
                         "zoom in",       "look at target", "wait 0.8"};

// The tests call Start, then Build, then Play or StepUntil. Start fills the lock lists directly
// instead of sending touches, so these tests do not depend on tapping. Build stops once the plan
// exists, which leaves room to move objects or copy markers before the timeline plays on.
class ShotSequenceTest : public LevelTest {
 protected:
  // The templates are registered before a level is loaded, so that "template:Fx" and
  // "template:Bullet" in its settings have something to name.
  ShotSequenceTest() {
    Template("Fx", R"({"name": "Fx"})");
    // A kinematic bullet with a trigger capsule, its mesh and its own camera.
    Template("Bullet", R"({"name": "Bullet", "components": [
        {"type": "RigidBody", "isKinematic": true, "useGravity": false},
        {"type": "CapsuleCollider", "isTrigger": true, "radius": 0.1, "height": 0.4, "direction": 2},
        {"type": "BulletMove", "bulletCamSpeed": 200, "shotMesh": "@/Mesh", "shotCam": "@/Cam"}],
      "children": [{"name": "Mesh"}, {"name": "Cam", "components": [{"type": "Camera"}]}]})");
  }

  // Loads the level with `ais` as its AIs list and locks `locks` (collider paths) as the lock
  // manager would, each with its marker.
  void Start(const Lines& locks, const Lines& ais, bool killCam,
             const std::string& playerSettings = "") {
    // Turns {"E1", "E2"} into "@/E1#NPC", "@/E2#NPC". The order matters because the kill camera
    // goes to the target in the last place. An empty `ais` gives an empty list.
    std::string list;
    for (const std::string& a : ais) list += (list.empty() ? "\"@/" : ", \"@/") + a + "#NPC\"";
    // A failed ASSERT in a helper returns from the helper alone, so the test body still runs on
    // after it.
    ASSERT_TRUE(LoadLevel(std::string(kPoints) + R"(, "AIs": [)" + list + "]", kObjects,
                          R"("pistolAnim": "@/Pistol#AnimationStateMachine",
                             "flashPoint": "@/Muzzle", "bulletCamPoint": "@/Muzzle")" +
                              (playerSettings.empty() ? "" : ", " + playerSettings)));
    Frames(1);
    Player().useKillCam = killCam;  // drawn on the first frame; each case sets its own
    TargetManager& tm = Targets();
    for (const std::string& path : locks) {
      ls::SceneObject* collider = engine().FindByPath("/" + path);
      ASSERT_NE(collider, nullptr) << path;
      // A person has its AimedCheck on the root above the collider, but Bottle, Trap and Barrel
      // have it on the collider's own object, so the search has to start at the object itself.
      collider->FindInAncestors<AimedCheck>()->aimed = true;
      tm.targets.push_back(collider);
      // Pushing to both lists in the same pass keeps them parallel: the marker at index i belongs
      // to the target at index i.
      tm.crossList.push_back(engine().Copy(tm.aimPrefab, tm.canvas.Get()));
    }
  }
  // Steps until the frame that builds the sequence has run.
  void Build() {
    // Aiming has to run out first. The countdown is 1, and 600 frames are 10 seconds at 60 frames
    // a second, so the limit matters only when no sequence starts.
    ASSERT_TRUE(StepUntil([&] { return Player().deadeye; }, 600));
  }
  // Steps until the sequence's last steps have run; the number of frames it took.
  int Play() {
    int frames = 0;
    // The cap of 2000 frames ends the loop when the timeline does not finish. Play reports no
    // failure then; the checks after it have to notice.
    while (Player().ShotTimeline().IsAlive() && frames < 2000) {
      Frames(1);
      ++frames;
    }
    return frames;
  }
  // These two take paths with the leading slash, "/E1/Body", while Start takes "E1/Body" and adds
  // the slash. The result is dereferenced at once, so the object must exist and carry the
  // component.
  NPC& Npc(const std::string& path) { return *Find<NPC>(path); }
  ls::RigidBody& Bone(const std::string& path) { return *Find<ls::RigidBody>(path); }
};

// ---- the built timeline ------------------------------------------------------------------------

struct PlanCase {
  // Becomes the last part of the GoogleTest name, so it must be unique and made of letters, digits
  // and underscores.
  const char* name;
  // Collider paths in shooting order.
  Lines locks;
  // Root names for the AIs list. The kill camera depends on both its length, compared with the
  // number of locks, and its last entry.
  Lines ais;
  bool killCam;
  // Raw JSON without a leading comma; Start adds one when the text is not empty.
  std::string playerSettings;
  Lines expected;
};

// GoogleTest finds this through the argument's type, so it must stay in the namespace of PlanCase.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const PlanCase& c, std::ostream* os) {
  *os << c.name;
}

class ShotPlanTest : public ShotSequenceTest, public ::testing::WithParamInterface<PlanCase> {};

// With the kill camera on, this setting gives a person's plan the spawn, the aim and "wait 2".
// Without it the plan goes from kShared straight to "wait 0.4" and the score.
const std::string kBulletCam = R"("BulletCam": "template:Bullet")";

// No effect template is set in these cases, so the expected lists hold no effect steps. Kill
// camera plans for persons lack "mark dead", since there the bullet kills on contact. With AIs E1,
// E2, E3 and all three locked, E3 gets the bullet; with E3 not locked, E1 and E2 both get ordinary
// steps.
std::vector<PlanCase> PlanCases() {
  return {
      {"ThreeEnemiesThenTwoUnitsAndTheEnd",
       {"E1/Body", "E2/Body", "E3/Body"},
       {"E1", "E2", "E3"},
       false,
       "",
       Cat({kShared, kRagdollBody, kShared, kRagdollBody, kShared, kRagdollBody, kEnd})},
      {"CivilianLockedSecondOfFourEndsTheSequence",
       {"E1/Body", "Civ/Body", "E2/Body", "E3/Body"},
       {},
       false,
       "",
       Cat({kShared, kRagdollBody, kShared, kCivilian, kEnd})},
      {"HeadColliderWithTwoZonesScoresBoth",
       {"H/Body"},
       {},
       false,
       "",
       Cat({kShared,
            {"parent ragdoll on", "limb push", "score head: add", "score: refresh",
             "score body: add", "score: refresh", "mark dead", "wait 0.14"},
            kEnd})},
      {"SimpleColliderAnimatedDeathAndComicCamera",
       {"Simple/Head", "Anim/Body", "Comic/Body"},
       {},
       false,
       "",
       Cat({kShared,
            {"head collider off", "body collider off", "ragdoll on", "ragdoll push",
             "score head: add", "score: refresh", "mark dead", "wait 0.14"},
            kShared,
            {"death trigger", "score body: add", "score: refresh", "mark dead", "wait 0.14"},
            kShared,
            {"comic camera on", "comic panel on"},
            kRagdollBody,
            kEnd})},
      {"BottleScoresPropPointsAndCountsABonusTarget",
       {"Bottle"},
       {},
       false,
       "",
       Cat({kShared,
            {"score prop: add", "score: refresh", "count bonus target", "mark dead", "wait 0.14"},
            kEnd})},
      {"TrapAndExplosiveBothScoreTrapPoints",
       {"Trap", "Barrel"},
       {},
       false,
       "",
       Cat({kShared,
            {"score trap: add", "score: refresh", "animator off", "fall target dead", "mark dead",
             "wait 0.14"},
            kShared,
            {"score trap: add", "score: refresh", "mark dead", "wait 0.14"},
            kEnd})},
      {"KillCamOnlyForTheTargetAtTheLastPlaceOfAIs",
       {"E1/Body", "E2/Body", "E3/Body"},
       {"E1", "E2", "E3"},
       true,
       kBulletCam,
       Cat({kShared,
            kRagdollBody,
            kShared,
            kRagdollBody,
            kShared,
            {"spawn bullet camera", "aim bullet camera", "wait 2", "wait 0.4", "score body: add",
             "score: refresh"},
            kEnd})},
      {"KillCamNeedsAsManyLocksAsAIs",
       {"E1/Body", "E2/Body"},
       {"E1", "E2", "E3"},
       true,
       kBulletCam,
       Cat({kShared, kRagdollBody, kShared, kRagdollBody, kEnd})},
      {"KillCamPersonWithoutBulletCamGetsNoHarmingStep",
       {"E1/Body"},
       {"E1"},
       true,
       "",
       Cat({kShared, {"wait 0.4", "score body: add", "score: refresh"}, kEnd})},
      {"KillCamSimpleColliderPersonLosesItsCollidersFirst",
       {"Simple/Body"},
       {"Simple"},
       true,
       kBulletCam,
       Cat({kShared,
            {"head collider off", "body collider off", "spawn bullet camera", "aim bullet camera",
             "wait 2", "wait 0.4", "score body: add", "score: refresh"},
            kEnd})},
      {"KillCamCivilianEndsTheSequenceToo",
       {"Civ/Body"},
       {"Civ"},
       true,
       kBulletCam,
       Cat({kShared, kCivilian, kEnd})},
      {"KillCamExplosiveLooksAboveIt",
       {"Barrel"},
       {"Barrel"},
       true,
       kBulletCam,
       Cat({kShared,
            {"score trap: add", "score: refresh", "mark dead", "zoom in", "look above target",
             "wait 1.2"},
            kEnd})},
      {"KillCamTrapZoomsQuicklyToItsEnemy",
       {"Trap"},
       {"Trap"},
       true,
       kBulletCam,
       Cat({kShared,
            {"score trap: add", "score: refresh", "animator off", "mark dead", "fall target dead",
             "quick zoom in", "look at fall target", "wait 0.8"},
            kEnd})},
      {"KillCamBottleRidesTheBulletThenScores",
       {"Bottle"},
       {"Bottle"},
       true,
       kBulletCam,
       Cat({kShared,
            {"spawn bullet camera", "aim bullet camera", "wait 1.2", "score prop: add",
             "score: refresh", "count bonus target"},
            kEnd})},
  };
}

TEST_P(ShotPlanTest, EntriesAndIntervalsInOrder) {
  const PlanCase& c = GetParam();
  Start(c.locks, c.ais, c.killCam, c.playerSettings);
  Build();
  // Compares the complete list, so a missing, extra or swapped step or a changed wait fails.
  // Nothing has to play for this: the plan is already whole when Build returns.
  EXPECT_EQ(Player().LastShotPlan().Describe(), c.expected);
}

// The lambda replaces GoogleTest's numeric suffix with the case's name, so a single case can be
// picked with a filter.
INSTANTIATE_TEST_SUITE_P(Kinds, ShotPlanTest, ::testing::ValuesIn(PlanCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShotSequenceTest, AnEmptyOptionalTemplateRemovesOnlyItsOwnSteps) {
  // The locks together reach each effect in the table: E1 the body, H the head, L the limb, P the
  // pistol, Trap the trap and Bottle the prop effect. Dropping one would leave a step out of the
  // full plan.
  const Lines locks = {"E1/Body", "H/Body", "L/Body", "P/Body", "Trap", "Bottle"};
  Start(locks, {}, false, Effects());
  Build();
  // The plan with the ten templates set serves as the model; each round below expects the same
  // list less one kind of step.
  const Lines full = Player().LastShotPlan().Describe();
  const std::pair<const char*, const char*> templates[] = {
      {"AttackFX", "muzzle effect"}, {"GunShotFX", "gunshot effect"},
      {"ImpactFX", "impact effect"}, {"ImpactBloodFX", "blood effect"},
      {"HeadShotFX", "head effect"}, {"BodyShotFX", "body effect"},
      {"LimbShotFX", "limb effect"}, {"PistolShotFX", "pistol effect"},
      {"TrapShotFX", "trap effect"}, {"PropShotFX", "prop effect"},
  };
  for (const auto& [field, step] : templates) {
    SCOPED_TRACE(field);
    Lines expected = full;
    // Removes each occurrence of the step, since several targets can have the same one, and leaves
    // the order of the others alone.
    std::erase(expected, std::string(step));
    // Keeps the round from proving nothing: a label that matches no step would leave `expected`
    // equal to `full`.
    ASSERT_LT(expected.size(), full.size()) << "the full plan has the step";
    Restart();
    Start(locks, {}, false, Effects(field));
    Build();
    EXPECT_EQ(Player().LastShotPlan().Describe(), expected);
  }
}

// ---- the timeline as it plays ------------------------------------------------------------------

TEST_F(ShotSequenceTest, ThreeEnemiesFallInLockOrderAndTheLocksClearAfterTheEndEntries) {
  Start({"E1/Body", "E2/Body", "E3/Body"}, {"E1", "E2", "E3"}, false);
  Build();
  // Building the plan closes locking but keeps the three locks, which the markers on screen still
  // belong to until the end entries.
  EXPECT_FALSE(Targets().isTargetin);
  EXPECT_EQ(Targets().targets.size(), 3u);
  EXPECT_FLOAT_EQ(engine().time.timeScale, GM().bulletTimeShootin);

  std::vector<std::string> deaths;
  int frames = 0;
  // Steps by hand instead of calling Play, to note the order of deaths. The deaths lie 0.22
  // timeline seconds apart, about 20 frames (0.22 / 0.65 * 60), so two never fall into one frame,
  // where the order of names would decide.
  while (Player().ShotTimeline().IsAlive() && frames < 2000) {
    Frames(1);
    ++frames;
    for (const char* name : {"/E1", "/E2", "/E3"})
      if (Npc(name).dead && std::find(deaths.begin(), deaths.end(), name) == deaths.end())
        deaths.push_back(name);
  }
  EXPECT_EQ(deaths, (std::vector<std::string>{"/E1", "/E2", "/E3"}));
  // 3 x 0.22 + 0.8 timeline seconds at 0.65 of real time, the build frame's own update included.
  EXPECT_FLOAT_EQ(Player().LastShotPlan().Duration(), 1.46f);
  // The right side is about 134.8, so the loop may count 133 or 134 frames.
  EXPECT_NEAR(frames + 1, 1.46 / 0.65 * 60, 1.0);

  for (const char* name : {"/E1/Body", "/E2/Body", "/E3/Body"}) {
    SCOPED_TRACE(name);
    ls::RigidBody& limb = Bone(name);
    EXPECT_FALSE(limb.isKinematic);
    // Thrown along camera-to-target plus 60 up, by the body's drawn force.
    ls::Vec3 along =
        glm::normalize(limb.Object().Position() - ls::Vec3(0, 1.6f, 0) + ls::Vec3(0, 60, 0));
    // For E1 the direction starts as (-3, 60, 10), nearly straight up. The position is read after
    // the flight, so it has shifted a little; 0.99 allows about 8 degrees. With gravity off the
    // throw is not bent.
    EXPECT_GT(glm::dot(glm::normalize(limb.Velocity()), along), 0.99f);
  }
  EXPECT_TRUE(Targets().targets.empty());
  EXPECT_TRUE(Targets().crossList.empty());
  EXPECT_FALSE(Player().deadeye);
  EXPECT_FALSE(Player().canShoot);
  EXPECT_FALSE(Player().canMouseLook);
  EXPECT_EQ(Text("/HUD/ScoreText"), "30");
  auto& received = Find<ls::AnimationStateMachine>("/Pistol")->ReceivedTriggers();
  // One "shoot" trigger per lock, as with the pulses below; the three body shots at 10 points make
  // the 30 above.
  EXPECT_EQ(std::count(received.begin(), received.end(), "shoot"), 3);
  EXPECT_EQ(engine().Require<ls::HapticsSystem>().haptics.Pulses().size(), 3u);
}

TEST_F(ShotSequenceTest, ShotCivilianStopsTheRestWhoseMarkersStayUntilTheEnd) {
  Start({"E1/Body", "Civ/Body", "E2/Body", "E3/Body"}, {}, false);
  Build();
  // Copied because the manager's own list is emptied at the end, while the test still has to ask
  // whether each marker is gone.
  std::vector<ls::ObjectRef> markers = Targets().crossList;
  ASSERT_TRUE(StepUntil([&] { return Npc("/Civ").dead; }, 600));
  auto alpha = [&](size_t i) { return markers[i]->Find<ls::UiImage>()->color.a; };
  // A shot target's marker is hidden by its alpha and stays in the list, which is why crossList
  // still counts four here.
  EXPECT_FLOAT_EQ(alpha(0), 0);
  EXPECT_FLOAT_EQ(alpha(1), 0);
  EXPECT_FLOAT_EQ(alpha(2), 1);
  EXPECT_FLOAT_EQ(alpha(3), 1);
  EXPECT_EQ(Targets().crossList.size(), 4u);
  EXPECT_TRUE(engine().FindByPath("/Civ/Mock")->ActiveSelf());
  EXPECT_EQ(Find<ls::AnimationStateMachine>("/Civ")->ReceivedTriggers(),
            (std::vector<std::string>{"cover"}));

  Play();
  EXPECT_FLOAT_EQ(MainCamera().fieldOfView, ShotSteps::kZoomFieldOfView);
  // A reference reads as false once its object has been destroyed.
  for (size_t i = 0; i < markers.size(); ++i) EXPECT_FALSE(markers[i]) << "marker " << i;
  for (const char* spared : {"/E2", "/E3"}) {
    EXPECT_FALSE(Npc(spared).dead) << spared;
    // A bone that is still kinematic shows that the ragdoll was not switched on.
    EXPECT_TRUE(Bone(std::string(spared) + "/Body").isKinematic) << spared;
  }
  // The 10 points are E1's; the civilian adds none.
  EXPECT_EQ(Text("/HUD/ScoreText"), "10");
}

TEST_F(ShotSequenceTest, ScoresShowShotByShotForZonesTrapsExplosivesAndBottles) {
  Start({"H/Body", "Trap", "Barrel", "Bottle"}, {}, false);
  Build();
  ASSERT_TRUE(StepUntil([&] { return Npc("/H").dead; }, 600));
  // Both zones on H's collider count for the one shot: 50 + 10.
  EXPECT_EQ(Text("/HUD/ScoreText"), "60");
  Play();
  EXPECT_EQ(GM().totalScore, 60 + 300 + 300 + 7000);
  EXPECT_EQ(Text("/HUD/ScoreText"), "7660");
  EXPECT_EQ(Player().bonusTargetHit, 1);
  // E3 was not locked; it dies through the trap's `enemyToFallOn`.
  EXPECT_TRUE(Npc("/E3").dead) << "the trap's enemy";
  EXPECT_FALSE(Find<ls::AnimationStateMachine>("/Trap")->Enabled());
  for (const char* name : {"/Trap", "/Barrel", "/Bottle"}) EXPECT_TRUE(Npc(name).dead) << name;
}

TEST_F(ShotSequenceTest, EachTurnAimsWhereItsTargetWasWhenTheSequenceWasBuilt) {
  Start({"E1/Body", "E2/Body"}, {}, false);
  Build();
  const ls::Vec3 eye = Player().camHolder->Position();
  const ls::Vec3 wasFirst = engine().FindByPath("/E1/Body")->Position();
  const ls::Vec3 wasSecond = engine().FindByPath("/E2/Body")->Position();
  // Both are moved after the plan is built, E1 even behind the camera, so a turn that read the
  // live position would face elsewhere.
  engine().FindByPath("/E1")->SetPosition(ls::Vec3(-3, 1.6f, -10));
  engine().FindByPath("/E2")->SetPosition(ls::Vec3(8, 5, 3));
  ASSERT_TRUE(StepUntil([&] { return Npc("/E1").dead; }, 600));
  // At the moment of death the next turn is still 0.14 away, so the view rests on this target.
  // 0.9999 allows less than one degree.
  EXPECT_GT(glm::dot(Player().camHolder->Forward(), glm::normalize(wasFirst - eye)), 0.9999f);
  ASSERT_TRUE(StepUntil([&] { return Npc("/E2").dead; }, 600));
  EXPECT_GT(glm::dot(Player().camHolder->Forward(), glm::normalize(wasSecond - eye)), 0.9999f);
}

TEST_F(ShotSequenceTest, KillCamBulletKillsTheLastPersonOnContact) {
  Start({"E1/Body", "E2/Body"}, {"E1", "E2"}, true, kBulletCam);
  Build();
  // The reference is empty until the "spawn bullet camera" step runs. Two locks for two AIs make
  // E2 the kill camera's target.
  ASSERT_TRUE(StepUntil([&] { return bool(Player().lastBullet); }, 600));
  EXPECT_FALSE(Npc("/E2").dead) << "the timeline itself does not kill it";
  BulletMove& bullet = *Player().lastBullet->Find<BulletMove>();
  EXPECT_EQ(bullet.lastBulletTarget.Get(), engine().FindByPath("/E2/Body"));
  Play();
  EXPECT_TRUE(bullet.hit);
  EXPECT_TRUE(Npc("/E2").dead);
  EXPECT_FALSE(Bone("/E2/Body").isKinematic);
  // E1 and E2 give 10 points each. E2's come from the timeline's score step, its death from the
  // bullet, and it is not counted twice.
  EXPECT_EQ(GM().totalScore, 20);
}

TEST_F(ShotSequenceTest, KillCamPersonWithoutABulletCameraLivesOn) {
  Start({"E1/Body"}, {"E1"}, true);
  Build();
  Play();
  EXPECT_FALSE(Npc("/E1").dead);
  EXPECT_TRUE(Bone("/E1/Body").isKinematic);
  EXPECT_FALSE(Player().lastBullet);
  // The score step runs even though nothing kills the person.
  EXPECT_EQ(GM().totalScore, 10);
}

TEST_F(ShotSequenceTest, PushWithoutLengthThrowsNothing) {
  Start({"Under/Body"}, {}, false);
  Build();
  Play();
  EXPECT_TRUE(Npc("/Under").dead);
  EXPECT_FALSE(Bone("/Under/Body").isKinematic);
  // Normalizing a zero vector would give NaN, which fails this comparison too. The ragdoll is
  // switched on all the same, and without gravity the body stays at rest.
  EXPECT_EQ(Bone("/Under/Body").Velocity(), ls::Vec3(0));
}

}  // namespace
}  // namespace lockshot::test
