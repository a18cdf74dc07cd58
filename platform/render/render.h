#pragma once
// The render module's face for game code: the scene components MeshRenderer, Light,
// PostProcessVolume, ParticleBurst, Atmosphere and BlobShadow, the shared materials and
// post-processing profiles, the RenderSystem that draws the scene in every frame's render phase (or
// only when a screenshot is due, headless), and the WindowSystem that reads the window's events.
//
//   auto* render = engine.AddSystem(std::make_unique<ls::RenderSystem>(engine, settings));
//   render->Start(&error);                        // window or offscreen; headless: nothing yet
//   engine.AddSystem(std::make_unique<ls::WindowSystem>(engine, *render));
//   render->RequestScreenshot("shot.png");        // written when this frame is drawn
//   ls::Material* skin = ls::FindMaterial(engine, "EnemySkin");
//   skin->color = {1, 0, 0, 1};                   // every renderer using "EnemySkin" turns red
//   volume->GetProfile()->vignette = 0.9f;        // the shared profile: every user sees it
//   volume->profile = gm->oldVintageProfile;      // replaces the volume's profile
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/renderer.h"

namespace ls {

class RenderSystem;

// The render module's assets: "material:NAME" (assets/materials/NAME.json), "profile:NAME"
// (assets/profiles/NAME.json), "mesh:NAME" (a built-in shape, or assets/meshes/NAME.obj).
struct MaterialKind {
  static constexpr const char* prefix = "material";
  static constexpr const char* folder = "materials";
  static constexpr const char* extension = ".json";
};
struct ProfileKind {
  static constexpr const char* prefix = "profile";
  static constexpr const char* folder = "profiles";
  static constexpr const char* extension = ".json";
};
struct MeshKind {
  static constexpr const char* prefix = "mesh";
  static constexpr const char* folder = "meshes";
  static constexpr const char* extension = ".obj";
};

// Materials, profiles and meshes of the asset folder, each loaded once by name and shared.
// Bad or missing files give one message naming the file and the problem, once; the name then
// reads as missing (null) and drawing carries on without it.
class RenderAssets {
 public:
  explicit RenderAssets(const Assets& assets) : assets_(assets) {}

  Material* FindMaterial(const std::string& name);
  PostProfile* FindProfile(const std::string& name);
  const MeshData* FindMesh(const std::string& name);

  // Parsers of the asset files; false with "FILE: key: problem".
  static bool ParseMaterial(const Json& json, const std::string& file, Material& out,
                            std::string& error);
  static bool ParseProfile(const Json& json, const std::string& file, PostProfile& out,
                           std::string& error);

 private:
  bool LoadJson(const std::string& folder, const std::string& name, Json& out);

  const Assets& assets_;
  std::unordered_map<std::string, std::unique_ptr<Material>> materials_;
  std::unordered_map<std::string, std::unique_ptr<PostProfile>> profiles_;
  std::unordered_map<std::string, std::unique_ptr<MeshData>> meshes_;
};

class MeshRenderer : public Component {
 public:
  AssetRef<MeshKind> mesh{"cube"};
  AssetRef<MaterialKind> material;

  static void Reflect(TypeBuilder<MeshRenderer>& t);

  // The shared material (null when unset or missing): a colour written here shows on every
  // renderer that names the same material.
  Material* GetMaterial() const;
  const MeshData* GetMesh() const;

 private:
  friend class RenderSystem;
  mutable const MeshData* meshCache_ = nullptr;
  mutable std::string meshCacheName_;
  mutable Material* materialCache_ = nullptr;
  mutable std::string materialCacheName_;
};

enum class LightKind { Directional };

// The scene's sun: light travels along the object's forward axis. The first active one counts.
class Light : public Component {
 public:
  LightKind kind = LightKind::Directional;
  Color color{1, 0.957f, 0.839f, 1};
  float intensity = 1;

  static void Reflect(TypeBuilder<Light>& t);
};

// Post-processing for the view: the volume on the showing camera's object, or else the first
// active one in the scene. The profile is shared by name, so settings written through
// GetProfile() last across scene loads for every volume that names it.
class PostProcessVolume : public Component {
 public:
  AssetRef<ProfileKind> profile;

  static void Reflect(TypeBuilder<PostProcessVolume>& t);

  PostProfile* GetProfile() const;  // null when unset or missing
  void SetProfile(const AssetRef<ProfileKind>& p) { profile = p; }
  void SetProfile(const PostProfile* p) { profile.name = p ? p->name : std::string(); }

