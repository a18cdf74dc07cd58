#pragma once
// The UI module's face for game code: screen-space and world-space canvases, rectangles laid out
// in screen (or canvas) pixels, images, texts and buttons, mesh effects that recolour an element,
// and the UiSystem that lays the elements out, turns taps into button clicks and draws them: the
// screen canvases over every camera's view, the world canvases in the scene.
//
// Screen pixels have their origin at the bottom-left corner, y up. A UI element's world position
// is its rectangle's pivot point in pixels, so a marker over a target is placed with
//   marker->SetPosition(Vec3(Vec2(camera->WorldToScreenPoint(target)), 0));
// and a HUD element that must stay put is placed with its anchors and anchoredPosition.
//
//   engine.AddSystem(std::make_unique<ls::UiSystem>(engine, renderSystem));
//   if (ui->IsOverUi(touch.position)) return;  // the touch belongs to a HUD button
//   text->text = "LEVEL 3";                     // redrawn (and rasterised once) on the next frame
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/renderer.h"

namespace ls {

class RenderSystem;
class UiSystem;

// "sprite:NAME": assets/sprites/NAME.png; "font:NAME": assets/fonts/NAME.ttf.
struct SpriteKind {
  static constexpr const char* prefix = "sprite";
  static constexpr const char* folder = "sprites";
  static constexpr const char* extension = ".png";
};
struct FontKind {
  static constexpr const char* prefix = "font";
  static constexpr const char* folder = "fonts";
  static constexpr const char* extension = ".ttf";
};
using SpriteRef = AssetRef<SpriteKind>;
using FontRef = AssetRef<FontKind>;

enum class CanvasSpace { Screen, World };

// Marks its object as the root of a UI canvas. A screen canvas is an overlay that covers the
// whole screen, drawn over every camera's view; overlays draw in ascending sortOrder (hierarchy
// order among equals). A world canvas stays where the scene puts its object and is drawn in the
// scene by every camera, depth-tested against the world: its rectangle is its UiRect's sizeDelta
// in canvas pixels round the pivot, pixelsPerUnit of them to a world unit, and it reads the right
// way round from the side its forward axis points to (turn it to look at the camera to face it).
// Positions of elements on a world canvas are canvas pixels from the canvas object, and its
// buttons take no taps. A Canvas below another Canvas is laid out as an ordinary part of the outer
// one; on the screen it stacks (draws and takes taps) by its own sortOrder.
// A screen canvas with a referenceShortSide is laid out as if the screen's shorter side were that
// many canvas pixels and scaled up or down to fill the screen, so one layout reads the same on a
// small phone, a large one and a desktop window, in either orientation.
class Canvas : public Component {
 public:
  int sortOrder = 0;
  CanvasSpace space = CanvasSpace::Screen;
  float pixelsPerUnit = 100;
  float referenceShortSide = 0;  // 0: one canvas pixel is one screen pixel

  ~Canvas() override;
  static void Reflect(TypeBuilder<Canvas>& t);
  // Covers the screen from the start, so code run on a scene's first frame already places its
  // elements in pixels.
  void OnCreated() override;
  void OnDestroyed() override;

  bool InWorld() const { return space == CanvasSpace::World; }
  // Canvas pixels (from the object, x along the reading direction) to world space: the
  // object's transform, mirrored in x so that the canvas faces along its forward axis, and
  // scaled down by pixelsPerUnit.
  Mat4 CanvasToWorld() const;

