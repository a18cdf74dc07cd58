#include "platform/animation/animation_state_machine.h"

#include <algorithm>
#include <cmath>

#include "platform/animation/animator_asset.h"

namespace ls {

namespace {

// Accumulated frame times land a hair short of a key time; exit times must not wait a frame
// for it.
constexpr double kTimeSlack = 1e-6;

SceneObject* FindBone(SceneObject& root, const std::string& name) {
  for (SceneObject* child : root.Children()) {
    if (child->name == name) return child;
    if (SceneObject* found = FindBone(*child, name)) return found;
  }
  return nullptr;
}

SceneObject* FollowPath(SceneObject& root, const std::string& path) {
  SceneObject* at = &root;
  size_t start = 0;
  while (at && start < path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? slash : slash - start);
    if (!part.empty()) at = at->Child(part);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return at;
}

}  // namespace

void RegisterAnimationComponents() {
  ComponentRegistry::Global().Register<AnimationStateMachine>("AnimationStateMachine");
}

void AnimationStateMachine::Reflect(TypeBuilder<AnimationStateMachine>& t) {
  t.Field("controller", &AnimationStateMachine::controller);
}

void AnimationStateMachine::OnCreated() {
  Load();
}

void AnimationStateMachine::OnAfterFrame() {
  // Kept rather than asked for: the way to the engine goes through a cold part of the object.
  if (!engine_) engine_ = &GetEngine();
  Advance(engine_->time.deltaTime);
}

void AnimationStateMachine::SetController(const std::string& name) {
  controller.name = name;
  Load();
}

void AnimationStateMachine::Load() {
  loadTried_ = true;
  asset_ =
      controller.IsSet() ? AnimatorLibrary::Load(GetEngine().assets, controller.name) : nullptr;
  bound_ = false;
  channels_.clear();
  boneRefs_.clear();
  trackChannels_.clear();
  clipFirstTrack_.clear();
  snapshot_.clear();
  fadeDuration_ = 0;
  fadeElapsed_ = 0;
  state_ = asset_ ? asset_->defaultState : -1;
  stateTime_ = 0;
  freshState_ = true;
  ++entries_;
}

void AnimationStateMachine::Bind() {
  bound_ = true;
  const AnimatorAsset& a = *asset_;
  trackChannels_.clear();
  clipFirstTrack_.assign(a.clips.size(), 0);
  for (size_t c = 0; c < a.clips.size(); ++c) {
    const Clip& clip = a.clips[c];
    clipFirstTrack_[c] = trackChannels_.size();
    for (size_t i = 0; i < clip.tracks.size(); ++i) {
      const Track& t = clip.tracks[i];
      SceneObject* o = t.byPath ? FollowPath(Object(), t.target) : FindBone(Object(), t.target);
      if (!o) {
        // A template without a bone the clip knows still plays the rest of the clip.
        std::string where = a.file + ": clips." + clip.name + ".tracks[" + std::to_string(i) + "]";
        if (a.FirstWarning(where))
          Log::Warning(where + ": no object " + (t.byPath ? "at path \"" : "named \"") + t.target +
                       "\" below " + GetEngine().PathOf(&Object()));
        trackChannels_.push_back(-1);
        continue;
      }
      trackChannels_.push_back(ChannelFor(o, static_cast<int>(t.property)));
    }
  }
  snapshot_.assign(channels_.size(), {});
  boundHierarchy_ = 0;  // no version is 0: the first pose looks the bones up
}

int AnimationStateMachine::ChannelFor(SceneObject* object, int property) {
  for (size_t i = 0; i < channels_.size(); ++i)
    if (boneRefs_[i].Get() == object && channels_[i].property == property)
      return static_cast<int>(i);
  Channel ch;
  ch.property = property;
  switch (static_cast<TrackProperty>(property)) {
    case TrackProperty::Position:
      ch.restVector = object->LocalPosition();
      break;
    case TrackProperty::Rotation:
      ch.restRotation = object->LocalRotation();
      break;
    case TrackProperty::Scale:
      ch.restVector = object->LocalScale();
      break;
  }
  channels_.push_back(ch);
  boneRefs_.push_back(object);
  return static_cast<int>(channels_.size() - 1);
}

void AnimationStateMachine::SetTrigger(const std::string& name) {
  received_.push_back(name);
  set_.insert(name);
}

void AnimationStateMachine::ResetTrigger(const std::string& name) {
  set_.erase(name);
}

bool AnimationStateMachine::IsTriggerSet(const std::string& name) const {
  return set_.count(name) > 0;
}

const std::string& AnimationStateMachine::CurrentState() const {
  static const std::string none;
  return asset_ && state_ >= 0 ? asset_->states[state_].name : none;
}

bool AnimationStateMachine::IsInState(const std::string& name) const {
  return asset_ && state_ >= 0 && asset_->states[state_].name == name;
}

void AnimationStateMachine::Play(const std::string& stateName) {
  CrossFade(stateName, 0);
}

void AnimationStateMachine::CrossFade(const std::string& stateName, float fade) {
  assert(fade >= 0 && "a cross-fade cannot last less than nothing");
  if (!asset_) return;
  int s = asset_->FindState(stateName);
  if (s < 0) {
    if (asset_->FirstWarning("play:" + stateName))
      Log::Warning(asset_->file + ": no state \"" + stateName + "\" to play on " +
                   GetEngine().PathOf(&Object()));
    return;
  }
  Enter(s, fade);
}

void AnimationStateMachine::Enter(int state, float fade) {
  if (!bound_) Bind();
  for (Snapshot& s : snapshot_) s.taken = false;
  fadeDuration_ = fade;
  fadeElapsed_ = 0;
  int clip = asset_->states[state].clip;
  if (fade > 0 && clip >= 0) {
    const size_t first = clipFirstTrack_[clip];
    for (size_t i = 0; i < asset_->clips[clip].tracks.size(); ++i) {
      int ch = trackChannels_[first + i];
      if (ch < 0) continue;
      SceneObject* o = boneRefs_[ch].Get();
      if (!o) continue;
      Snapshot& s = snapshot_[ch];
      s.taken = true;
      switch (static_cast<TrackProperty>(channels_[ch].property)) {
        case TrackProperty::Position:
          s.vector = o->LocalPosition();
          break;
        case TrackProperty::Rotation:
          s.rotation = o->LocalRotation();
          break;
        case TrackProperty::Scale:
          s.vector = o->LocalScale();
          break;
      }
    }
  }
  state_ = state;
  stateTime_ = 0;
  freshState_ = true;
  ++entries_;
}

const Transition* AnimationStateMachine::FindTransition() const {
  const AnimatorAsset& a = *asset_;
  for (const Transition& t : a.transitions) {
    if (t.from == Transition::kAnyState ? t.to == state_ : t.from != state_) continue;
    if (!t.trigger.empty() && !set_.count(t.trigger)) continue;
    if (t.exitTime >= 0) {
      int clip = a.states[state_].clip;
      if (clip < 0 || stateTime_ + kTimeSlack < t.exitTime * a.clips[clip].length) continue;
    }
    return &t;
  }
  return nullptr;
}

void AnimationStateMachine::Advance(float dt) {
  // A new controller comes in through SetController (or the file, before OnCreated), so the
  // frame need not compare names to notice one.
  if (!loadTried_) Load();
  if (!asset_) return;
  if (!bound_) Bind();
  if (const Transition* t = FindTransition()) {
    if (!t->trigger.empty()) set_.erase(t->trigger);
    Enter(t->to, t->fade);
  }
  double from = stateTime_;
  stateTime_ += static_cast<double>(dt) * asset_->states[state_].speed;
  fadeElapsed_ += dt;
  WritePose();
  if (stateTime_ > from) {
    bool inclusive = freshState_;
    freshState_ = false;
    CallEvents(from, stateTime_, inclusive);
  }
}

void AnimationStateMachine::WritePose() {
  int clipIndex = asset_->states[state_].clip;
  if (clipIndex < 0) return;
  const Clip& clip = asset_->clips[clipIndex];
  float time = clip.ClipTime(stateTime_);
  float w = IsInTransition() ? fadeElapsed_ / fadeDuration_ : 1.0f;
  // Bones are held by pointer while the hierarchy stays as it is: an object is destroyed only
  // after the hierarchy changed, so the references' life tokens, each on a cache line of its
  // own, need a look only then.
  if (!engine_) engine_ = &GetEngine();
  const uint64_t hierarchy = engine_->HierarchyVersion();
  if (boundHierarchy_ != hierarchy) {
    boundHierarchy_ = hierarchy;
    for (size_t ch = 0; ch < channels_.size(); ++ch) channels_[ch].bone = boneRefs_[ch].Get();
  }
  const int* bound = trackChannels_.data() + clipFirstTrack_[clipIndex];
  for (size_t i = 0; i < clip.tracks.size(); ++i) {
    int ch = bound[i];
    if (ch < 0) continue;
    Channel& c = channels_[ch];
    SceneObject* o = c.bone;
    if (!o) continue;
    const bool blend = w < 1 && snapshot_[ch].taken;
    const bool seen = c.seenStamp == o->LocalVersion();
    Vec3 v = clip.tracks[i].Sample(time);
    // Equal values are not written again, so a held pose does not mark transforms as moved.
    switch (static_cast<TrackProperty>(c.property)) {
      case TrackProperty::Position: {
        Vec3 p = c.restVector + v;
        if (blend) p = glm::mix(snapshot_[ch].vector, p, w);
        if (!seen) c.seenVector = o->LocalPosition();
        if (p != c.seenVector) {
          o->SetLocalPosition(p);
          c.seenVector = o->LocalPosition();
        }
        break;
      }
      case TrackProperty::Rotation: {
        Quat q;
        if (!blend && c.sampled && v == c.lastSample) {
          q = c.lastRotation;
        } else {
          q = c.restRotation * EulerToQuat(v);
          if (blend) q = glm::slerp(snapshot_[ch].rotation, q, w);
          // The transform keeps its rotation normalised: compare like with like.
          q = glm::normalize(q);
          c.sampled = !blend;
          c.lastSample = v;
          c.lastRotation = q;
        }
        if (!seen) c.seenRotation = o->LocalRotation();
        if (q != c.seenRotation) {
          o->SetLocalRotation(q);
          c.seenRotation = o->LocalRotation();
        }
        break;
      }
      case TrackProperty::Scale: {
        Vec3 s = c.restVector * v;
        if (blend) s = glm::mix(snapshot_[ch].vector, s, w);
        if (!seen) c.seenVector = o->LocalScale();
        if (s != c.seenVector) {
          o->SetLocalScale(s);
          c.seenVector = o->LocalScale();
        }
        break;
      }
    }
    c.seenStamp = o->LocalVersion();
  }
}

void AnimationStateMachine::CallEvents(double from, double to, bool inclusiveStart) {
  // The handlers may switch state or even the controller: hold on to what is being played.
  std::shared_ptr<const AnimatorAsset> asset = asset_;
  int clipIndex = asset->states[state_].clip;
  if (clipIndex < 0 || asset->clips[clipIndex].events.empty()) return;
  const Clip& clip = asset->clips[clipIndex];

  struct Due {
    double at;
    size_t event;
  };
  std::vector<Due> due;
  auto inWindow = [&](double at) {
    return (at > from || (inclusiveStart && at >= from)) && at <= to + kTimeSlack;
  };
  for (size_t i = 0; i < clip.events.size(); ++i) {
    double e = clip.events[i].time;
    if (!clip.loop) {
      if (inWindow(e)) due.push_back({e, i});
      continue;
    }
    double length = clip.length;
    double pass = std::max(0.0, std::floor((from - e) / length));
    // A very fast state over a very short clip would pass an event thousands of times in one
    // frame; nobody can tell more than a few apart. The cap counts steps, not calls: at a state
    // time far past the clip's length, adding the length no longer moves `at` at all.
    int steps = 0;
    for (double at = e + pass * length; at <= to + kTimeSlack && steps < 66; at += length, ++steps)
      if (inWindow(at)) due.push_back({at, i});
  }
  std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.at < b.at; });
  if (due.empty()) return;

  // Components added by a handler wait for the next pass; destroyed ones are skipped.
  std::vector<std::pair<Component*, std::weak_ptr<const int>>> targets;
  for (const auto& c : Object().Components()) targets.emplace_back(c.get(), c->Life());

  uint64_t entry = entries_;
  for (const Due& d : due) {
    if (entries_ != entry) break;  // a handler switched the state: the rest is not played
    const std::string& method = clip.events[d.event].method;
    bool called = false;
    for (auto& [component, life] : targets) {
      if (life.expired()) continue;
      if (const MethodInfo* m = component->Type().FindMethod(method)) {
        m->call(component);
        called = true;
      }
    }
    if (!called && asset->FirstWarning("method:" + method))
      Log::Warning(asset->file + ": clips." + clip.name + ": no component on " +
                   GetEngine().PathOf(&Object()) + " has an operation \"" + method + "\"");
  }
}

void AnimationStateMachine::WriteDumpState(Json& fields, const WriteContext&) const {
  fields["state"] = IsInert() ? Json(nullptr) : Json(CurrentState());
  fields["triggers"] = received_;
}

}  // namespace ls
