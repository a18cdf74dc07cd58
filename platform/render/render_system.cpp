/*
 * Gathers the active scene into views and draw items for each drawn frame and hands them to the
 * Renderer, along with particles, blob shadows and the registered UI passes. OnInterpolate ages
 * the live bursts, OnRender decides whether a frame needs drawing, DrawNow does the drawing, and
 * OnFrameEnd drops leftover submissions. Start opens the window or offscreen target; without one,
 * EnsureTarget opens an offscreen target the first time something has to be drawn. Draw items hold
 * bare pointers to meshes and materials, so those must outlive the DrawFrame call that follows,
 * including the UI passes that run in between.
 */
#include <algorithm>
#include <cmath>

#include "platform/core/camera.h"
#include "platform/render/render.h"

namespace ls {

RenderSystem::RenderSystem(Engine& engine, RenderSettings settings)
    : engine_(engine), settings_(std::move(settings)), assets_(engine.assets) {
  RegisterRenderComponents();
}

RenderSystem::~RenderSystem() = default;

// Headless succeeds without touching the renderer. After a failure a window run turns headless and
// may still open an offscreen target later, while an offscreen run sets targetFailed_, which stops
// EnsureTarget from trying again.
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

// Refills both lists from nothing and submits the shadow discs itself, so it has to run before
// DrawFrame in the same frame.
void RenderSystem::CollectScene(std::vector<FrameView>& views, std::vector<DrawItem>& items) {
  items.clear();
  views.clear();
  std::vector<Camera*> cameras = Camera::Drawn(engine_);
  const Light* light = nullptr;
  const Atmosphere* atmosphere = nullptr;
  blobScratch_.clear();
  const PostProcessVolume* firstVolume = nullptr;
  // A volume on a camera's own object is that camera's; the others fall back to the first one.
  std::vector<const PostProcessVolume*> cameraVolumes(cameras.size(), nullptr);
  engine_.VisitActive([&](SceneObject& o) {
    for (const auto& c : o.Components()) {
      // A disabled component counts as absent. The first enabled light and the first enabled
      // atmosphere in visiting order win; later ones are ignored.
      if (!c->Enabled()) continue;
      if (auto* r = c->As<MeshRenderer>()) {
        if (const MeshData* mesh = r->GetMesh())
          items.push_back({mesh, r->GetMaterial(), o.LocalToWorld()});
      } else if (auto* b = c->As<BlobShadow>()) {
        BlobShadowInstance disc;
        if (b->Disc(disc)) blobScratch_.push_back(disc);
      } else if (auto* a = c->As<Atmosphere>()) {
        if (!atmosphere) atmosphere = a;
      } else if (auto* l = c->As<Light>()) {
        if (!light) light = l;
      } else if (auto* v = c->As<PostProcessVolume>()) {
        if (!firstVolume) firstVolume = v;
        // More than one camera may sit on this object, so the search does not stop at the first
        // match.
        for (size_t i = 0; i < cameras.size(); ++i)
          if (&cameras[i]->Object() == &o && !cameraVolumes[i]) cameraVolumes[i] = v;
      }
    }
    return true;
  });
  if (cameras.empty()) {
    items.clear();  // nothing looks at the scene
    blobScratch_.clear();
    // One empty view rather than none, so the views list is never empty when this method returns.
    FrameView black;
    black.lightIntensity = 0;
    views.push_back(black);
    return;
  }
  for (size_t i = 0; i < cameras.size(); ++i) {
    const Camera& camera = *cameras[i];
    FrameView view;
    view.lightIntensity = 0;
    view.view = camera.ViewMatrix();
    view.projection = camera.ProjectionMatrix();
    view.background = camera.backgroundColor;
    std::array<float, 4> vp = camera.ClampedViewport();
    view.viewport = Vec4(vp[0], vp[1], vp[2], vp[3]);
    if (light) {
      view.lightDirection = light->Object().Forward();
      view.lightColor = light->color;
      view.lightIntensity = light->intensity;
    }
    if (atmosphere) {
      FrameView::Atmosphere& a = view.atmosphere;
      a.sky = true;
      a.zenith = atmosphere->skyColor;
      a.horizon = atmosphere->horizonColor;
      a.sun = atmosphere->sunColor;
      a.sunRadius = light ? atmosphere->sunSize : 0;  // no light, no telling where the sun is
      a.fog = atmosphere->fogColor;
      a.fogStart = atmosphere->fogStart;
      a.fogEnd = atmosphere->fogEnd;
    }
    // A camera's own volume wins even when it has no profile: the view then keeps the default
    // PostProfile instead of borrowing the first volume's.
    const PostProcessVolume* volume = cameraVolumes[i] ? cameraVolumes[i] : firstVolume;
    if (const PostProfile* p = volume ? volume->GetProfile() : nullptr) view.post = *p;
    views.push_back(view);
  }
  renderer_.SubmitBlobShadows(blobScratch_);
}

namespace {
// Clamping comes first, so 1.2 ends as 255 instead of overflowing the byte; 0.5 gives 127.5, which
// lround takes up to 128.
uint8_t Channel(float v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
}  // namespace

void RenderSystem::SubmitParticles(Renderer& renderer) {
  particleScratch_.clear();
  for (const ParticleBurst* burst : liveBursts_) {
    // Avoids a division by zero below when the lifetime is not positive. With a lifetime of 2, an
    // age of 0.5 gives t = 0.25, a quarter of the way from the start colour to the end colour.
    float life = burst->lifetime > 0 ? burst->lifetime : 1;
    for (const ParticleBurst::Particle& p : burst->particles_) {
      float t = std::clamp(p.age / life, 0.0f, 1.0f);
      Color c = Lerp(burst->startColor, burst->endColor, t);
      particleScratch_.push_back(
          {p.position, burst->size, Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)});
    }
  }
  renderer.SubmitParticles(particleScratch_);
}

void RenderSystem::OnInterpolate() {
  const float dt = engine_.time.deltaTime;
  // While time stands still the particles keep their place and age, and their bursts stay listed.
  if (liveBursts_.empty() || dt <= 0) return;
  const Vec3 g = worldGravity ? worldGravity() : Vec3(0);
  for (size_t i = 0; i < liveBursts_.size();) {
    ParticleBurst& burst = *liveBursts_[i];
    const Vec3 pull = g * burst.gravity * dt;
    for (ParticleBurst::Particle& p : burst.particles_) {
      p.age += dt;
      // Velocity changes before position, so the new speed already counts in this step: from rest,
      // a pull of -1 with dt 0.1 moves the particle by -0.1.
      p.velocity += pull;
      p.position += p.velocity * dt;
    }
    // Testing for "not younger" also removes a particle whose comparison involves NaN, which would
    // otherwise stay in the list for good.
    std::erase_if(burst.particles_,
                  [&](const ParticleBurst::Particle& p) { return !(p.age < burst.lifetime); });
    if (burst.particles_.empty()) {
      burst.listedIn_ = nullptr;
      // Erasing shifts the next burst into slot i, so i advances only when nothing was erased.
      liveBursts_.erase(liveBursts_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// Collecting and submitting must come before DrawFrame, which consumes what was submitted. The
// resize makes an offscreen target follow engine_.screen; a window keeps its own size.
bool RenderSystem::DrawNow() {
  if (!EnsureTarget()) return false;
  renderer_.Resize(engine_.screen.width, engine_.screen.height);
  CollectScene(views_, items_);
  SubmitParticles(renderer_);
  for (auto& [id, pass] : uiPasses_) pass(renderer_);
  renderer_.DrawFrame(views_, items_);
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
  // All the queued paths get this same picture, and a failed save does not stop the others. The
  // queue is emptied either way, so nothing is retried next frame.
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

// The id stored with the pass is the one returned, because the counter moves on only afterwards.
// DrawNow runs the passes in the order they were added.
int RenderSystem::AddUiPass(std::function<void(Renderer&)> pass) {
  uiPasses_.emplace_back(nextListener_, std::move(pass));
  return nextListener_++;
}

// An unknown id changes nothing. A pass must not remove itself while it runs, because DrawNow is
// still walking the list.
void RenderSystem::RemoveUiPass(int id) {
  std::erase_if(uiPasses_, [id](const auto& p) { return p.first == id; });
}

}  // namespace ls