 private:
  friend class UiSystem;
  UiSystem* listedIn_ = nullptr;  // the UI system that lays it out
};

// A rectangle in its parent rectangle (the screen for a canvas). Its size is the stretch between
// the anchors plus sizeDelta; anchoredPosition is the pivot's offset from the anchors' reference
// point. The object's transform follows these fields, and moving the object through its transform
// writes anchoredPosition back, so either way of placing an element works. A UI object that comes
// out of a file or a template with a non-zero `position` keeps it; otherwise anchoredPosition
// places it.
class UiRect : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};
  Vec2 sizeDelta{100, 100};

  static void Reflect(TypeBuilder<UiRect>& t);
  void OnCreated() override;

  // Brings this rectangle and those above it up to date with their fields and transforms now,
  // rather than at the end of the frame (when game code reads a rectangle it has just changed).
  void Layout();
  // The laid-out size in the rectangle's own units (before the object's scale).
  Vec2 Size();
  // Changes sizeDelta so that the laid-out size becomes `size`.
  void SetSize(Vec2 size);
  // Places the edges by their distances from the anchors (lower-left, upper-right); offsets of
  // zero make the rectangle fill its anchors exactly.
  void SetOffsets(Vec2 offsetMin, Vec2 offsetMax);
  // Corners in screen pixels: lower-left, upper-left, upper-right, lower-right.
  std::array<Vec2, 4> ScreenCorners();
  Vec2 ScreenCentre();
  bool Contains(Vec2 screenPoint);
  // The canvas this rectangle belongs to; null outside any canvas.
  Canvas* OwningCanvas() const;

 private:
  friend class UiSystem;
  struct Parent {
    SceneObject* object = nullptr;  // the rectangle's owner (the canvas object for the screen)
    Vec2 size{0};
    Vec2 pivot{0.5f};
  };
  friend Vec2 PlaceCanvas(SceneObject& object, Vec2 screen);
  void LayoutIn(const Parent& parent);
  Parent FindParent();
  std::array<Vec2, 4> CornersAsLaidOut() const;

  Vec2 size_{0};
  Vec3 syncedLocal_{0};
  Vec2 syncedAnchored_{0};
  Vec3 createdLocal_{0};
  bool captured_ = false;
  bool synced_ = false;
  bool preferTransform_ = false;
};

// A component that may rewrite a UI element's triangles (positions and 8-bit colours) each time
// the element is rebuilt: when its rectangle, colour, text or sprite change. It is asked whether or
// not it is enabled, so that it can still follow its sources while switched off; an effect that
// must not act when disabled checks that itself.
class UiMeshEffect {
 public:
  virtual ~UiMeshEffect() = default;
  // `vertices` is a list of triangles, three vertices each.
  virtual void ModifyMesh(std::vector<UiVertex>& vertices) = 0;
};

// What images, raw images and texts share: a colour and a mesh that is rebuilt only when
// something it depends on changes.
class UiGraphic : public Component {
 public:
  Color color{1, 1, 1, 1};

  // Rebuilds the mesh on the next UI pass even if nothing it depends on changed.
  void SetVerticesDirty() { dirty_ = true; }

 private:
  friend class UiSystem;
  struct BuiltKey {
    uint64_t transformVersion = 0;
    Vec2 size{0};
    Vec2 pivot{0};
    Color color;
    bool onWorldCanvas = false;
    std::string content;  // sprite name, or the text's cache key
    bool operator==(const BuiltKey&) const = default;
  };
  BuiltKey built_;
  bool hasMesh_ = false;
  bool dirty_ = true;
  std::vector<UiVertex> mesh_;
  TextureHandle texture_ = kNoTexture;
  int rebuilds_ = 0;
};

// "Image": a sprite (a white rectangle when none) tinted by colour.
class UiImage : public UiGraphic {
 public:
  SpriteRef sprite;

  static void Reflect(TypeBuilder<UiImage>& t);
};

class RawImage : public UiGraphic {
 public:
  SpriteRef texture;

  static void Reflect(TypeBuilder<RawImage>& t);
};

// Where a text sits in its rectangle. The names in files are "upperLeft", "upperCenter",
// "upperRight", "middleLeft", "center", "middleRight", "lowerLeft", "lowerCenter" and
// "lowerRight"; "left" and "right" read as "middleLeft" and "middleRight".
enum class TextAlignment {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  Center,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

// A text, wrapped at its rectangle's width and drawn in its colour.
class TextElement : public UiGraphic {
 public:
  std::string text;
  FontRef font;  // DejaVuSans-Bold when none
  int fontSize = 32;
  TextAlignment alignment = TextAlignment::Center;

  static void Reflect(TypeBuilder<TextElement>& t);
};

// A call of a declared operation of a component, as scene files bind it:
// {"target": "@/Path#Type", "method": "Name"}. A method the target's type does not declare is
// refused when the file is read.
struct MethodCall {
  ComponentRef<Component> target;
  std::string method;

