// Throws the 14-body figure of assets/templates/RagdollFigure.json many ways (directions, push
// strengths, the body pushed, time scales 1 and 0.4) onto a ground box, the way a killed enemy
// is thrown, and reports how many throws come to rest within 3 scaled seconds of landing with
// every joint within its limits, and the worst joint error seen. One throw says little about a
// step setting: about a third of them behave unlike the rest, so every change to the physics
// step is judged on all of these.
//
//   build/bin/ragdoll_sweep [--earlier] [--substeps N] [--iterations N] [--joint-iterations N]
//                           [--contact-erp F] [--split-depth METRES] [--sweep | --no-sweep]
//                           [--sleep-delay S] [--sleep-speed F] [--sleep-spin F] [--drag F]
//                           [--angular-drag F]
//                           [--rounds N] [--throws N] [--list]
//
// --earlier starts from StepSettings::Earlier() instead of the game's settings; the number flags
// change one setting on top; --list prints every throw that fails. A falling figure is chaotic:
// a push a millionth stronger lands it another way, so any change of the step re-deals which
// throws fail. Each of the --rounds (4 unless told) throws every one of the 96 throws per time
// scale again, a millionth stronger than the round before, and the figures are over all rounds;
// each round's share at rest is printed too, to show the spread. --throws N keeps the first N of
// each round and time scale, for a profile.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/camera.h"
#include "platform/physics/physics.h"

namespace {

using namespace ls;

struct Throw {
  Vec3 impulse{0};
  int body = 0;
  float timeScale = 1;
};

struct Outcome {
  bool landed = false;
  bool still = false;      // every body below the rest speeds
  bool inLimits = false;   // every joint within 3 degrees of its limits
  bool aboveFloor = true;  // no centre of mass went below the floor, nor rests in it
  float restExcess = 0;    // worst joint error at the check, degrees
  std::string worstJoint;  // whose
  float flightExcess = 0;  // worst joint error at any frame, degrees
  float landedAfter = 0;   // scaled seconds from the throw
  bool AtRest() const { return landed && still && inLimits && aboveFloor; }
};

// The test's figures: at rest a body moves slower than these, and a joint out of its limits by
// more than this looks broken.
constexpr float kRestSpeed = 0.05f;
constexpr float kRestSpin = 0.2f;
constexpr float kRestExcess = 3.0f;
// The torso lies or sits on the ground once its centre is this low.
constexpr float kLandedHeight = 0.3f;
constexpr float kRestWindow = 3.0f;  // scaled seconds after landing
constexpr float kLongestFlight = 6.0f;

Outcome Run(const Throw& t, const StepSettings& settings, const std::string& assets,
            double& stepSeconds) {
  Engine engine;
  engine.assets.root = assets;
  PhysicsWorld& world = *engine.AddSystem(std::make_unique<PhysicsWorld>(engine));
  world.Backend().SetStepSettings(settings);
  SceneObject* ground = engine.CreateObject("Ground");
  ground->SetPosition({0, -0.5f, 0});
  ground->Add<BoxCollider>()->size = {40, 1, 40};
  SceneObject* figure = engine.Copy(TemplateRef{"RagdollFigure"}, {0, 0.3f, 0}, Quat(1, 0, 0, 0));
  Outcome out;
  if (!figure) return out;
  std::vector<RigidBody*> bodies = figure->FindAllInDescendants<RigidBody>();
  std::vector<Joint*> joints = figure->FindAllInDescendants<Joint>();
  std::vector<RigidBody*> torso;
  for (RigidBody* rb : bodies)
    for (const char* name : {"Hips", "Spine", "Chest"})
      if (rb->Object().name == name) torso.push_back(rb);

  engine.time.timeScale = t.timeScale;
  const float frame = 1.0f / 60;
  for (int i = 0; i < 5; ++i) engine.Step(frame);  // animated: nothing falls
  for (RigidBody* rb : bodies) rb->isKinematic = false;
  bodies[static_cast<size_t>(t.body) % bodies.size()]->AddForce(t.impulse, ForceMode::Impulse);

  const float scaledFrame = frame * t.timeScale;
  float elapsed = 0, deadline = kLongestFlight;
  auto start = std::chrono::steady_clock::now();
  while (elapsed < deadline) {
    engine.Step(frame);
    elapsed += scaledFrame;
    for (Joint* j : joints) out.flightExcess = std::max(out.flightExcess, j->LimitExcess());
    for (RigidBody* rb : bodies) out.aboveFloor &= rb->WorldCenterOfMass().y > 0;
    if (!out.landed)
      for (RigidBody* rb : torso)
        if (rb->WorldCenterOfMass().y < kLandedHeight) {
          out.landed = true;
          out.landedAfter = elapsed;
          deadline = elapsed + kRestWindow;
          break;
        }
  }
  stepSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.still = true;
  for (RigidBody* rb : bodies) {
    out.still &= glm::length(rb->Velocity()) < kRestSpeed;
    out.still &= glm::length(rb->AngularVelocity()) < kRestSpin;
    out.aboveFloor &= rb->WorldCenterOfMass().y > 0.03f;
  }
  for (Joint* j : joints)
    if (j->LimitExcess() > out.restExcess) {
      out.restExcess = j->LimitExcess();
      out.worstJoint = j->Object().name;
    }
  out.inLimits = out.restExcess < kRestExcess;
  return out;
}

std::vector<Throw> Throws(float nudge) {
  std::vector<Throw> all;
  const float pushes[] = {50, 75, 100, 130};  // the game's throws lie between 50 and 100
  const float lifts[] = {0.1f, 0.4f, 0.8f};   // upward share of the direction
  int body = 0;
  for (float scale : {1.0f, 0.4f})
    for (float push : pushes)
      for (float lift : lifts)
        for (int a = 0; a < 8; ++a) {
          float angle = 0.785398f * a + 0.3f;
          Vec3 dir = glm::normalize(Vec3(std::sin(angle), lift, std::cos(angle)));
          all.push_back({dir * push * (1 + nudge), body, scale});
          body = (body + 5) % 14;  // every body is pushed, in an order unlike the directions'
        }
  return all;
}

int IntFlag(int& i, int argc, char** argv) {
  if (i + 1 >= argc) {
    std::fprintf(stderr, "ragdoll_sweep: %s needs a number\n", argv[i]);
    std::exit(2);
  }
  return std::atoi(argv[++i]);
}

}  // namespace

