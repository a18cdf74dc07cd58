/*
 * Delivers named text events to listeners and keeps the texts of buffered ones for replay. The
 * registry creates an event on first request and reads its buffered setting from a JSON file just
 * then, so a later edit of that file does not reach an existing event. Registering attaches the
 * listener before any replay starts.
 */
#include "platform/events/string_event.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/log.h"
#include "platform/core/reflection.h"
#include "platform/json/json_reader.h"

namespace ls {

void StringEvent::Raise(const std::string& text) {
  // Kept before delivery: a listener that registers with replay from inside a callback gets this
  // text from the buffer, while the running raise skips it.
  if (buffered_) values_.push_back(text);
  channel_.Raise(text);
}

void StringEventListener::Register(StringEvent& event, bool replay) {
  Attach(event.channel_);
  if (!replay || !event.Buffered()) return;
  // A copy: a replayed callback may raise the same event, which it then hears as a new raise.
  const std::vector<std::string> kept = event.values_;
  for (const std::string& text : kept) {
    // A callback may unregister this listener or move it to another event, which ends the replay
    // early.
    if (!IsAttachedTo(event.channel_)) break;
    Call(text);
  }
}

StringEvent& StringEventRegistry::Get(const std::string& name) {
  auto it = events_.find(name);
  if (it != events_.end()) return *it->second;
  auto event = std::make_unique<StringEvent>(name, ReadBuffered(name));
  // The map owns each event through a pointer, so the returned reference stays valid as more names
  // are added.
  return *events_.emplace(name, std::move(event)).first->second;
}

StringEvent* StringEventRegistry::Find(const std::string& name) const {
  auto it = events_.find(name);
  return it == events_.end() ? nullptr : it->second.get();
}

bool StringEventRegistry::ReadBuffered(const std::string& name) const {
  constexpr bool kDefault = false;
  if (folder_.empty() || name.empty()) return kDefault;
  // The name picks a file, so it must not climb out of the folder.
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name.find("..") != std::string::npos) {
    Log::Warning("event \"" + name + "\": the name cannot name a settings file; using defaults");
    return kDefault;
  }
  const std::string path = folder_ + "/" + name + ".json";
  std::error_code ec;
  // A missing file is normal and gives no warning; with the error code, a failed lookup also
  // yields false instead of throwing.
  if (!std::filesystem::is_regular_file(path, ec)) return kDefault;

  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    Log::Warning(path + ": cannot be read; using the defaults");
    return kDefault;
  }
  Json settings;
  std::string problem;
  if (!ParseJson(text.str(), settings, problem)) {
    Log::Warning(path + ": not valid JSON (" + problem + "); using the defaults");
    return kDefault;
  }
  if (!settings.is_object()) {
    Log::Warning(path + ": expected an object such as {\"buffered\": false}; using the defaults");
    return kDefault;
  }
  auto buffered = settings.find("buffered");
  if (buffered == settings.end()) return kDefault;
  if (!buffered->is_boolean()) {
    Log::Warning(path + ": buffered: expected true or false, got " + Describe(*buffered) +
                 "; using the defaults");
    return kDefault;
  }
  return buffered->get<bool>();
}

}  // namespace ls
