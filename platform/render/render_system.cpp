#include <algorithm>

#include "platform/core/camera.h"
#include "platform/render/render.h"

namespace ls {

RenderSystem::RenderSystem(Engine& engine, RenderSettings settings)
    : engine_(engine), settings_(std::move(settings)), assets_(engine.assets) {
  RegisterRenderComponents();
}

RenderSystem::~RenderSystem() = default;

bool RenderSystem::Start(std::string* error) {
  if (settings_.mode == RenderSettings::Mode::Headless) return true;
  RendererOptions options;
  options.target = settings_.mode == RenderSettings::Mode::Window
                       ? RendererOptions::Target::Window
                       : RendererOptions::Target::Offscreen;
  options.width = engine_.screen.width;
  options.height = engine_.screen.height;
  options.title = settings_.title;
  options.vsync = settings_.vsync;
  options.fullscreen = settings_.fullscreen;
  std::string why;
  if (!renderer_.Start(options, &why)) {
    if (error) *error = why;
    // No window: the game can still run headless and take its screenshots offscreen.
    if (settings_.mode == RenderSettings::Mode::Window)
      settings_.mode = RenderSettings::Mode::Headless;
    else
      targetFailed_ = true;
    return false;
  }
  if (renderer_.IsWindowed()) {
    // The window's drawable may differ from the size asked for (high-density screens).
    engine_.screen.width = renderer_.Width();
    engine_.screen.height = renderer_.Height();
  }
  return true;
}

bool RenderSystem::EnsureTarget() {
  if (renderer_.HasTarget()) return true;
  if (targetFailed_) return false;
  RendererOptions options;
  options.target = RendererOptions::Target::Offscreen;
  options.width = engine_.screen.width;
  options.height = engine_.screen.height;
  std::string why;
  if (!renderer_.Start(options, &why)) {
    // One message: every later screenshot would fail the same way.
    Log::Error("render: " + why);
    targetFailed_ = true;
    return false;
  }
  return true;
}

void RenderSystem::CollectScene(FrameView& view, std::vector<DrawItem>& items) {
  items.clear();
  view = FrameView{};
  view.lightIntensity = 0;
  Camera* camera = Camera::Showing(engine_);
  const Light* light = nullptr;
  const PostProcessVolume* cameraVolume = nullptr;
  const PostProcessVolume* firstVolume = nullptr;
  SceneObject* cameraObject = camera ? &camera->Object() : nullptr;
  engine_.VisitActive([&](SceneObject& o) {
    for (const auto& c : o.Components()) {
      if (!c->Enabled()) continue;
      if (auto* r = c->As<MeshRenderer>()) {
        if (const MeshData* mesh = r->GetMesh())
          items.push_back({mesh, r->GetMaterial(), o.LocalToWorld()});
      } else if (auto* l = c->As<Light>()) {
        if (!light) light = l;
      } else if (auto* v = c->As<PostProcessVolume>()) {
        if (!firstVolume) firstVolume = v;
        if (&o == cameraObject && !cameraVolume) cameraVolume = v;
      }
    }
    return true;
  });
  if (camera) {
    view.view = camera->ViewMatrix();
    view.projection = camera->ProjectionMatrix();
    view.background = camera->backgroundColor;
  } else {
    items.clear();  // nothing looks at the scene
  }
  if (light) {
    view.lightDirection = light->Object().Forward();
    view.lightColor = light->color;
    view.lightIntensity = light->intensity;
  }
  const PostProcessVolume* volume = cameraVolume ? cameraVolume : firstVolume;
  if (const PostProfile* p = volume ? volume->GetProfile() : nullptr) view.post = *p;
}

bool RenderSystem::DrawNow() {
  if (!EnsureTarget()) return false;
  renderer_.Resize(engine_.screen.width, engine_.screen.height);
  FrameView view;
  CollectScene(view, items_);
  for (auto& [id, pass] : uiPasses_) pass(renderer_);
  renderer_.DrawFrame(view, items_);
  return true;
}

void RenderSystem::RequestScreenshot(const std::string& path) {
  screenshots_.push_back(path);
}

void RenderSystem::OnRender() {
  // Headless runs draw only the frames that are photographed.
  bool draw = settings_.mode != RenderSettings::Mode::Headless || !screenshots_.empty();
  if (!draw) return;
  if (!DrawNow()) {
    for (const std::string& path : screenshots_)
      Log::Error("render: cannot write the screenshot " + path + ": no renderer");
    screenshots_.clear();
    return;
  }
  for (const std::string& path : screenshots_) {
    std::string error;
    if (!renderer_.SaveFrame(path, &error)) Log::Error("render: " + error);
  }
  screenshots_.clear();
  renderer_.Present();
}

void RenderSystem::OnFrameEnd() {
  // Submissions of frames that were not drawn must not pile up.
  renderer_.ClearUi();
}

int RenderSystem::AddUiPass(std::function<void(Renderer&)> pass) {
  uiPasses_.emplace_back(nextListener_, std::move(pass));
  return nextListener_++;
}

void RenderSystem::RemoveUiPass(int id) {
  std::erase_if(uiPasses_, [id](const auto& p) { return p.first == id; });
}

}  // namespace ls
