#pragma once
// Animation state machines: the one header that game code includes for animation.
//
//   auto* anim = npc->FindInDescendants<ls::AnimationStateMachine>();
//   anim->SetTrigger("die");          // taken by the next step that has a transition for it
//   anim->SetEnabled(false);          // the ragdoll takes the bones over
//
// In scene files: {"type": "AnimationStateMachine", "controller": "animator:Enemy"}, driven by
// assets/animators/Enemy.json:
//
//   {"default": "Idle",
//    "states": {"Idle": {"clip": "idle"}, "Dead": {"clip": "die"}, "Still": {}},
//    "transitions": [{"from": "*", "trigger": "die", "to": "Dead", "fade": 0.1},
//                    {"from": "Shoot", "exitTime": 1, "to": "Aim", "fade": 0.1}],
//    "clips": {"idle": {"length": 1.0, "loop": true, "events": [{"time": 0.2, "method": "Step"}],
//              "tracks": [{"bone": "Spine", "property": "rotation", "interpolation": "smooth",
//                          "keys": [{"time": 0, "value": [0, 0, 0]},
//                                   {"time": 0.5, "value": [4, 0, 0]},
//                                   {"time": 1.0, "value": [0, 0, 0]}]}]}}}
//
// States: "clip" names a clip (none: the state holds the pose it was entered with); "speed"
// (1) multiplies the state's time.
// Transitions, in file order, which is their priority: "from" a state or "*" (any state but the
// destination itself), "to" a state, "trigger" a named trigger, "exitTime" the passes of the
// from state's clip after which the transition may happen (with a trigger: both must hold;
// without: it happens by itself), "fade" the seconds of the cross-fade (0).
// Clips: "length" in seconds, "loop" (false: the clip holds its last frame), "tracks" and
// "events". A track drives one channel of one object below the machine's object: "bone" finds
// the first descendant of that name (depth first), "path" follows child names ("Hips/Spine";
// "" is the machine's own object). "property" is "position", "rotation" (Euler degrees, applied
// z, x, y; interpolated per angle, so a key of 360 is a whole turn) or "scale"; "interpolation"
// is "linear" (default), "smooth" (eases out of and into every key) or "step" (jumps at each
// key). "keys" are {"time", "value": [x, y, z]} in time order, inside the clip's length; before
// the first key the track holds the first value, after the last key the last value.
// Values are relative to the object's rest pose, its local pose when the machine first drove it:
// a position adds to the rest position, a rotation turns after the rest rotation, a scale
// multiplies the rest scale. So a template keeps its bones' own placement and a clip of all
// zeros (ones for scale) is the rest pose.
// Events call the named operation (TypeBuilder::Method) on every component of the machine's
// object that declares it, once each time the clip's time passes the event's time.
//
// One step per frame, in the after-frame phase, on scaled time (engine.time.deltaTime), so the
// triggers set by per-frame steps, routines and tweens of the frame are taken in that frame:
// first at most one transition, then the state's time advances, then the pose is written, then
// the events of the time just played are called. A cross-fade blends, channel by channel, from
// the pose the objects had when it began to the new state's pose. Kinematic bones follow the
// written local transforms at the next physics step.
//
// A disabled machine (or one on an inactive object) writes nothing and keeps its time, state
// and set triggers; enabling it resumes where it stopped. A missing or bad animator file is
// reported once to the log with its file, place and problem; the machine is then inert: it
// records triggers but has no state and moves nothing.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace ls {

struct AnimatorAsset;
struct Transition;

// "animator:NAME": assets/animators/NAME.json.
struct AnimatorKind {
  static constexpr const char* prefix = "animator";
  static constexpr const char* folder = "animators";
  static constexpr const char* extension = ".json";
};

// Registers AnimationStateMachine with the scene loader (safe to repeat).
void RegisterAnimationComponents();

class AnimationStateMachine : public Component {
 public:
  AssetRef<AnimatorKind> controller;

  static void Reflect(TypeBuilder<AnimationStateMachine>& t);

  // A trigger stays set until a transition takes it; setting a set trigger again changes nothing
  // but is recorded. Names no transition knows are kept and recorded too.
  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  bool IsTriggerSet(const std::string& name) const;
  // Every trigger received, in order, as the dump shows them.
  const std::vector<std::string>& ReceivedTriggers() const { return received_; }

  // "" while inert.
  const std::string& CurrentState() const;
  bool IsInState(const std::string& name) const;
  // Enters a state at once from its start, without a fade; an unknown name is reported and
  // ignored.
  void Play(const std::string& stateName);
  void CrossFade(const std::string& stateName, float fade);
  // Scaled seconds since the current state was entered (times the state's speed).
  double StateTime() const { return stateTime_; }
  bool IsInTransition() const { return fadeDuration_ > 0 && fadeElapsed_ < fadeDuration_; }
  bool IsInert() const { return asset_ == nullptr; }

  // Loads another animator now, entering its default state.
  void SetController(const std::string& name);

  void OnCreated() override;
  void OnAfterFrame() override;
  void WriteDumpState(Json& fields, const WriteContext& ctx) const override;

 private:
  // What a frame's pose writing reads, packed per channel; the bone's reference, read only when
  // the hierarchy changes, lives apart in boneRefs_.
  struct Channel {
    SceneObject* bone = nullptr;  // boneRefs_'s object as of boundHierarchy_
    // The bone's LocalVersion when its value below was last read or written: while the two
    // agree, the bone still holds that value and need not be read.
    uint64_t seenStamp = 0;
    int property = 0;  // TrackProperty
    Vec3 restVector{0};
    Quat restRotation{1, 0, 0, 0};
    Vec3 seenVector{0};
    Quat seenRotation{1, 0, 0, 0};
    // The last sampled value and the rotation it made without a fade: a held key costs no
    // trigonometry.
    bool sampled = false;
    Vec3 lastSample{0};
    Quat lastRotation{1, 0, 0, 0};
  };
  struct Snapshot {
    bool taken = false;
    Vec3 vector{0};
    Quat rotation{1, 0, 0, 0};
  };

  void Load();
  void Advance(float dt);
  void Bind();
  int ChannelFor(SceneObject* object, int property);
  void Enter(int state, float fade);
  const Transition* FindTransition() const;
  void WritePose();
  void CallEvents(double from, double to, bool inclusiveStart);

  std::shared_ptr<const AnimatorAsset> asset_;
  bool loadTried_ = false;
  int state_ = -1;
  double stateTime_ = 0;
  bool freshState_ = true;  // nothing of the state has played yet: an event at 0 is due
  float fadeDuration_ = 0;
  float fadeElapsed_ = 0;
  uint64_t entries_ = 0;  // grows with every state entered, so events can tell a switch
  std::set<std::string> set_;
  std::vector<std::string> received_;

  Engine* engine_ = nullptr;
  bool bound_ = false;
  std::vector<Channel> channels_;
  std::vector<ObjectRef> boneRefs_;  // per channel
  uint64_t boundHierarchy_ = 0;     // Engine::HierarchyVersion() when the bones were last looked up
  std::vector<int> trackChannels_;  // per clip, per track: channel or -1
  std::vector<size_t> clipFirstTrack_;  // per clip: where its tracks begin in trackChannels_
  std::vector<Snapshot> snapshot_;      // per channel: the pose a cross-fade starts from
};

}  // namespace ls
