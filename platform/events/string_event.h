#pragma once
// Named string events: one instance per name for the life of the application, so a scene's
// "event:ScorePostSuccessResponse" field and the score service raising it meet on the same
// object. A buffered event keeps every raised text and replays them to a listener that
// registers later and asks for it.
//
//   StringEvent& done = registry.Get("ScorePostSuccessResponse");
//   StringEventListener onDone([this](const std::string& text) { Show(text); });
//   onDone.Register(done, /*replay=*/true);
//   done.Raise("{\"status\": \"ok\"}");
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/events/event_channel.h"

namespace ls {

// "event:NAME": the one string event of that name; assets/events/NAME.json, when there is one,
// holds its settings.
struct EventKind {
  static constexpr const char* prefix = "event";
  static constexpr const char* folder = "events";
  static constexpr const char* extension = ".json";
  static constexpr bool fileOptional = true;
};

class StringEvent {
 public:
  StringEvent(std::string name, bool buffered) : name_(std::move(name)), buffered_(buffered) {}

  const std::string& Name() const { return name_; }
  bool Buffered() const { return buffered_; }
  // Calls the listeners in registration order; a buffered event also keeps the text.
  void Raise(const std::string& text);
  // What a buffered event has kept, oldest first.
  const std::vector<std::string>& BufferedValues() const { return values_; }
  void ClearBuffer() { values_.clear(); }
  size_t ListenerCount() const { return channel_.ListenerCount(); }

 private:
  friend class StringEventListener;
  std::string name_;
  bool buffered_ = false;
  std::vector<std::string> values_;
  EventChannel<std::string> channel_;
};

// A handler object: forwards each raised text to its callback while registered.
class StringEventListener : public EventListener<std::string> {
 public:
  using EventListener::EventListener;
  // With `replay`, a buffered event's kept texts reach the callback at once, oldest first.
  void Register(StringEvent& event, bool replay = false);
};

class StringEventRegistry {
 public:
  // Settings files are read from `settingsFolder`/NAME.json; an empty folder means none.
  explicit StringEventRegistry(std::string settingsFolder = {})
      : folder_(std::move(settingsFolder)) {}

  // The one event of that name, made on first use with the settings of its file, or the
  // defaults (and one warning) when the file is bad.
  StringEvent& Get(const std::string& name);
  StringEvent* Find(const std::string& name) const;

 private:
  bool ReadBuffered(const std::string& name) const;
  std::string folder_;
  std::map<std::string, std::unique_ptr<StringEvent>> events_;
};

}  // namespace ls
