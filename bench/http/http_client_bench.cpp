// What the HTTP client costs a frame: Poll() is called every frame, with or without uploads.
// The stalled case keeps a request open against a server that answers only after a minute,
// which is the frame-time cost of a slow score server.
#include <benchmark/benchmark.h>

#include "platform/core/log.h"
#include "platform/http/http_client.h"
#include "tests/platform/http/score_server_fixture.h"

namespace {

void BM_PollNothingInFlight(benchmark::State& state) {
  ls::HttpClient client;
  for (auto _ : state) client.Poll();
}
BENCHMARK(BM_PollNothingInFlight);

void BM_PollStalledTransfers(benchmark::State& state) {
  ls::test::ScoreServer server({.fault = "slow", .delaySeconds = 60});
  if (!server.Ok()) {
    state.SkipWithError(server.Problem().c_str());
    return;
  }
  ls::HttpClient client;
  client.caBundle = server.CaFile();
  client.totalTimeoutSeconds = 120;
  std::vector<std::shared_ptr<ls::HttpRequest>> requests;
  for (int i = 0; i < state.range(0); ++i)
    requests.push_back(client.Send({.method = "POST", .url = server.SubmitUrl(), .body = "{}"}));
  // Connected and waiting before timing starts.
  for (int i = 0; i < 200; ++i) {
    client.WaitForActivity(5);
    client.Poll();
  }
  for (auto _ : state) client.Poll();
  state.counters["inFlight"] = static_cast<double>(client.ActiveCount());
}
BENCHMARK(BM_PollStalledTransfers)->Arg(1)->Arg(4);

}  // namespace

BENCHMARK_MAIN();