int main(int argc, char** argv) {
  RegisterCoreComponents();
  RegisterPhysicsComponents();
  StepSettings settings;
  bool list = false;
  int rounds = 4;
  int limit = 1 << 30;  // throws per time scale and round
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "--earlier")) settings = StepSettings::Earlier();
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--earlier")) continue;
    if (!std::strcmp(argv[i], "--list"))
      list = true;
    else if (!std::strcmp(argv[i], "--throws"))
      limit = std::max(IntFlag(i, argc, argv), 1);
    else if (!std::strcmp(argv[i], "--rounds"))
      rounds = std::max(IntFlag(i, argc, argv), 1);
    else if (!std::strcmp(argv[i], "--contact-erp")) {
      if (i + 1 >= argc) return 2;
      settings.contactErp = static_cast<float>(std::atof(argv[++i]));
    } else if (!std::strcmp(argv[i], "--split-depth")) {
      if (i + 1 >= argc) return 2;
      settings.splitImpulseDepth = static_cast<float>(std::atof(argv[++i]));
    } else if (!std::strcmp(argv[i], "--sleep-delay") && i + 1 < argc) {
      settings.sleepDelay = static_cast<float>(std::atof(argv[++i]));
    } else if (!std::strcmp(argv[i], "--angular-drag") && i + 1 < argc) {
      settings.jointedAngularDrag = static_cast<float>(std::atof(argv[++i]));
    } else if (!std::strcmp(argv[i], "--drag") && i + 1 < argc) {
      settings.jointedDrag = static_cast<float>(std::atof(argv[++i]));
    } else if (!std::strcmp(argv[i], "--sleep-speed") && i + 1 < argc) {
      settings.jointedSleepSpeed = static_cast<float>(std::atof(argv[++i]));
    } else if (!std::strcmp(argv[i], "--sleep-spin") && i + 1 < argc) {
      settings.jointedSleepSpin = static_cast<float>(std::atof(argv[++i]));
    } else if (!std::strcmp(argv[i], "--sweep") || !std::strcmp(argv[i], "--no-sweep"))
      settings.sweepFastBodies = !std::strcmp(argv[i], "--sweep");
    else if (!std::strcmp(argv[i], "--substeps"))
      settings.substeps = IntFlag(i, argc, argv);
    else if (!std::strcmp(argv[i], "--iterations"))
      settings.solverIterations = IntFlag(i, argc, argv);
    else if (!std::strcmp(argv[i], "--joint-iterations"))
      settings.jointSolverIterations = IntFlag(i, argc, argv);
    else {
      std::fprintf(stderr, "ragdoll_sweep: unknown flag %s\n", argv[i]);
      return 2;
    }
  }
  const char* env = std::getenv("LOCKSHOT_ASSETS");
  const std::string assets = env ? env : LOCKSHOT_ASSETS_DIR;

  std::printf(
      "settings: substeps %d, iterations %d, joint iterations %d, contact erp %.2f, split depth "
      "%.3f%s\n",
      settings.substeps, settings.solverIterations, settings.jointSolverIterations,
      settings.contactErp, settings.splitImpulseDepth,
      settings.sweepFastBodies ? ", fast bodies swept" : "");
  std::printf(
      "jointed bodies: drag %.2f, angular drag %.2f, sleep below %.2f m/s and %.2f rad/s "
      "for %.2f s\n",
      settings.jointedDrag, settings.jointedAngularDrag, settings.jointedSleepSpeed,
      settings.jointedSleepSpin, settings.sleepDelay);
  std::printf("%-10s %7s %7s %7s %7s %9s %9s %9s\n", "timescale", "throws", "at_rest", "still",
              "limits", "worst_deg", "p90_deg", "flight_deg");
  int failedToLoad = 0;
  for (float scale : {1.0f, 0.4f}) {
    int n = 0, rest = 0, still = 0, limits = 0;
    float worstFlight = 0;
    std::vector<float> excess;
    double stepSeconds = 0;
    std::string perRound;
    for (int round = 0; round < rounds; ++round) {
      int restBefore = rest, nBefore = n;
      for (const Throw& t : Throws(1e-6f * static_cast<float>(round))) {
        if (t.timeScale != scale || n - nBefore >= limit) continue;
        Outcome o = Run(t, settings, assets, stepSeconds);
        ++n;
        if (!o.landed && o.flightExcess == 0 && o.restExcess == 0) ++failedToLoad;
        rest += o.AtRest();
        still += o.still;
        limits += o.inLimits;
        excess.push_back(o.restExcess);
        worstFlight = std::max(worstFlight, o.flightExcess);
        if (list && !o.AtRest())
          std::printf("  fails: push (%.1f %.1f %.1f) on body %d: %s%s%s%s rest %.2f deg (%s)\n",
                      t.impulse.x, t.impulse.y, t.impulse.z, t.body,
                      o.landed ? "" : "never landed ", o.still ? "" : "moving ",
                      o.inLimits ? "" : "out of limits ", o.aboveFloor ? "" : "in the floor ",
                      o.restExcess, o.worstJoint.c_str());
      }
      perRound += " " + std::to_string(100 * (rest - restBefore) / std::max(n - nBefore, 1)) + "%";
    }
    std::sort(excess.begin(), excess.end());
    std::printf(
        "%-10.1f %7d %6.0f%% %6.0f%% %6.0f%% %9.2f %9.2f %9.2f   rounds:%s (stepping %.2f s)\n",
        scale, n, 100.0 * rest / n, 100.0 * still / n, 100.0 * limits / n, excess.back(),
        excess[excess.size() * 9 / 10], worstFlight, perRound.c_str(), stepSeconds);
  }
  if (failedToLoad) {
    std::fprintf(stderr, "ragdoll_sweep: RagdollFigure did not load\n");
    return 1;
  }
  return 0;
}