  bool IsSet() const { return target.Get() != nullptr && !method.empty(); }
  // Calls it; false (with a warning) when the target is gone.
  bool Invoke() const;
};

template <>
struct FieldCodec<MethodCall> {
  static void Read(const Json& v, MethodCall& out, ReadContext& ctx);
  static Json Write(const MethodCall& v, const WriteContext& ctx);
};

// A tap target: a tap that begins and ends on the button's rectangle (and on no button drawn above
// it) calls onClick, then the listeners added from code.
class Button : public Component {
 public:
  MethodCall onClick;

  static void Reflect(TypeBuilder<Button>& t);

  int AddClickListener(std::function<void()> listener);
  void RemoveClickListener(int id);
  // What a completed tap does; also for code that presses a button itself.
  void Click();

 private:
  std::vector<std::pair<int, std::function<void()>>> listeners_;
  int nextListener_ = 1;
};

// Lays out every canvas at the end of each frame (so dumps and the next frame's code see pixel
// positions), delivers taps to buttons at the start of a frame, and draws the elements on each
// drawn frame through the render system's UI pass. Add it after the render system, so that the
// window's touches of this frame are in when it runs.
class UiSystem : public EngineSystem {
 public:
  // `render` may be null (tests of layout and taps); then nothing is drawn unless Submit is called.
  UiSystem(Engine& engine, RenderSystem* render);
  ~UiSystem() override;

  // The centre of a UI element's rectangle in screen pixels; none for an object that is not a UI
  // element (no UiRect below a Canvas).
  std::optional<Vec2> ScreenCentre(SceneObject& object);
  // Whether a screen point lies on an active button, so that game code can leave that touch alone.
  bool IsOverUi(Vec2 screenPoint);
  // The topmost active, enabled button under a screen point, or null.
  Button* ButtonAt(Vec2 screenPoint);

  // Lays out every active canvas.
  void LayoutAll();
  // Lays out, rebuilds what changed and submits the triangles of every visible element, in draw
  // order, to `renderer`. The render system's UI pass calls it on every drawn frame.
  void Submit(Renderer& renderer);
  // The triangles that Submit would draw for one element (after layout), with its texture.
  const std::vector<UiVertex>& MeshOf(UiGraphic& graphic, Renderer& renderer,
                                      TextureHandle* texture = nullptr);
  // The pixels of a text as it is drawn (rasterised on demand, cached); null when the font is
  // missing or the text is empty.
  const Image* TextImage(TextElement& text);

  // Rasterisations of texts since the start (a changed text costs one; an unchanged one none).
  int TextRasterizations() const;
  // Mesh rebuilds of one element since it appeared.
  static int RebuildsOf(const UiGraphic& graphic) { return graphic.rebuilds_; }

  void OnFrameBegin() override;
  void OnFrameEnd() override;

  struct Impl;

 private:
  struct Frame;
  void HandleTouches();
  void LayOut(Frame* frame);
  void Walk(SceneObject& object, const UiRect::Parent& parent, int sortKey, Frame* frame);
  // `worldCanvas`: the world canvas the graphic is drawn on, null on the screen.
  void BuildMesh(UiGraphic& graphic, Renderer& renderer, const Canvas* worldCanvas);
  // The cached image under `key` (TextKey of the text at that wrap width), made on first use;
  // `texture` is set to its entry's texture slot. The image is cut to the glyphs' ink; `placed`
  // is set to where it lies in the rasterised text (x, y from the top-left) and that text's
  // width and height, which the alignment goes by.
  const Image* TextImageFor(TextElement& text, int wrapWidth, std::string key,
                            TextureHandle** texture = nullptr, glm::ivec4* placed = nullptr);
  friend class Canvas;
  void List(Canvas& canvas);
  void Unlist(Canvas& canvas);
  // Every listed canvas, in hierarchy order and then by sortOrder; sorted again only when the
  // hierarchy, the list or a sortOrder changed.
  const std::vector<Canvas*>& OrderedCanvases();

  Engine& engine_;
  std::vector<Canvas*> canvases_;  // created and not destroyed, in no particular order
  std::vector<Canvas*> ordered_;
  std::vector<int> orderedSortOrders_;
  uint64_t orderedVersion_ = 0;
  bool canvasesChanged_ = true;
  RenderSystem* render_;
  int uiPass_ = 0;
  std::unique_ptr<Impl> impl_;
};

// Registers Canvas, UiRect, Image, RawImage, TextElement and Button.
void RegisterUiComponents();

}  // namespace ls
