#pragma once
// The analytics service's place in the engine, for the dump's "analytics" list. The runner adds
// it; the start-up components call Initialize with the data dir:
//   engine.AddSystem(std::make_unique<ls::AnalyticsSystem>(dataDir));
//   if (auto* a = engine.GetSystem<ls::AnalyticsSystem>()) a->Initialize();  // a first frame
//   if (auto* a = engine.GetSystem<ls::AnalyticsSystem>()) a->analytics.DesignEvent("AppLaunch");
#include <string>

#include "platform/analytics/analytics.h"
#include "platform/core/engine.h"

namespace ls {

class AnalyticsSystem : public EngineSystem {
 public:
  explicit AnalyticsSystem(std::string dataDir) : dataDir_(std::move(dataDir)) {}

  Analytics analytics;

  // The game initialises the service itself (at start-up); only the first call counts.
  void Initialize() { analytics.Initialize(dataDir_); }

  void WriteDump(Json& dump) override { dump["analytics"] = analytics.ToJson(); }

 private:
  std::string dataDir_;
};

}  // namespace ls
