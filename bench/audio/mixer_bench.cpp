// How much of one device block the mixer needs: a 1024-frame block at 48 kHz lasts 21.3 ms.
#include <benchmark/benchmark.h>

#include "platform/audio/audio.h"

namespace {

void MixBlock(benchmark::State& state) {
  ls::Mixer mixer(48000);
  auto clip = std::make_shared<ls::AudioClip>();
  clip->sampleRate = 16000;
  clip->samples.assign(16000 * 2, 0.25f);
  for (int v = 0; v < state.range(0); ++v)
    mixer.Play(clip, {0.5f, 0.7f + 0.05f * static_cast<float>(v), /*loop=*/true});
  std::vector<float> block(2 * 1024);
  for (auto _ : state) {
    mixer.Mix(block.data(), 1024);
    benchmark::DoNotOptimize(block.data());
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(MixBlock)->Arg(1)->Arg(8)->Arg(32);

}  // namespace

BENCHMARK_MAIN();
