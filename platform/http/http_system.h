#pragma once
// The HTTP client's place in the frame loop: transfers move on in the input phase, so a routine
// waiting for a request resumes in the routine phase of the same frame the answer arrived, and
// the dump gets its "http" list. The runner adds it and sets the client's CA bundle:
//   auto* http = engine.AddSystem(std::make_unique<ls::HttpSystem>());
//   http->client.caBundle = caBundleFlag.empty() ? ls::HttpClient::CaBundleFromEnvironment()
//                                                : caBundleFlag;
// Game code reaches the client through engine.GetSystem<ls::HttpSystem>(), checking for none.
#include <chrono>

#include "platform/core/engine.h"
#include "platform/http/http_client.h"

namespace ls {

class HttpSystem : public EngineSystem {
 public:
  HttpClient client;
  // With a fixed frame time a run must replay frame for frame, so an answer may not land in
  // whichever frame happens to be running when the network is done: every transfer under way
  // is then waited for (at most waitLimitMilliseconds in all) and ends in the next frame's
  // input phase. The transfer's own time-outs still apply.
  bool waitForAnswers = false;
  int waitLimitMilliseconds = 30000;

  void OnFrameBegin() override {
    client.Poll();
    if (!waitForAnswers) return;
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(waitLimitMilliseconds);
    while (client.ActiveCount() > 0 && std::chrono::steady_clock::now() < until) {
      client.WaitForActivity(kWaitStepMilliseconds);
      client.Poll();
    }
  }
  void WriteDump(Json& dump) override { dump["http"] = client.ToJson(); }

 private:
  static constexpr int kWaitStepMilliseconds = 50;
};

}  // namespace ls
