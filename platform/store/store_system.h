#pragma once
// The key-value store's place in the engine: the system owns the store, the engine's `store`
// slot points at it, and the dump gets its "store" object. The runner sets it up before the
// first scene loads:
//   auto* stores =
//   engine.AddSystem(std::make_unique<ls::StoreSystem>(ls::KeyValueStore::Open(dataDir)));
//   engine.store = stores->store.get();
//   for (const std::string& seed : storeFlags)
//     if (std::string problem = engine.store->ApplyAssignment(seed); !problem.empty()) ... exit 2
// Game code reaches it through engine.store.
#include "platform/core/engine.h"
#include "platform/store/key_value_store.h"

namespace ls {

class StoreSystem : public EngineSystem {
 public:
  explicit StoreSystem(std::unique_ptr<KeyValueStore> owned) : store(std::move(owned)) {}

  std::unique_ptr<KeyValueStore> store;

  void WriteDump(Json& dump) override { dump["store"] = store->ToJson(); }
};

}  // namespace ls
