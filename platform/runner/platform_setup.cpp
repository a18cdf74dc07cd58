/*
 * Builds the platform for one run by adding the systems to the engine in a fixed order, and keeps
 * raw pointers to the few the runner talks to later. Platform's methods forward to those pointers.
 * InstallPlatform must have run before a link is delivered, while the other calls do nothing or
 * report nothing as long as their system is not set. The dump and the handing over of links to a
 * running instance are separate functions.
 */
#include "platform/runner/platform_setup.h"

#include "platform/analytics/analytics_system.h"
#include "platform/animation/animation_state_machine.h"
#include "platform/audio/audio.h"
#include "platform/core/camera.h"
#include "platform/events/events_system.h"
#include "platform/haptics/haptics_system.h"
#include "platform/http/http_system.h"
#include "platform/links/links_system.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/store/key_value_store.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui.h"

namespace ls {

// The engine owns the systems; these pointers are borrowed and stay null until InstallPlatform
// fills them, so they must not be used once the engine is gone.
struct Platform::InstalledSystems {
  Engine* engine = nullptr;
  RenderSystem* render = nullptr;
  WindowSystem* window = nullptr;
  UiSystem* ui = nullptr;
};

Platform::Platform() : systems(std::make_unique<InstalledSystems>()) {}
// Defined here because the unique_ptr needs the full InstalledSystems type to delete it, and the
// header only declares that type.
Platform::~Platform() = default;

std::optional<Vec2> Platform::UiCentre(SceneObject& object) {
  return systems->ui ? systems->ui->ScreenCentre(object) : std::nullopt;
}

void Platform::DeliverLink(const std::string& url) {
  // There is no null test here: the engine must be set and its LinksSystem added first.
  systems->engine->Require<LinksSystem>().links.Deliver(url);
}

void Platform::PostFocus(bool focused) {
  if (systems->window) systems->window->PostFocus(focused);
}

void Platform::RequestScreenshot(const std::string& path) {
  if (systems->render) systems->render->RequestScreenshot(path);
}

bool Platform::CloseRequested() const {
  return systems->window && systems->window->QuitRequested();
}

void Platform::OnClose(std::function<void()> closed) {
  // The listener's id is dropped, so it cannot be removed again; whatever it captures must live as
  // long as the window system may call it.
  if (systems->window) systems->window->AddQuitListener(std::move(closed));
}

void RegisterPlatformComponents() {
  RegisterCoreComponents();
  RegisterPhysicsComponents();
  RegisterAnimationComponents();
  RegisterAudioComponents();
  RegisterRenderComponents();
  RegisterUiComponents();
}

bool InstallPlatform(Engine& engine, const RunOptions& options, Platform& platform, std::string&) {
  platform.systems->engine = &engine;
  // Systems that add to the dump go first, in the dump's order of keys.
  engine.AddSystem(std::make_unique<AnalyticsSystem>(options.dataDir));
  engine.AddSystem(std::make_unique<HapticsSystem>(/*useDevice=*/!options.headless));
  engine.AddSystem(std::make_unique<AudioSystem>(engine, /*useDevice=*/!options.headless));
  auto* http = engine.AddSystem(std::make_unique<HttpSystem>());
  http->client.caBundle =
      options.caBundle.empty() ? HttpClient::CaBundleFromEnvironment() : options.caBundle;
  // A fixed frame time (given, or headless) promises the same frames for the same input.
  http->waitForAnswers = options.dt.has_value() || options.headless;
  engine.AddSystem(std::make_unique<EventsSystem>(engine.assets.root + "/" + EventKind::folder));
  // Only a windowed game listens for the links of a second instance; headless runs stay apart.
  engine.AddSystem(
      std::make_unique<LinksSystem>(options.dataDir, /*listenForHandOver=*/!options.headless));
  auto* physics = engine.AddSystem(std::make_unique<PhysicsWorld>(engine));
  engine.AddSystem(std::make_unique<TweenSystem>(engine));
  RenderSettings settings;
  settings.mode = options.headless ? RenderSettings::Mode::Headless : RenderSettings::Mode::Window;
  auto* render = engine.AddSystem(std::make_unique<RenderSystem>(engine, settings));
  // Gravity is read on each call, so later changes are seen; the physics world must outlive any
  // use of this function.
  render->worldGravity = [physics] { return physics->Gravity(); };
  std::string why;
  // A renderer that fails to start is a warning, not an error: the systems below are still
  // installed and the run goes on.
  if (!render->Start(&why)) Log::Warning("no window, running without one: " + why);
  platform.systems->render = render;
  platform.systems->window = engine.AddSystem(std::make_unique<WindowSystem>(engine, *render));
  platform.systems->ui = engine.AddSystem(std::make_unique<UiSystem>(engine, render));
  return true;
}

Json BuildDump(const Engine& engine, const KeyValueStore& store) {
  Json d = engine.DumpHeader();
  d["store"] = store.ToJson();
  Json log = Json::array();
  // The log is copied before the systems write their keys, so a line logged during WriteDump is
  // not in this dump.
  for (const LogLine& l : Log::Lines())
    log.push_back(Json{{"level", Log::LevelName(l.level)}, {"text", l.text}});
  d["log"] = std::move(log);
  for (auto& s : engine.Systems()) s->WriteDump(d);
  d["objects"] = engine.DumpObjects();
  return d;
}

bool HandOverLinks(const RunOptions& options) {
  // True only when the running instance took every link; otherwise this one starts normally.
  for (const std::string& url : options.links)
    if (!LinkSocketServer::HandOver(options.dataDir, url)) return false;
  // With no links the loop refuses nothing, yet the answer must be false, or a plain start would
  // count as handed over.
  return !options.links.empty();
}

}  // namespace ls
