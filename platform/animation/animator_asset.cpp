/*
 * Reads an animator's JSON into a checked AnimatorAsset, and answers the run-time questions about
 * that data: which state has a name, where a clip stands at a state time, what a track is worth
 * there. Loading goes through a cache that also remembers refusals, so a path is read and its
 * problem logged once until the cache is cleared. Parsing stops at the first fault, thrown with
 * its place in the file and turned into an error text at the parser's edge. States and transitions
 * refer to clips and states by index, so clips are read first, then states, then the rest. The
 * run-time methods lean on what parsing has checked, such as keys in time order and a clip length
 * above 0.
 */
#include "platform/animation/animator_asset.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "platform/animation/animation_state_machine.h"
#include "platform/core/scene_loader.h"

namespace ls {

namespace {

// The curve's slope is 0 at both ends, which gives the easing at each key: u = 0.25 gives 0.0625 *
// 2.5 = 0.15625, while 0, 0.5 and 1 stay as they are.
float Smooth(float u) {
  return u * u * (3 - 2 * u);
}

// Not a std::exception: ParseAnimator catches it by its own type, so code that calls the readers
// from elsewhere needs a catch for it too.
struct Fault {
  std::string message;
};

[[noreturn]] void Fail(const std::string& location, const std::string& problem) {
  throw Fault{location + ": " + problem};
}

// An unknown key refuses the whole file, so a misspelt "exittime" is reported instead of quietly
// dropped. An empty `location` means the top level, where the key stands without a leading dot.
void CheckKeys(const Json& object, const std::string& location, std::set<std::string> allowed) {
  for (auto it = object.begin(); it != object.end(); ++it)
    if (!allowed.count(it.key()))
      Fail(location.empty() ? it.key() : location + "." + it.key(), "unknown key");
}

// Hands back the reference it was given, so `v` must outlive the result: pass an element of the
// document, not a temporary.
const Json& RequireObject(const Json& v, const std::string& location) {
  if (!v.is_object()) Fail(location, "expected an object, got " + Describe(v));
  return v;
}

// The stream drops trailing zeros: 1.5 reads "1.5" in a message, where std::to_string would give
// "1.500000".
std::string Seconds(float s) {
  std::ostringstream out;
  out << s;
  return out.str();
}

// Every number of an animator file (times, lengths, fades, speeds) is 0 or more.
float ReadNumber(const Json& parent, const char* key, const std::string& location, float fallback) {
  // Only an absent key takes the fallback; a null counts as present and fails below. Callers that
  // insist on the key test for it first, so their fallback is not used.
  if (!parent.contains(key)) return fallback;
  const Json& v = parent[key];
  std::string at = location + "." + key;
  if (!v.is_number()) Fail(at, "expected a number, got " + Describe(v));
  float f = v.get<float>();
  // The test comes after the conversion, so a number too large for a float, such as 1e39, is
  // caught as infinity.
  if (!std::isfinite(f) || f < 0) Fail(at, "expected a number of 0 or more, got " + Describe(v));
  return f;
}

// The text is required and may not be empty; optional texts are guarded by the caller with
// contains().
std::string ReadText(const Json& parent, const char* key, const std::string& location) {
  std::string at = location.empty() ? key : location + "." + key;
  if (!parent.contains(key)) Fail(at, "missing");
  const Json& v = parent[key];
  if (!v.is_string() || v.get<std::string>().empty())
    Fail(at, "expected a name, got " + Describe(v));
  return v.get<std::string>();
}

// `length` is the clip's, already checked. A returned track has at least one key, with times that
// never go down and stay within 0 and `length`; Track::Sample depends on the first two.
Track ReadTrack(const Json& j, const std::string& loc, float length) {
  RequireObject(j, loc);
  CheckKeys(j, loc, {"bone", "path", "property", "interpolation", "keys"});
  Track t;
  // Equal answers mean both keys or neither, and both cases are refused.
  if (j.contains("bone") == j.contains("path"))
    Fail(loc, "a track names either a \"bone\" or a \"path\"");
  if (j.contains("bone")) {
    t.target = ReadText(j, "bone", loc);
  } else {
    const Json& p = j["path"];
    // Not ReadText, which refuses "": an empty path is valid and means the machine's own object.
    if (!p.is_string()) Fail(loc + ".path", "expected a text, got " + Describe(p));
    t.target = p.get<std::string>();
    t.byPath = true;
  }
  static const std::map<std::string, TrackProperty> kProperties = {
      {"position", TrackProperty::Position},
      {"rotation", TrackProperty::Rotation},
      {"scale", TrackProperty::Scale}};
  static const std::map<std::string, Interpolation> kInterpolations = {
      {"linear", Interpolation::Linear},
      {"smooth", Interpolation::Smooth},
      {"step", Interpolation::Step}};
  if (j.contains("property")) {
    const Json& v = j["property"];
    // A value that is not a string is treated like an unknown word, so one message serves both.
    auto it = v.is_string() ? kProperties.find(v.get<std::string>()) : kProperties.end();
    if (it == kProperties.end())
      Fail(loc + ".property",
           "expected \"position\", \"rotation\" or \"scale\", got " + Describe(v));
    t.property = it->second;
  }
  if (j.contains("interpolation")) {
    const Json& v = j["interpolation"];
    auto it = v.is_string() ? kInterpolations.find(v.get<std::string>()) : kInterpolations.end();
    if (it == kInterpolations.end())
      Fail(loc + ".interpolation",
           "expected \"linear\", \"smooth\" or \"step\", got " + Describe(v));
    t.interpolation = it->second;
  }
  if (!j.contains("keys") || !j["keys"].is_array() || j["keys"].empty())
    Fail(loc + ".keys", "expected a list of at least one key");
  const Json& keys = j["keys"];
  for (size_t i = 0; i < keys.size(); ++i) {
    std::string kloc = loc + ".keys[" + std::to_string(i) + "]";
    RequireObject(keys[i], kloc);
    CheckKeys(keys[i], kloc, {"time", "value"});
    Keyframe k;
    if (!keys[i].contains("time")) Fail(kloc + ".time", "missing");
    k.time = ReadNumber(keys[i], "time", kloc, 0);
    if (k.time > length) Fail(kloc + ".time", "beyond the clip's length " + Seconds(length));
    // Equal times are allowed and make a jump: with keys 0, 0.5, 0.5 and 1, a time of 0.5 still
    // ends the first span, and any later time starts from the third key.
    if (!t.keys.empty() && k.time < t.keys.back().time)
      Fail(kloc + ".time", "keys must come in time order");
    // A missing value becomes null and fails the check below. The conditional yields a new Json,
    // which the reference keeps alive to the end of the loop body.
    const Json& v = keys[i].contains("value") ? keys[i]["value"] : Json();
    bool three = v.is_array() && v.size() == 3 &&
                 std::all_of(v.begin(), v.end(), [](const Json& n) { return n.is_number(); });
    if (!three) Fail(kloc + ".value", "expected a list of 3 numbers, got " + Describe(v));
    k.value = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
    t.keys.push_back(k);
  }
  return t;
}

Clip ReadClip(const std::string& name, const Json& j, const std::string& loc) {
  RequireObject(j, loc);
  CheckKeys(j, loc, {"length", "loop", "tracks", "events"});
  Clip c;
  c.name = name;
  if (!j.contains("length")) Fail(loc + ".length", "missing");
  // Read before tracks and events, whose times are checked against it.
  c.length = ReadNumber(j, "length", loc, 1);
  // ReadNumber lets 0 through, but looping divides by the length, both in ClipTime and when events
  // are called.
  if (c.length <= 0) Fail(loc + ".length", "a clip lasts longer than 0 seconds");
  if (j.contains("loop")) {
    if (!j["loop"].is_boolean())
      Fail(loc + ".loop", "expected true or false, got " + Describe(j["loop"]));
    c.loop = j["loop"].get<bool>();
  }
  if (j.contains("tracks")) {
    const Json& tracks = j["tracks"];
    if (!tracks.is_array()) Fail(loc + ".tracks", "expected a list, got " + Describe(tracks));
    for (size_t i = 0; i < tracks.size(); ++i)
      c.tracks.push_back(
          ReadTrack(tracks[i], loc + ".tracks[" + std::to_string(i) + "]", c.length));
  }
  if (j.contains("events")) {
    const Json& events = j["events"];
    if (!events.is_array()) Fail(loc + ".events", "expected a list, got " + Describe(events));
    for (size_t i = 0; i < events.size(); ++i) {
      std::string eloc = loc + ".events[" + std::to_string(i) + "]";
      RequireObject(events[i], eloc);
      CheckKeys(events[i], eloc, {"time", "method"});
      ClipEvent e;
      if (!events[i].contains("time")) Fail(eloc + ".time", "missing");
      e.time = ReadNumber(events[i], "time", eloc, 0);
      if (e.time > c.length) Fail(eloc + ".time", "beyond the clip's length " + Seconds(c.length));
      e.method = ReadText(events[i], "method", eloc);
      c.events.push_back(std::move(e));
    }
  }
  return c;
}

// Builds the asset in order of dependence: each name is turned into an index into a list that is
// already filled. A fault on the way drops the half-built asset.
std::shared_ptr<AnimatorAsset> Parse(const Json& root) {
  auto a = std::make_shared<AnimatorAsset>();
  if (!root.is_object()) Fail("(top)", "expected an object with \"default\" and \"states\"");
  CheckKeys(root, "", {"default", "states", "transitions", "clips"});

  std::map<std::string, int> clipIndex;
  if (root.contains("clips")) {
    const Json& clips = RequireObject(root["clips"], "clips");
    for (auto it = clips.begin(); it != clips.end(); ++it) {
      // The size before the push is the index the new clip will have.
      clipIndex[it.key()] = static_cast<int>(a->clips.size());
      a->clips.push_back(ReadClip(it.key(), it.value(), "clips." + it.key()));
    }
  }

  if (!root.contains("states")) Fail("states", "missing");
  const Json& states = RequireObject(root["states"], "states");
  if (states.empty()) Fail("states", "an animator needs at least one state");
  for (auto it = states.begin(); it != states.end(); ++it) {
    std::string sloc = "states." + it.key();
    if (it.key() == "*") Fail(sloc, "\"*\" stands for any state and cannot name one");
    const Json& s = RequireObject(it.value(), sloc);
    CheckKeys(s, sloc, {"clip", "speed"});
    AnimatorState st;
    st.name = it.key();
    // A null clip counts as none; the state then holds the pose it was entered with.
    if (s.contains("clip") && !s["clip"].is_null()) {
      std::string clip = ReadText(s, "clip", sloc);
      auto found = clipIndex.find(clip);
      if (found == clipIndex.end()) Fail(sloc + ".clip", "no clip \"" + clip + "\"");
      st.clip = found->second;
    }
    // A speed of 0 is accepted: the state's time stays at 0, so its clip holds its first frame and
    // calls no events.
    st.speed = ReadNumber(s, "speed", sloc, 1);
    a->states.push_back(std::move(st));
  }

  std::string def = ReadText(root, "default", "");
  a->defaultState = a->FindState(def);
  if (a->defaultState < 0) Fail("default", "no state \"" + def + "\"");

  if (root.contains("transitions")) {
    const Json& list = root["transitions"];
    if (!list.is_array()) Fail("transitions", "expected a list, got " + Describe(list));
    for (size_t i = 0; i < list.size(); ++i) {
      std::string tloc = "transitions[" + std::to_string(i) + "]";
      const Json& j = RequireObject(list[i], tloc);
      CheckKeys(j, tloc, {"from", "trigger", "to", "fade", "exitTime"});
      Transition t;
      std::string from = ReadText(j, "from", tloc);
      if (from != "*") {
        t.from = a->FindState(from);
        if (t.from < 0) Fail(tloc + ".from", "no state \"" + from + "\"");
      }
      std::string to = ReadText(j, "to", tloc);
      t.to = a->FindState(to);
      if (t.to < 0) Fail(tloc + ".to", "no state \"" + to + "\"");
      if (j.contains("trigger")) t.trigger = ReadText(j, "trigger", tloc);
      t.fade = ReadNumber(j, "fade", tloc, 0);
      if (j.contains("exitTime")) {
        t.exitTime = ReadNumber(j, "exitTime", tloc, 1);
        // FindTransition multiplies the exit time by the from state's clip length: 1.5 on a
        // 2-second clip waits for a state time of 3. Without one known clip there is nothing to
        // multiply.
        if (t.from == Transition::kAnyState || a->states[t.from].clip < 0)
          Fail(tloc + ".exitTime", "an exit time needs a from state with a clip");
      }
      // With neither condition, FindTransition would take the transition on the first frame it
      // applied. A negative exit time means none was given, since ReadNumber refuses negatives.
      if (t.trigger.empty() && t.exitTime < 0)
        Fail(tloc, "a transition needs a \"trigger\" or an \"exitTime\"");
      a->transitions.push_back(std::move(t));
    }
  }
  return a;
}

}  // namespace

// Needs at least one key. With keys 0, 4 and 0 at times 0, 0.5 and 1, a time of 0.125 is a quarter
// into the first span: linear gives 1, smooth 0.625, step 0.
Vec3 Track::Sample(float time) const {
  // Written so that a time that is not a number takes the first key: it passes no comparison,
  // and a walk guided by it could run past the last key.
  if (!(time > keys.front().time)) return keys.front().value;
  if (time >= keys.back().time) return keys.back().value;
  // Keys are few per track; a linear walk beats a search at these sizes.
  size_t i = 1;
  while (i + 1 < keys.size() && keys[i].time < time) ++i;
  const Keyframe& a = keys[i - 1];
  const Keyframe& b = keys[i];
  float span = b.time - a.time;
  // Here a.time < time <= b.time, so u is above 0 and at most 1; the test on `span` only guards
  // the division.
  float u = span > 0 ? (time - a.time) / span : 1.0f;
  switch (interpolation) {
    case Interpolation::Step:
      return a.value;
    case Interpolation::Smooth:
      u = Smooth(u);
      break;
    case Interpolation::Linear:
      break;
  }
  return a.value + (b.value - a.value) * u;
}

// For a clip of 1 second, a state time of 2.5 gives 0.5 when looping and 1 when not. A looping
// clip at exactly its length is back at 0.
float Clip::ClipTime(double stateTime) const {
  // Always within [0, length]: a state time that is not a number, or endless, would otherwise
  // come out as NaN (fmod of infinity) and reach the sampler.
  if (!(stateTime > 0)) return 0;
  if (!loop || std::isinf(stateTime))
    return static_cast<float>(std::min(stateTime, static_cast<double>(length)));
  return static_cast<float>(std::fmod(stateTime, static_cast<double>(length)));
}

// Returns -1 for an unknown name, which callers must test before using it as an index.
int AnimatorAsset::FindState(const std::string& stateName) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == stateName) return static_cast<int>(i);
  return -1;
}

