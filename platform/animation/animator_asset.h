#pragma once
// Inside of the animation module: an animator file parsed into states, transitions and clips,
// and the library that loads each file once and shares it. Game code includes
// animation_state_machine.h instead.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace ls {

enum class TrackProperty { Position, Rotation, Scale };
enum class Interpolation { Linear, Smooth, Step };

struct Keyframe {
  float time = 0;
  Vec3 value{0};
};

struct Track {
  std::string target;   // a bone name, or a relative path when byPath
  bool byPath = false;  // "path": child names joined by '/'; "" is the machine's own object
  TrackProperty property = TrackProperty::Rotation;
  Interpolation interpolation = Interpolation::Linear;
  std::vector<Keyframe> keys;  // at least one, times ascending

  // The value at a time in clip seconds; the first key before it, the last key after it.
  Vec3 Sample(float time) const;
};

struct ClipEvent {
  float time = 0;
  std::string method;
};

struct Clip {
  std::string name;
  float length = 1;  // > 0
  bool loop = false;
  std::vector<Track> tracks;
  std::vector<ClipEvent> events;  // in file order

  // Clip seconds for seconds spent in a state: wrapped when looping, held at the end otherwise.
  float ClipTime(double stateTime) const;
};

struct AnimatorState {
  std::string name;
  int clip = -1;  // -1: the state holds the pose it was entered with
  float speed = 1;
};

struct Transition {
  static constexpr int kAnyState = -1;
  int from = kAnyState;
  std::string trigger;  // empty: taken on exit time alone
  int to = 0;
  float fade = 0;
  float exitTime = -1;  // in passes of the from state's clip; < 0: none
};

struct AnimatorAsset {
  std::string name;
  std::string file;  // as messages show it
  std::vector<AnimatorState> states;
  std::vector<Transition> transitions;  // in file order, which is their priority
  std::vector<Clip> clips;
  int defaultState = 0;

  int FindState(const std::string& stateName) const;

  // Data faults that only show once the asset meets a scene object are reported once per
  // asset, not once per copy of a template.
  bool FirstWarning(const std::string& key) const { return warned_.insert(key).second; }

 private:
  mutable std::set<std::string> warned_;
};

// Parses an animator file's JSON; on a fault returns null with "LOCATION: PROBLEM" in `error`.
std::shared_ptr<AnimatorAsset> ParseAnimator(const Json& root, std::string& error);

// Loads each animator file once per path and shares it. A refused file is reported to the log
// once, with its name, place and problem, and stays refused.
class AnimatorLibrary {
 public:
  static std::shared_ptr<const AnimatorAsset> Load(const Assets& assets, const std::string& name);
  // For tests that rewrite a file under the same path.
  static void Clear();
};

}  // namespace ls