  // The dump shows the profile's values as the volume's own fields.
  void WriteDumpState(Json& fields, const WriteContext& ctx) const override;
};

// One burst of small round sprites from the object's position, in directions up to `spread`
// degrees off its forward axis, at `speed` units a second, fading from startColor to endColor
// over `lifetime` seconds of scaled time (so they crawl in slow motion). `gravity` 1 pulls them
// as hard as the world's gravity pulls bodies, 0 not at all. The particles stay where they were
// emitted in the world when the object moves on. Directions come from the engine's random
// numbers, so a seeded run repeats them. With playOnAwake it plays once on its first frame.
// Play() may be bound in files ("method": "Play").
//
//   muzzle->Find<ls::ParticleBurst>()->Play();
class ParticleBurst : public Component {
 public:
  int count = 20;
  float lifetime = 0.6f;
  float speed = 3;
  float spread = 30;
  float size = 0.1f;
  Color startColor{1, 1, 1, 1};
  Color endColor{1, 1, 1, 0};
  float gravity = 0;
  bool playOnAwake = true;

  // What one Play emits at most: far beyond any effect, and a bound on what data can ask for.
  static constexpr int kMaxCount = 10000;

  ~ParticleBurst() override;
  static void Reflect(TypeBuilder<ParticleBurst>& t);
  void OnFirstFrame() override;
  void OnDisabled() override;
  void OnDestroyed() override;

  // Adds `count` particles to those still alive. Does nothing without a render system, or while
  // the component is not active and enabled.
  void Play();
  int LiveParticles() const { return static_cast<int>(particles_.size()); }
  // The dump shows `liveParticles` beside the fields.
  void WriteDumpState(Json& fields, const WriteContext& ctx) const override;

  struct Particle {
    Vec3 position;
    Vec3 velocity;
    float age;
  };
  const std::vector<Particle>& Particles() const { return particles_; }

 private:
  friend class RenderSystem;
  void Unlist();
  std::vector<Particle> particles_;
  RenderSystem* listedIn_ = nullptr;  // while it has particles
};

// The scene's sky, sun and distance fog; the first active one counts. The sky runs from
// horizonColor at the horizon to skyColor at the zenith behind everything (a scene without one
// keeps its camera's backgroundColor). The sun is a soft disc of `sunSize` degrees of angular
// radius (0: none) with a faint glow, where the scene's Light comes from. Lit and unlit meshes
// fade towards fogColor from `fogStart` to `fogEnd` world units from the camera; a fogEnd of 0
// or at most fogStart means no fog.
class Atmosphere : public Component {
 public:
  Color skyColor{0.38f, 0.58f, 0.86f, 1};
  Color horizonColor{0.93f, 0.82f, 0.66f, 1};
  Color sunColor{1, 0.95f, 0.78f, 1};
  float sunSize = 2.5f;
  Color fogColor{0.9f, 0.8f, 0.66f, 1};
  float fogStart = 0;
  float fogEnd = 0;

  // A sun wider than this would fill the sky rather than sit in it.
  static constexpr float kMaxSunSize = 45;

  static void Reflect(TypeBuilder<Atmosphere>& t);
};

// A soft dark disc of `radius` on the level ground at its object's world height, under the
// object or under `follow` (a ragdoll's hips, say) when set. The disc shrinks and fades as the
// followed object rises above the ground and is gone from `fadeHeight` up. All of them are one
// draw per view, after the opaque meshes.
class BlobShadow : public Component {
 public:
  float radius = 0.5f;
  float opacity = 0.5f;
  ObjectRef follow;
  float fadeHeight = 2;

  static void Reflect(TypeBuilder<BlobShadow>& t);

  // This frame's disc, or false when there is none to draw (faded out, no size).
  bool Disc(BlobShadowInstance& out) const;
};

void RegisterRenderComponents();

// Turns one frame's window events into the engine's touches, keys and mouse axes. The left
// mouse button plays finger 0 (or the lowest free finger while real fingers are down); real
// fingers get the lowest free ids. An event that would wipe out a phase set earlier in the same
// frame (a press and a release within one frame) waits for the next frame, so a quick tap is
// still seen as began, then ended.
class WindowInput {
 public:
  // The engine's mouse axes per pixel of mouse movement.
  float mouseAxisPerPixel = 0.1f;

  void Feed(std::span<const WindowEvent> events, Input& input);
  void Reset();

 private:
  enum class Phase { None, Began, Moved, Ended };
  struct Finger {
    int64_t source;  // platform finger id, or kMouse
    int id;
    Phase phase;
  };
  static constexpr int64_t kMouse = INT64_MIN;

  Finger* FindFinger(int64_t source);
  int FreeId() const;

