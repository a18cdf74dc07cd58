// The UI pass over a HUD of 40 texts and 40 images: the cost of a frame where nothing changed
// (which should be layout and submission only), of one where a score text changes, and of the
// per-frame layout that headless runs pay. Then texts far longer than any real one: the first
// draw of one (rasterised once, whatever its length) and a frame that draws it unchanged.
#include <benchmark/benchmark.h>

#include "platform/core/log.h"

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

// One text element of a 400-pixel-wide rectangle.
struct OneText {
  ls::Engine engine;
  ls::UiSystem* ui = nullptr;
  ls::Renderer renderer;
  ls::TextElement* text = nullptr;

  OneText() {
    ls::Log::SetEcho(false);
    ls::RegisterUiComponents();
    engine.assets.root = std::string(LOCKSHOT_SOURCE_DIR) + "/assets";
    ui = engine.AddSystem(std::make_unique<ls::UiSystem>(engine, nullptr));
    ls::SceneObject* canvas = engine.CreateObject("Hud");
    canvas->Add<ls::Canvas>();
    ls::SceneObject* label = engine.CreateObject("Label", canvas);
    label->Add<ls::UiRect>()->sizeDelta = {400, 100};
    text = label->Add<ls::TextElement>();
    engine.Step(1.0f / 60);
  }
};

std::string LongText(int64_t kind) {
  auto repeat = [](const std::string& piece, size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += piece;
    return out;
  };
  switch (kind) {
    case 0:
      return std::string(10 << 20, 'x');  // 10 MB of one word
    case 1:
      return repeat("word ", 1 << 20);  // 1 MB of words
    case 2:
      return repeat("ab\n", 600000);  // 200,000 line breaks
    default:
      return repeat("word ", 16 * 1024);  // as long as one text draws
  }
}

// Each iteration draws a text whose first character differs from the last one's, so each is a
// new text to rasterise.
void BM_LongTextFirstDraw(benchmark::State& state) {
  OneText one;
  std::string text = LongText(state.range(0));
  char first = 'a';
  for (auto _ : state) {
    text[0] = first = first == 'z' ? 'a' : static_cast<char>(first + 1);
    one.text->text = text;
    one.ui->Submit(one.renderer);
    one.renderer.ClearUi();
  }
  state.counters["rasterisations"] = one.ui->TextRasterizations();
}
BENCHMARK(BM_LongTextFirstDraw)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_LongTextUnchangedFrame(benchmark::State& state) {
  OneText one;
  one.text->text = LongText(state.range(0));
  for (auto _ : state) {
    one.ui->Submit(one.renderer);
    one.renderer.ClearUi();
  }
  state.counters["rasterisations"] = one.ui->TextRasterizations();
}
BENCHMARK(BM_LongTextUnchangedFrame)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
