#pragma once
// The HTTP client's place in the frame loop: transfers move on in the input phase, so a routine
// waiting for a request resumes in the routine phase of the same frame the answer arrived, and
// the dump gets its "http" list. The runner adds it and sets the client's CA bundle:
//   auto* http = engine.AddSystem(std::make_unique<ls::HttpSystem>());
//   http->client.caBundle = caBundleFlag.empty() ? ls::HttpClient::CaBundleFromEnvironment()
//                                                : caBundleFlag;
// Game code reaches the client through engine.GetSystem<ls::HttpSystem>(), checking for none.
#include "platform/core/engine.h"
#include "platform/http/http_client.h"

namespace ls {

class HttpSystem : public EngineSystem {
 public:
  HttpClient client;

  void OnFrameBegin() override { client.Poll(); }
  void WriteDump(Json& dump) override { dump["http"] = client.ToJson(); }
};

}  // namespace ls
