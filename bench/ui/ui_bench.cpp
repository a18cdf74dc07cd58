// The UI pass over a HUD of 40 texts and 40 images: the cost of a frame where nothing changed
// (which should be layout and submission only), of one where a score text changes, and of the
// per-frame layout that headless runs pay.
#include <benchmark/benchmark.h>

#include "platform/ui/ui.h"

namespace {

struct Hud {
  ls::Engine engine;
  ls::UiSystem* ui = nullptr;
  ls::Renderer renderer;  // no target: textures stay in memory, as headless
  std::vector<ls::TextElement*> texts;

  Hud() {
    ls::RegisterUiComponents();
    engine.assets.root = std::string(LOCKSHOT_SOURCE_DIR) + "/assets";
    ui = engine.AddSystem(std::make_unique<ls::UiSystem>(engine, nullptr));
    ls::SceneObject* canvas = engine.CreateObject("Hud");
    canvas->Add<ls::Canvas>();
    for (int i = 0; i < 40; ++i) {
      ls::SceneObject* panel = engine.CreateObject("Panel", canvas);
      auto* rect = panel->Add<ls::UiRect>();
      rect->anchorMin = rect->anchorMax = ls::Vec2((i % 8) / 8.0f, (i / 8) / 5.0f);
      rect->sizeDelta = {150, 60};
      panel->Add<ls::UiImage>()->color = {0, 0, 0, 0.5f};
      ls::SceneObject* label = engine.CreateObject("Label", panel);
      auto* labelRect = label->Add<ls::UiRect>();
      labelRect->anchorMin = {0, 0};
      labelRect->anchorMax = {1, 1};
      labelRect->sizeDelta = {-10, -10};
      auto* text = label->Add<ls::TextElement>();
      text->text = "ITEM " + std::to_string(i);
      text->fontSize = 24;
      texts.push_back(text);
    }
    engine.Step(1.0f / 60);
    ui->Submit(renderer);
    renderer.ClearUi();
  }
};

void BM_UiPassUnchanged(benchmark::State& state) {
  Hud hud;
  for (auto _ : state) {
    hud.ui->Submit(hud.renderer);
    hud.renderer.ClearUi();
  }
}
BENCHMARK(BM_UiPassUnchanged);

void BM_UiPassScoreChanging(benchmark::State& state) {
  Hud hud;
  int score = 0;
  for (auto _ : state) {
    hud.texts[0]->text = std::to_string(score += 10);
    hud.ui->Submit(hud.renderer);
    hud.renderer.ClearUi();
  }
}
BENCHMARK(BM_UiPassScoreChanging);

void BM_HeadlessFrameLayout(benchmark::State& state) {
  Hud hud;
  for (auto _ : state) hud.ui->OnFrameEnd();
}
BENCHMARK(BM_HeadlessFrameLayout);

}  // namespace

BENCHMARK_MAIN();
