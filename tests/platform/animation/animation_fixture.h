/*
 * Shared support for the animation tests: a component that counts event calls, a temporary folder
 * for test JSON, and checks on rotations and log text. A test registers the components, writes its
 * animator and scene files, points the engine's asset root at the folder and then loads the scene.
 * The folder must outlive those loads, since its destructor deletes the files.
 */
#pragma once
// A small figure driven by a test animator, in an asset folder of its own, stepped with a fixed
// frame time that adds up exactly (1/8 s).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/animation/animation_state_machine.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace ls::test {

constexpr float kDt = 0.125f;

// Counts the animation events it receives.
class Probe : public Component {
 public:
  int steps = 0;
  static void Reflect(TypeBuilder<Probe>& t) {
    t.Field("steps", &Probe::steps);
    // A clip event finds its target by this string: "method": "Step" in an animator file calls
    // Step().
    t.Method("Step", &Probe::Step);
  }
  void Step() { ++steps; }
};

inline void RegisterAnimationTestComponents() {
  RegisterAnimationComponents();
  ComponentRegistry::Global().Register<Probe>("Probe");
}

class AnimationFolder {
 public:
  AnimationFolder() {
    static int counter = 0;
    // The process id keeps test processes running at once apart, the counter several folders
    // within one process.
    root_ = std::filesystem::temp_directory_path() /
            ("lockshot-animation-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(root_ / "scenes");
    std::filesystem::create_directories(root_ / "animators");
  }
  ~AnimationFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  void Animator(const std::string& name, const std::string& json) {
    std::ofstream(root_ / "animators" / (name + ".json")) << json;
  }
  void Scene(const std::string& name, const std::string& json) {
    std::ofstream(root_ / "scenes" / (name + ".json")) << json;
  }
  std::string Root() const { return root_.string(); }

 private:
  std::filesystem::path root_;
};

// Equal rotations, whichever sign the quaternion has.
inline ::testing::AssertionResult SameRotation(Quat actual, Vec3 expectedEuler) {
  Quat expected = EulerToQuat(expectedEuler);
  // The dot product is the cosine of half the angle between the two, so the limit below lets about
  // half a degree pass.
  float dot = std::abs(glm::dot(glm::normalize(actual), glm::normalize(expected)));
  if (dot > 0.99999f) return ::testing::AssertionSuccess();
  Vec3 e = QuatToEuler(actual);
  return ::testing::AssertionFailure()
         << "rotation is (" << e.x << ", " << e.y << ", " << e.z << "), expected ("
         << expectedEuler.x << ", " << expectedEuler.y << ", " << expectedEuler.z << ")";
}

// Counts lines, not occurrences; lines left from before count too unless the log is cleared.
inline int LogCount(const std::string& fragment) {
  int n = 0;
  for (const LogLine& l : Log::Lines())
    if (l.text.find(fragment) != std::string::npos) ++n;
  return n;
}

}  // namespace ls::test