// Returns null on failure and only then writes `error`, as a place and a problem without the
// file's name.
std::shared_ptr<AnimatorAsset> ParseAnimator(const Json& root, std::string& error) {
  try {
    return Parse(root);
  } catch (const Fault& f) {
    error = f.message;
  } catch (const Json::exception& e) {
    // Every access above is checked first; this is a last guard against a crash on odd data.
    error = std::string("(top): ") + e.what();
  }
  return nullptr;
}

namespace {
struct Entry {
  std::shared_ptr<const AnimatorAsset> asset;  // null when refused
};
std::map<std::string, Entry>& Cache() {
  static std::map<std::string, Entry> cache;
  return cache;
}
}  // namespace

std::shared_ptr<const AnimatorAsset> AnimatorLibrary::Load(const Assets& assets,
                                                           const std::string& name) {
  std::string path = assets.PathOf<AnimatorKind>(name);
  auto found = Cache().find(path);
  if (found != Cache().end()) return found->second.asset;

  // The entry goes in before anything is checked, so each failure below leaves a null asset that
  // later calls return without another log line. A mended file is read only after Clear.
  Entry& entry = Cache()[path];
  std::string display = assets.Display(path);
  std::string error;
  Json root;
  // Any ".." in the name is refused, even inside a word, so a name cannot climb out of the
  // animators folder.
  if (name.empty() || name.find("..") != std::string::npos) {
    error = display + ": no such animator";
  } else if (!assets.ExistsOf<AnimatorKind>(name)) {
    error = display + ": no such animator";
  } else if (ReadJsonFile(path, display, root, error)) {
    std::shared_ptr<AnimatorAsset> parsed = ParseAnimator(root, error);
    if (parsed) {
      // Set while the asset can still be changed; the cache and its users hold it as const. State
      // machines begin their warnings with `file`.
      parsed->name = name;
      parsed->file = display;
      entry.asset = std::move(parsed);
      return entry.asset;
    }
    error = display + ": " + error;
  }
  Log::Error(error);
  return nullptr;
}

// Machines that hold an asset keep it alive and go on playing it; the next Load of each path reads
// the file again.
void AnimatorLibrary::Clear() {
  Cache().clear();
}

}  // namespace ls
