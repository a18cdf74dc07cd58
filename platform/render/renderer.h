#pragma once
// The drawing layer under the render components: meshes, materials, post-processing profiles, a
// 2D/UI layer and the window or offscreen target, with no GL, EGL or SDL types in sight. The UI
// module draws through SubmitUi; the render system feeds it the scene.
//
// A Renderer exists before it has anything to draw into: textures created while it has no target
// are kept in memory and reach the GPU when Start succeeds, so headless runs that never take a
// screenshot never touch GL.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/input.h"
#include "platform/core/math.h"

namespace ls {

// ---- assets -----------------------------------------------------------------------------------

// RGBA8 pixels, top row first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// PNG (or any format stb_image reads) to RGBA8; false with a message naming the file.
bool LoadImage(const std::string& path, Image& out, std::string* error);
bool WritePng(const std::string& path, const Image& image, std::string* error);

// Triangles in the world's axes (x right, y up, z forward); each triangle's vertices turn
// clockwise seen from the side its normal points to, which is how the world's left-handed
// axes look on screen.
struct MeshData {
  std::string name;
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;
  std::vector<uint32_t> indices;
  Vec3 boundsCenter{0};  // the middle of the box round the positions
  float boundsRadius = 0;
  Vec3 boundsHalfSize{0};  // half the box's size along each axis
  // Coarser versions for objects that look small: each is drawn instead while the object's
  // bounds cover at most `maxPixels` of radius on screen. Ordered by falling maxPixels.
  struct Lod {
    float maxPixels;
    std::unique_ptr<MeshData> mesh;
  };
  std::vector<Lod> lods;
  // Every triangle is one flat colour: its shade comes from its last corner alone, so a vertex
  // stands for a position that faces of other normals share, and only each triangle's last
  // corner carries its normal and texture coordinate.
  bool faceted = false;

  void ComputeBounds();
  const MeshData& ForPixelRadius(float pixels) const;
};

// "cube", "sphere", "capsule", "cylinder", "cone", "plane", "quad"; null for other names.
std::unique_ptr<MeshData> BuildBuiltInMesh(const std::string& name);
bool IsBuiltInMesh(const std::string& name);
// The shapes BuildBuiltInMesh makes, which "mesh:NAME" may name without a file.
const std::vector<std::string>& BuiltInMeshNames();
// A Wavefront OBJ (v, vt, vn, f; polygons are fanned). Files use right-handed axes, so x is
// mirrored on the way in. Null with a message naming the file and line on bad data.
std::unique_ptr<MeshData> LoadObjMesh(const std::string& path, std::string* error);

// One shared object per material name: changing `color` at run time shows on everything that
// draws with it.
class Material {
 public:
  std::string name;
  Color color{1, 1, 1, 1};
  std::string texture;  // image name, or empty
  bool lit = true;
  bool transparent = false;
  std::shared_ptr<const Image> image;  // the loaded texture, when there is one
};

// The settings of the one post-processing pass. Intensities run from 0 to 1.
class PostProfile {
 public:
  std::string name;
  float chromaticAberration = 0;
  float vignette = 0;
  Color colorFilter{1, 1, 1, 1};
};

// ---- frames -----------------------------------------------------------------------------------

struct DrawItem {
  const MeshData* mesh = nullptr;
  const Material* material = nullptr;
  Mat4 model{1};
};

struct FrameView {
  Mat4 view{1};
  Mat4 projection{1};
  Color background{0, 0, 0, 1};
  Vec3 lightDirection{0, -1, 0};  // the way the light travels, world space
  Color lightColor{1, 1, 1, 1};
  float lightIntensity = 0;  // 0: no light, ambient only
  Color ambient{0.42f, 0.42f, 0.46f, 1};
  PostProfile post;
  // The sky behind the scene and the fog over it; without a sky, `background` fills the view.
  struct Atmosphere {
    bool sky = false;
    Color zenith{0, 0, 0, 1};
    Color horizon{0, 0, 0, 1};
    Color sun{1, 1, 1, 1};
    float sunRadius = 0;  // degrees; 0: no sun
    Color fog{0, 0, 0, 1};
    float fogStart = 0;
    float fogEnd = 0;  // at most fogStart: no fog
  } atmosphere;
  // The part of the frame this view draws into: x, y, width, height as parts of the frame from
  // the bottom-left corner. Its aspect is the projection's business.
  Vec4 viewport{0, 0, 1, 1};
};

// A point of light or blood in the world, drawn as a round camera-facing sprite of `size`
// world units across, alpha blended over the scene.
struct ParticleInstance {
  Vec3 position;
  float size;
  uint8_t r, g, b, a;
};

// A dark disc on a level ground: centre (on the ground), radius in world units, opacity 0..1.
struct BlobShadowInstance {
  Vec3 center;
  float radius;
  float opacity;
};

// A vertex of a UI element drawn in the scene (world-space canvases): depth-tested against the
// world, seen from both sides. uv as for UiVertex.
struct WorldUiVertex {
  Vec3 position;
  glm::vec2 uv;
  uint8_t r, g, b, a;
};

// Pixels with the origin at the bottom-left corner, like screen points. uv (0, 0) is the
// first pixel of the texture's pixel data, which is its top-left corner (rows go top first),
// so a quad's top edge takes v = 0.
struct UiVertex {
  glm::vec2 position;
  glm::vec2 uv;
  uint8_t r, g, b, a;
};

// 0 is "no texture": the UI layer draws vertex colours alone.
using TextureHandle = uint32_t;
constexpr TextureHandle kNoTexture = 0;

struct RenderStats {
  int views = 0;  // cameras drawn
  int drawCalls = 0;
  int objectsDrawn = 0;
  int objectsCulled = 0;
  int triangles = 0;
  int particles = 0;           // in all views together
  double cpuMilliseconds = 0;  // culling, sorting and uploading, before GL draws
};

// ---- window ----------------------------------------------------------------------------------

struct WindowEvent {
  enum class Kind {
    MouseDown,
    MouseUp,
    MouseMove,  // left button; position in pixels, origin bottom-left
    FingerDown,
    FingerMove,
    FingerUp,
    Key,
    FocusLost,
    FocusGained,
    Resized,
    Quit
  };
  Kind kind = Kind::Quit;
  Vec2 position{0};
  Vec2 delta{0};       // MouseMove: pixels, y up
  int64_t finger = 0;  // the platform's finger id
  Key key = Key::R;
  int width = 0, height = 0;  // Resized: the new drawable size
};

// The window that a renderer shows its frames in: the source of the player's touches, keys and
// mouse, and of the window's own events (size, focus, close). The renderer opens it, because the
// GL context belongs to it; the window system reads it.
class Window {
 public:
  virtual ~Window() = default;
  // This frame's events, oldest first, appended to `out`.
  virtual void PollEvents(std::vector<WindowEvent>& out) = 0;
  virtual void ToggleFullscreen() = 0;
};

struct RendererOptions {
  enum class Target { Window, Offscreen };
  Target target = Target::Offscreen;
  int width = 1280;
  int height = 720;
  std::string title = "Lockshot";
  bool vsync = true;
  bool fullscreen = false;
  // Multisampling of the 3D views (0 or 1: none); the device's most when it has fewer.
  int samples = 0;
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Opens the window or the offscreen target. False, with the reason, when the platform has
  // none (no display, no EGL); the renderer stays usable as a texture store.
  bool Start(const RendererOptions& options, std::string* error);
  bool HasTarget() const;
  bool IsWindowed() const;
  int Width() const;
  int Height() const;
  // Offscreen: the new frame size. A window follows its own size.
  void Resize(int width, int height);
  // The window the frames go to; null offscreen and before Start.
  Window* GetWindow();
  // From the next frame on; what the device gives may be fewer (Samples tells after a frame).
  void SetSamples(int samples);
  int Samples() const;