  std::vector<Finger> fingers_;
  std::vector<WindowEvent> waiting_;
};

struct RenderSettings {
  enum class Mode {
    Headless,   // no GL until a screenshot is due; then an offscreen context
    Window,     // a window, drawn every frame
    Offscreen,  // an offscreen target, drawn every frame (tests, benchmarks)
  };
  Mode mode = Mode::Headless;
  std::string title = "Lockshot";
  bool vsync = true;
  bool fullscreen = false;
};

class RenderSystem : public EngineSystem {
 public:
  RenderSystem(Engine& engine, RenderSettings settings = {});
  ~RenderSystem() override;

  // Opens the window or offscreen target at the engine's screen size; false with the reason.
  // A window that cannot open leaves the system headless, so the run can go on without one.
  // Headless: true at once, GL waits for the first screenshot.
  bool Start(std::string* error = nullptr);
  const RenderSettings& Settings() const { return settings_; }

  Renderer& GetRenderer() { return renderer_; }
  RenderAssets& Assets() { return assets_; }

  // The frame drawn in this frame's render phase is written there as PNG (headless runs draw
  // only such frames). A frame that cannot be drawn or written leaves an error in the log.
  void RequestScreenshot(const std::string& path);

  // Called right before the UI layer is drawn, only on frames that are drawn: the place to
  // SubmitUi. Passes run in the order they were added.
  int AddUiPass(std::function<void(Renderer&)> pass);
  void RemoveUiPass(int id);

  // What the next frame shows, from the scene: one view per drawn camera (see Camera::Drawn)
  // with its light, atmosphere and post-processing, and the objects; the blob shadows go into
  // the renderer's submissions for the frame. No camera: one black view of nothing.
  void CollectScene(std::vector<FrameView>& views, std::vector<DrawItem>& items);
  // Every live particle, into this frame's submissions.
  void SubmitParticles(Renderer& renderer);

  // The world's gravity, which bursts with `gravity` 1 fall by. The runner points it at the
  // physics world's; without one it is the usual 9.81 down.
  std::function<Vec3()> worldGravity = [] { return Vec3(0, -9.81f, 0); };
  // Bursts that have particles alive; a burst with none costs nothing per frame.
  const std::vector<ParticleBurst*>& LiveBursts() const { return liveBursts_; }

  // Moves the particles on by this frame's scaled time, on every frame, drawn or not.
  void OnInterpolate() override;
  void OnRender() override;
  void OnFrameEnd() override;

 private:
  bool EnsureTarget();
  // Collects and draws the scene into the frame target (opening it when headless).
  bool DrawNow();

  Engine& engine_;
  RenderSettings settings_;
  RenderAssets assets_;
  Renderer renderer_;  // after assets_: meshes and images it caches must outlive it
  friend class ParticleBurst;
  std::vector<DrawItem> items_;
  std::vector<FrameView> views_;
  std::vector<ParticleBurst*> liveBursts_;
  std::vector<ParticleInstance> particleScratch_;
  std::vector<BlobShadowInstance> blobScratch_;
  std::vector<std::string> screenshots_;
  bool targetFailed_ = false;
  int nextListener_ = 1;
  std::vector<std::pair<int, std::function<void(Renderer&)>>> uiPasses_;
};

// The game window's events, read in the input phase of every frame: touches, keys and mouse
// for the engine's input (through WindowInput), a new size for the engine's screen, F11 for
// full screen, focus and close for whoever listens. The render system opens the window, since
// it draws into it; without one (headless, offscreen, no display) there are no events.
class WindowSystem : public EngineSystem {
 public:
  WindowSystem(Engine& engine, RenderSystem& render);
  // The events of a window that is not the renderer's (tests).
  WindowSystem(Engine& engine, Window& window);

  // The window was closed.
  bool QuitRequested() const { return quitRequested_; }
  int AddFocusListener(std::function<void(bool focused)> listener);
  void RemoveFocusListener(int id);
  // A focus change that no window reported (the automation script, tests): the listeners hear it
  // in this frame's input phase after the window's own events, or in the next frame's when this
  // one's has passed; with or without a window.
  void PostFocus(bool focused) { postedFocus_.push_back(focused); }
  int AddQuitListener(std::function<void()> listener);
  void RemoveQuitListener(int id);

  void OnFrameBegin() override;

 private:
  void ReadWindow(Window& window);
  void TellFocus(bool focused);

  Engine& engine_;
  std::function<Window*()> window_;  // null while there is none
  WindowInput input_;
  std::vector<WindowEvent> events_;
  std::vector<bool> postedFocus_;
  bool quitRequested_ = false;
  int nextListener_ = 1;
  std::vector<std::pair<int, std::function<void(bool)>>> focusListeners_;
  std::vector<std::pair<int, std::function<void()>>> quitListeners_;
};

// The shared material or profile of that name through the engine's render system; null when
// there is no render system or no such asset.
Material* FindMaterial(const Engine& engine, const std::string& name);
PostProfile* FindProfile(const Engine& engine, const std::string& name);

}  // namespace ls
