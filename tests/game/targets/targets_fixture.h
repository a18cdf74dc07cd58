#pragma once
// Small target scenes beside the level fixture's player and level controller: barrels, traps,
// bottles and people written inline, stepped one physics step per frame.
#include <algorithm>
#include <string>

#include "game/targets/bottle_break.h"
#include "game/targets/explosion.h"
#include "game/targets/falling_trap.h"
#include "game/ui/x_property_tweens.h"
#include "tests/game/level/level_fixture.h"

namespace lockshot::test {

constexpr const char* kPlayerRef = R"("player": "@/Player#PlayerDeadZoneAim")";
// One physics step per frame, so "the next frame" is also the next step.
constexpr float kStep = 0.02f;

// An explosive barrel at `x` on `layer` whose blast reaches 3 m and throws one chunk.
inline std::string Barrel(const std::string& name, float x, int layer = 8) {
  const std::string p = "/" + name;
  return R"({"name": ")" + name + R"(", "tag": "targets", "layer": )" + std::to_string(layer) +
         R"(, "position": [)" + std::to_string(x) + R"(, 0, 10], "components": [
      {"type": "NPC", "isExplosive": true, "lookAtTarget": false, )" +
         kPlayerRef + R"(, "BodyCol": "@)" + p + R"(#CapsuleCollider", "explosiveMesh": "@)" + p +
         R"(/Mesh", "explosiveTrigger": "@)" + p + R"(/Blast"},
      {"type": "CapsuleCollider", "center": [0, 0.5, 0], "radius": 0.35, "height": 1}],
    "children": [
      {"name": "Mesh", "components": [{"type": "MeshRenderer", "mesh": "mesh:cylinder"},
         {"type": "XTweenScaleTransform", "playStyle": "PingPong", "to": [1.2, 1.2, 1.2]}]},
      {"name": "Blast", "active": false, "layer": 11, "components": [
         {"type": "RigidBody", "isKinematic": true, "useGravity": false},
         {"type": "SphereCollider", "radius": 3, "isTrigger": true},
         {"type": "Explosion", "Chunks": ["@)" +
         p + R"(/Blast/Chunk"],
          "ImpactBloodFX": "template:Blood"}],
       "children": [{"name": "Chunk", "active": false, "components": [
         {"type": "RigidBody", "useGravity": false}, {"type": "SphereCollider", "radius": 0.1}]}]}]})";
}

// A person or civilian (`kind` is the NPC's kind flag) with its animation and a standing capsule.
inline std::string Person(const std::string& name, const std::string& kind, float x,
                          const std::string& extra = "", int layer = 0,
                          const std::string& tag = "targets", const std::string& children = "") {
  return R"({"name": ")" + name + R"(", "tag": ")" + tag + R"(", "layer": )" +
         std::to_string(layer) + R"(, "position": [)" + std::to_string(x) +
         R"(, 0, 10], "components": [
      {"type": "AnimationStateMachine"},
      {"type": "NPC", ")" +
         kind + R"(": true, "lookAtTarget": false, "anim": "@/)" + name +
         R"(#AnimationStateMachine", )" + kPlayerRef + (extra.empty() ? "" : ", " + extra) +
         R"(},
      {"type": "CapsuleCollider", "center": [0, 1, 0], "radius": 0.3, "height": 2}])" +
         (children.empty() ? "" : R"(, "children": [)" + children + "]") + "}";
}

class TargetsTest : public LevelTest {
 protected:
  TargetsTest() {
    Template("Blood", R"({"name": "Blood"})");
    Template("Flash", R"({"name": "Flash"})");
    Template("Dust", R"({"name": "Dust"})");
    Template("Snap", R"({"name": "Snap", "rotation": [0, 90, 0]})");
  }
  // Loads the objects beside the level and runs the first frame, so that the level set-up has
  // filled its lists before a test adds to them.
  // `objects` is a JSON array of scene objects.
  void Start(const std::string& objects) {
    const size_t open = objects.find('['), close = objects.rfind(']');
    bool loaded = LoadLevel("", objects.substr(open + 1, close - open - 1));
    ASSERT_TRUE(loaded) << (ls::Log::Lines().empty() ? "" : ls::Log::Lines().back().text);
    Frames(1, kStep);
  }
  NPC& Npc(const std::string& path) { return *Find<NPC>(path); }
  void Step(int n = 1) { Frames(n, kStep); }
  // Copies of the template `name` in the scene.
  int Copies(const std::string& name) {
    const auto& roots = engine().SceneRoots();
    return static_cast<int>(std::count_if(roots.begin(), roots.end(),
                                          [&](auto* o) { return o->name == name + "(Clone)"; }));
  }
  bool Listed(NPC& npc) {
    auto& ais = GM().AIs;
    return std::any_of(ais.begin(), ais.end(), [&](const auto& r) { return r == &npc; });
  }
  const std::vector<std::string>& Triggers(const std::string& path) {
    return Find<ls::AnimationStateMachine>(path)->ReceivedTriggers();
  }
  bool Received(const std::string& path, const std::string& trigger) {
    const auto& all = Triggers(path);
    return std::count(all.begin(), all.end(), trigger) > 0;
  }
};

}  // namespace lockshot::test