  // UI textures from RGBA8 pixels, top row first.
  TextureHandle CreateTexture(int width, int height, const uint8_t* rgba);
  void UpdateTexture(TextureHandle texture, int width, int height, const uint8_t* rgba);
  void DestroyTexture(TextureHandle texture);
  // Triangles for this frame, drawn after post-processing over the 3D view in ascending
  // sortKey, and in submission order among equal keys. DrawFrame consumes the list.
  void SubmitUi(TextureHandle texture, std::span<const UiVertex> triangles, int sortKey = 0);
  // Triangles and particles for this frame's 3D views, drawn in every view after the scene's
  // objects, in submission order, depth-tested but not hiding what lies behind them.
  void SubmitWorldUi(TextureHandle texture, std::span<const WorldUiVertex> triangles);
  void SubmitParticles(std::span<const ParticleInstance> particles);
  // Discs for this frame's 3D views, drawn in every view after the opaque objects and before
  // the transparent ones, depth-tested, hiding nothing, in one draw.
  void SubmitBlobShadows(std::span<const BlobShadowInstance> discs);
  // Drops every submission of this frame (screen UI, world UI, particles, blob shadows).
  void ClearUi();
  size_t PendingUiVertices() const;

  // The 3D views in order (each into its viewport, with its post-processing), then the UI layer
  // over the whole frame; nothing is shown until Present. Parts of the frame no view covers are
  // black.
  void DrawFrame(std::span<const FrameView> views, std::span<const DrawItem> items);
  void DrawFrame(const FrameView& view, std::span<const DrawItem> items) {
    DrawFrame(std::span<const FrameView>(&view, 1), items);
  }
  void Present();
  // Waits until the GPU has finished the frame (benchmarks).
  void Finish();
  // The last drawn frame, top row first, alpha 255.
  bool ReadPixels(Image& out);
  bool SaveFrame(const std::string& path, std::string* error);
  const RenderStats& LastStats() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ls
