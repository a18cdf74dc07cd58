// A drag-mode level through build/bin/lockshot: a drag that stops on an enemy and lifts at once
// locks him, because the lock is decided on the view the release frame draws, and that view has
// already come to rest where the finger left it.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include "tests/game/player/view_drag.h"
#include "tests/platform/runner/run_lockshot.h"

namespace ls::test {
namespace {

using Json = nlohmann::ordered_json;

constexpr double kFrame = 1.0 / 60;
constexpr double kAiming = 3.3;  // the level's prompt is over
constexpr const char* kArgs = "--headless --dt 0.016666667 --seed 5 --scene 'Water Tower'";

glm::dvec3 Point(const Json& v) {
  return {v[0].get<double>(), v[1].get<double>(), v[2].get<double>()};
}

// The chest of the first enemy the level shoots back with, as a dump at the start of aiming
// shows it (the figures stand still until the return fire).
struct Aim {
  std::string npc;
  glm::dvec3 chest{0}, eye{0};
};

Aim ProbeAim(TempDir& dir) {
  dir.Write("probe.json", R"([{"at": )" + std::to_string(kAiming) + R"(, "dump": ")" +
                              dir / "aim.json" + R"("}, {"at": )" +
                              std::to_string(kAiming + kFrame) + R"(, "quit": true}])");
  RunResult r = RunLockshot(std::string(kArgs) + " --data-dir " + Quote(dir / "probe-data") +
                            " --input " + Quote(dir / "probe.json"));
  EXPECT_EQ(r.status, 0) << r.output;
  Json dump = ReadJson(dir / "aim.json");
  Aim aim;
  for (const Json& o : dump["objects"])
    for (const Json& c : o["components"])
      if (c["type"] == "GameManager" && !c["fields"]["AIsToShoot"].empty())
        aim.npc = c["fields"]["AIsToShoot"][0].get<std::string>();
  aim.npc = aim.npc.substr(0, aim.npc.find('#'));
  if (const Json* chest = FindObject(dump, aim.npc + "/Hips/Spine/Chest")) {
    aim.chest = Point((*chest)["position"]);
    for (const Json& c : (*chest)["components"])
      if (c["fields"].contains("center")) aim.chest += Point(c["fields"]["center"]);
  }
  if (const Json* eye = FindObject(dump, "/Player/CamHolder/Main Camera"))
    aim.eye = Point((*eye)["position"]);
  return aim;
}

// Records script actions in time order, as ViewDrag wants them.
struct Script {
  Json actions = Json::array();
  void At(double at, Json action) {
    action["at"] = at;
    actions.push_back(std::move(action));
  }
};

TEST(DragLockRun, ADragThatEndsOnAnEnemyLocksHimOnTheReleaseFrame) {
  TempDir dir;
  const Aim aim = ProbeAim(dir);
  ASSERT_FALSE(aim.npc.empty());
  ASSERT_NE(aim.chest, glm::dvec3(0));

  struct Case {
    const char* what;
    double liftAfter;  // from the drag's move to its release
  };
  const Case cases[] = {
      {"released on the frame after the last move", 0.02 + kFrame},
      {"released a few frames after the last move", 0.02 + 4 * kFrame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Script script;
    lockshot::test::ViewDrag view{aim.eye};
    const double lift = view.Onto(script, kAiming, aim.chest, c.liftAfter);
    script.At(lift + kFrame / 2, {{"dump", dir / "lifted.json"}});
    script.At(lift + kFrame, {{"quit", true}});
    dir.Write("drag.json", script.actions.dump());
    RunResult r = RunLockshot(std::string(kArgs) + " --data-dir " + Quote(dir / "data") +
                              " --input " + Quote(dir / "drag.json"));
    ASSERT_EQ(r.status, 0) << r.output;
    Json lifted = ReadJson(dir / "lifted.json");
    const Json* tm = FindComponent(lifted, "/HUD/TargetManager", "TargetManager");
    ASSERT_NE(tm, nullptr);
    ASSERT_EQ((*tm)["targets"].size(), 1u) << "nothing locked";
    EXPECT_EQ((*tm)["targets"][0].get<std::string>().rfind(aim.npc + "/", 0), 0u)
        << (*tm)["targets"][0];
  }
}

}  // namespace
}  // namespace ls::test
