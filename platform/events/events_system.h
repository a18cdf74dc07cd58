#pragma once
// The application's string events, owned by the engine so they live as long as it does. The
// runner adds it once:
//   engine.AddSystem(std::make_unique<ls::EventsSystem>(engine.assets.root + "/events"));
// Game code resolves a scene's "event:NAME" field:
//   ls::StringEvent& e = GetEngine().Require<ls::EventsSystem>().Get(ScorePostSuccessResponse);
#include "platform/core/engine.h"
#include "platform/events/string_event.h"

namespace ls {

class EventsSystem : public EngineSystem {
 public:
  explicit EventsSystem(std::string settingsFolder) : events(std::move(settingsFolder)) {}

  StringEventRegistry events;

  StringEvent& Get(const AssetRef<EventKind>& ref) { return events.Get(ref.name); }
  StringEvent& Get(const std::string& name) { return events.Get(name); }
};

}  // namespace ls
