// The UI pass: layout of every canvas, taps on buttons, and the meshes of images and texts,
// rebuilt only when something they show has changed.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "platform/core/camera.h"
#include "platform/render/render.h"
#include "platform/ui/ui_internal.h"

namespace ls {

namespace {

// Textures of texts nobody has drawn for this many UI passes are let go.
constexpr int64_t kTextKeepPasses = 600;
const char* kDefaultFont = "DejaVuSans-Bold";

uint8_t Channel(float v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

TextHAlign HorizontalOf(TextAlignment a) {
  switch (a) {
    case TextAlignment::UpperLeft:
    case TextAlignment::MiddleLeft:
    case TextAlignment::LowerLeft:
      return TextHAlign::Left;
    case TextAlignment::UpperRight:
    case TextAlignment::MiddleRight:
    case TextAlignment::LowerRight:
      return TextHAlign::Right;
    default:
      return TextHAlign::Center;
  }
}

// 0 upper, 1 middle, 2 lower.
int RowOf(TextAlignment a) {
  return static_cast<int>(a) / 3;
}

}  // namespace

struct UiSystem::Frame {
  struct Graphic {
    UiGraphic* graphic;
    int sortKey;                // the canvas's sortOrder
    const Canvas* worldCanvas;  // the world canvas it is drawn on; null on the screen
  };
  struct Tappable {
    Button* button;
    int sortKey;
  };
  std::vector<Graphic> graphics;        // draw order
  std::vector<Tappable> buttons;        // draw order, screen canvases only
  const Canvas* worldCanvas = nullptr;  // while a world canvas is walked
};

struct UiSystem::Impl {
  struct TextEntry {
    Image image;
    glm::ivec4 placed{0};  // see TextImageFor
    TextureHandle texture = kNoTexture;
    int64_t lastUsed = 0;
    bool failed = false;
  };
  struct SpriteEntry {
    Image image;
    TextureHandle texture = kNoTexture;
    bool failed = false;
  };

  std::unique_ptr<TextRasterizer> rasterizer;  // opened on the first text that is drawn
  std::unordered_map<std::string, TextEntry> texts;
  std::unordered_map<std::string, SpriteEntry> sprites;
  std::map<int, ComponentRef<Button>> presses;  // finger id -> button pressed
  std::set<std::string> reported;               // messages already in the log
  Renderer* renderer = nullptr;                 // where the textures live
  int rasterizations = 0;
  int64_t passes = 0;
  std::vector<WorldUiVertex> placed;  // scratch of Submit

  void ReportOnce(const std::string& message) {
    if (reported.insert(message).second) Log::Error(message);
  }
  void WarnOnce(const std::string& message) {
    if (reported.insert(message).second) Log::Warning(message);
  }
};

UiSystem::UiSystem(Engine& engine, RenderSystem* render)
    : engine_(engine), render_(render), impl_(std::make_unique<Impl>()) {
  if (render_) uiPass_ = render_->AddUiPass([this](Renderer& r) { Submit(r); });
  // Canvases made before the system was installed list themselves no more.
  engine_.VisitAll([this](SceneObject& o) {
    for (auto& c : o.Components())
      if (Canvas* canvas = c->As<Canvas>()) List(*canvas);
  });
}

// The render system is gone by now when it was added first (systems are destroyed in order), and
// its renderer took the textures with it, so nothing here reaches back into it.
UiSystem::~UiSystem() {
  for (Canvas* c : canvases_) c->listedIn_ = nullptr;
}

void UiSystem::List(Canvas& canvas) {
  if (canvas.listedIn_) return;
  canvas.listedIn_ = this;
  canvases_.push_back(&canvas);
  canvasesChanged_ = true;
}

void UiSystem::Unlist(Canvas& canvas) {
  canvas.listedIn_ = nullptr;
  std::erase(canvases_, &canvas);
  std::erase(ordered_, &canvas);
  canvasesChanged_ = true;
}

const std::vector<Canvas*>& UiSystem::OrderedCanvases() {
  bool stale = canvasesChanged_ || orderedVersion_ != engine_.HierarchyVersion();
  for (size_t i = 0; i < ordered_.size() && !stale; ++i)
    stale = ordered_[i]->sortOrder != orderedSortOrders_[i];
  if (!stale) return ordered_;
  canvasesChanged_ = false;
  orderedVersion_ = engine_.HierarchyVersion();
  ordered_ = canvases_;
  // Two canvases on one object tie: only the first of them is laid out.
  std::sort(ordered_.begin(), ordered_.end(), [this](const Canvas* a, const Canvas* b) {
    return engine_.ComesBefore(a->Object(), b->Object());
  });
  std::stable_sort(ordered_.begin(), ordered_.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });
  orderedSortOrders_.clear();
  for (const Canvas* c : ordered_) orderedSortOrders_.push_back(c->sortOrder);
  return ordered_;
}

// ---- layout and order ------------------------------------------------------------------------

void UiSystem::Walk(SceneObject& object, const UiRect::Parent& parent, int sortKey, Frame* frame) {
  for (SceneObject* child : object.Children()) {
    if (!child->ActiveInHierarchy()) continue;
    UiRect* rect = child->Find<UiRect>();
    if (rect) rect->LayoutIn(parent);
    // An inner screen canvas is laid out as a part of the outer one but stacks by its own
    // sortOrder, so that one template can hold both what goes under an overlay and the overlay.
    int key = sortKey;
    if (const Canvas* inner = child->Find<Canvas>(); inner && frame && !frame->worldCanvas)
      key = inner->sortOrder;
    if (frame) {
      for (auto& c : child->Components()) {
        if (!c->IsActiveAndEnabled()) continue;
        if (auto* g = c->As<UiGraphic>(); g && rect)
          frame->graphics.push_back({g, key, frame->worldCanvas});
        else if (auto* b = c->As<Button>(); b && rect && !frame->worldCanvas)
          frame->buttons.push_back({b, key});
      }
    }
    Walk(*child, rect ? UiRect::Parent{child, rect->size_, rect->pivot} : parent, key, frame);
  }
}

namespace {
// Active, not on its way out, and the outermost canvas (the first Canvas on its object).
bool IsLaidOutRoot(const Canvas& canvas) {
  const SceneObject& o = canvas.Object();
  if (!o.ActiveInHierarchy() || o.Find<Canvas>() != &canvas) return false;
  for (const SceneObject* p = &o; p; p = p->Parent()) {
    if (p->IsDestroyed()) return false;
    if (p != &o && p->Find<Canvas>()) return false;
  }
  return true;
}
}  // namespace

void UiSystem::LayOut(Frame* frame) {
  std::vector<std::pair<SceneObject*, Canvas*>> roots;
  for (Canvas* c : OrderedCanvases())
    if (IsLaidOutRoot(*c)) roots.emplace_back(&c->Object(), c);
  Vec2 screen(engine_.screen.width, engine_.screen.height);
  for (auto& [object, canvas] : roots) {
    Vec2 size = PlaceCanvas(*object, screen);
    // A switched-off canvas still lays out (its rectangles answer questions) but shows nothing.
    Frame* collect = canvas->Enabled() ? frame : nullptr;
    if (collect) {
      collect->worldCanvas = canvas->InWorld() ? canvas : nullptr;
      for (auto& c : object->Components()) {
        if (!c->IsActiveAndEnabled() || !object->Find<UiRect>()) continue;
        if (auto* g = c->As<UiGraphic>())
          collect->graphics.push_back({g, canvas->sortOrder, collect->worldCanvas});
        else if (auto* b = c->As<Button>(); b && !collect->worldCanvas)
          collect->buttons.push_back({b, canvas->sortOrder});
      }
    }
    UiRect* rect = object->Find<UiRect>();
    Walk(*object, {object, size, rect ? rect->pivot : Vec2(0.5f)}, canvas->sortOrder, collect);
  }
  if (!frame) return;
  frame->worldCanvas = nullptr;
  // Outer canvases come in sortOrder already, inner ones may stack anywhere among them; the
  // renderer stacks the drawn runs by the same key.
  std::stable_sort(
      frame->buttons.begin(), frame->buttons.end(),
      [](const Frame::Tappable& a, const Frame::Tappable& b) { return a.sortKey < b.sortKey; });
}

void UiSystem::LayoutAll() {
  LayOut(nullptr);
}

// ---- taps --------------------------------------------------------------------------------------

Button* UiSystem::ButtonAt(Vec2 screenPoint) {
  Frame frame;
  LayOut(&frame);
  // Sorted by sortOrder within the draw order already: the last one drawn is on top.
  for (auto it = frame.buttons.rbegin(); it != frame.buttons.rend(); ++it) {
    UiRect* rect = it->button->Object().Find<UiRect>();
    if (QuadContains(rect->CornersAsLaidOut(), screenPoint)) return it->button;
  }
  return nullptr;
}

bool UiSystem::IsOverUi(Vec2 screenPoint) {
  return ButtonAt(screenPoint) != nullptr;
}

std::optional<Vec2> UiSystem::ScreenCentre(SceneObject& object) {
  UiRect* rect = object.Find<UiRect>();
  Canvas* canvas = RootCanvasOf(object);
  if (!rect || !canvas) return std::nullopt;
  if (!canvas->InWorld()) return rect->ScreenCentre();
  // On a world canvas: where the main camera shows the rectangle's centre.
  Camera* camera = Camera::Main(engine_);
  if (!camera) return std::nullopt;
  rect->Layout();
  Vec2 centre = (Vec2(0.5f) - rect->pivot) * rect->size_;
  Mat4 inCanvas = glm::inverse(canvas->Object().LocalToWorld()) * object.LocalToWorld();
  Vec3 world = Vec3(canvas->CanvasToWorld() * inCanvas * Vec4(centre, 0, 1));
  return Vec2(camera->WorldToScreenPoint(world));
}

void UiSystem::OnFrameBegin() {
  HandleTouches();
}

void UiSystem::OnFrameEnd() {
  LayOut(nullptr);
}

void UiSystem::HandleTouches() {
  const std::vector<Touch>& touches = engine_.input.Touches();
  bool any = std::any_of(touches.begin(), touches.end(), [](const Touch& t) {
    return t.phase == TouchPhase::Began || t.phase == TouchPhase::Ended ||
           t.phase == TouchPhase::Canceled;
  });
  if (!any) return;
  // Clicks run game code, which may change the touches' owner list; work from a copy.
  std::vector<Touch> now = touches;
  for (const Touch& t : now) {
    switch (t.phase) {
      case TouchPhase::Began:
        impl_->presses[t.fingerId] = ButtonAt(t.position);
        break;
      case TouchPhase::Ended: {
        auto it = impl_->presses.find(t.fingerId);
        if (it == impl_->presses.end()) break;
        Button* pressed = it->second.Get();
        impl_->presses.erase(it);
        if (pressed && ButtonAt(t.position) == pressed) pressed->Click();
        break;
      }
      case TouchPhase::Canceled:
        impl_->presses.erase(t.fingerId);
        break;
      default:
        break;
    }
  }
}

// ---- meshes ------------------------------------------------------------------------------------

int UiSystem::TextRasterizations() const {
  return impl_->rasterizations;
}

namespace {
// Built from the drawn part alone, so that a text of megabytes costs no more per frame than the
// longest text that is drawn whole.
std::string TextKey(const TextElement& t, int wrap) {
  std::string key = t.font.IsSet() ? t.font.name : kDefaultFont;
  key += '\x1f' + std::to_string(t.fontSize) + '\x1f' + std::to_string(wrap) + '\x1f' +
         std::to_string(static_cast<int>(HorizontalOf(t.alignment))) + '\x1f';
  key += DrawnPartOfText(t.text);
  return key;
}
// Texts wrap at the rectangle's width; a rectangle of no width breaks lines at newlines only.
int WrapWidth(Vec2 size) {
  return size.x >= 1 ? static_cast<int>(std::lround(size.x)) : 0;
}
}  // namespace

const Image* UiSystem::TextImage(TextElement& text) {
  UiRect* rect = text.Object().Find<UiRect>();
  int wrap = rect ? WrapWidth(rect->Size()) : 0;
  return TextImageFor(text, wrap, TextKey(text, wrap));
}

namespace {
// Cuts `image` down to the pixels with any ink and a clear pixel round them where it had one:
// a text rectangle is as wide as its wrap, mostly empty, and the software rasteriser blends
// every pixel of the quad. The clear border keeps filtering at the cut edges as it was, also
// when the quad is scaled. Returns where the kept part lay and the old size.
glm::ivec4 CutToInk(Image& image) {
  const glm::ivec4 whole{0, 0, image.width, image.height};
  int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.rgba[(static_cast<size_t>(y) * image.width + x) * 4 + 3]) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return whole;  // no ink: kept as it is
  x0 = std::max(x0 - 1, 0);
  y0 = std::max(y0 - 1, 0);
  x1 = std::min(x1 + 1, image.width - 1);
  y1 = std::min(y1 + 1, image.height - 1);
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  if (w == image.width && h == image.height) return whole;
  Image cut;
  cut.width = w;
  cut.height = h;
  cut.rgba.resize(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    std::memcpy(&cut.rgba[static_cast<size_t>(y) * w * 4],
                &image.rgba[(static_cast<size_t>(y0 + y) * image.width + x0) * 4],
                static_cast<size_t>(w) * 4);
  image = std::move(cut);
  return {x0, y0, whole.z, whole.w};
}
}  // namespace

const Image* UiSystem::TextImageFor(TextElement& text, int wrapWidth, std::string key,
                                    TextureHandle** texture, glm::ivec4* placed) {
  if (text.text.empty()) return nullptr;
  auto it = impl_->texts.find(key);
  if (it == impl_->texts.end()) {
    Impl::TextEntry entry;
    std::string font = text.font.IsSet() ? text.font.name : kDefaultFont;
    std::string path = engine_.assets.PathOf<FontKind>(font);
    if (!impl_->rasterizer) impl_->rasterizer = std::make_unique<TextRasterizer>();
    std::string error;
    ++impl_->rasterizations;
    // Bad data must not ask the font library for a glyph the size of a building.
    int size = std::clamp(text.fontSize, 1, 512);
    std::string_view drawn = DrawnPartOfText(text.text);
    bool cut = drawn.size() < text.text.size();
    if (!impl_->rasterizer->Rasterize(path, size, drawn, wrapWidth, HorizontalOf(text.alignment),
                                      entry.image, error, &cut)) {
      entry.failed = true;
      impl_->ReportOnce(engine_.assets.Display(path) + ": text \"" + text.text.substr(0, 40) +
                        "\" not drawn: " + error);
    } else {
      entry.placed = CutToInk(entry.image);
    }
    if (cut)
      impl_->WarnOnce(engine_.PathOf(&text.Object()) + ": text of " +
                      std::to_string(text.text.size()) + " bytes is longer than one text draws (" +
                      std::to_string(kMaxTextBytes) + " bytes, " + std::to_string(kMaxTextLines) +
                      " lines, " + std::to_string(kMaxTextPixels) +
                      " pixels a side); only its first part is drawn");
    it = impl_->texts.emplace(std::move(key), std::move(entry)).first;
  }
  it->second.lastUsed = impl_->passes;
  if (texture) *texture = &it->second.texture;
  if (placed) *placed = it->second.placed;
  return it->second.failed ? nullptr : &it->second.image;
}

const std::vector<UiVertex>& UiSystem::MeshOf(UiGraphic& graphic, Renderer& renderer,
                                              TextureHandle* texture) {
  if (UiRect* rect = graphic.Object().Find<UiRect>()) rect->Layout();
  const Canvas* root = RootCanvasOf(graphic.Object());
  BuildMesh(graphic, renderer, root && root->InWorld() ? root : nullptr);
  if (texture) *texture = graphic.texture_;
  return graphic.mesh_;
}

void UiSystem::BuildMesh(UiGraphic& graphic, Renderer& renderer, const Canvas* worldCanvas) {
  if (impl_->renderer && impl_->renderer != &renderer) {
    // Textures belong to one renderer; a second one starts the caches afresh.
    for (auto& [k, e] : impl_->texts) e.texture = kNoTexture;
    for (auto& [k, e] : impl_->sprites) e.texture = kNoTexture;
  }
  impl_->renderer = &renderer;
  SceneObject& object = graphic.Object();
  UiRect* rect = object.Find<UiRect>();
  if (!rect) {
    graphic.mesh_.clear();
    return;
  }

  // Elements of a world canvas are built in the canvas's pixels; Submit places them in the world.
  const bool onWorldCanvas = worldCanvas != nullptr;
  UiGraphic::BuiltKey key{
      object.TransformVersion(), rect->size_, rect->pivot, graphic.color, onWorldCanvas, {}};
  TextureHandle texture = kNoTexture;
  const Image* textImage = nullptr;
  glm::ivec4 placed{0};
  auto* text = graphic.As<TextElement>();
  if (text) {
    int wrap = WrapWidth(rect->size_);
    std::string textKey = TextKey(*text, wrap);
    key.content = textKey + '\x1f' + std::to_string(static_cast<int>(text->alignment));
    TextureHandle* slot = nullptr;
    textImage = TextImageFor(*text, wrap, std::move(textKey), &slot, &placed);
    if (textImage) {
      if (*slot == kNoTexture)
        *slot = renderer.CreateTexture(textImage->width, textImage->height, textImage->rgba.data());
      texture = *slot;
    }
  } else {
    const SpriteRef* sprite = nullptr;
    if (auto* image = graphic.As<UiImage>()) sprite = &image->sprite;
    if (auto* raw = graphic.As<RawImage>()) sprite = &raw->texture;
    if (sprite && sprite->IsSet()) {
      key.content = sprite->name;
      Impl::SpriteEntry& entry = impl_->sprites[sprite->name];
      if (!entry.failed && entry.image.width == 0) {
        std::string error;
        std::string path = engine_.assets.PathOf<SpriteKind>(sprite->name);
        if (!LoadImage(path, entry.image, &error)) {
          entry.failed = true;
          impl_->ReportOnce(error + " (drawn as a plain colour)");
        }
      }
      if (!entry.failed && entry.texture == kNoTexture)
        entry.texture =
            renderer.CreateTexture(entry.image.width, entry.image.height, entry.image.rgba.data());
      texture = entry.texture;
    }
  }

  if (graphic.hasMesh_ && !graphic.dirty_ && key == graphic.built_ && texture == graphic.texture_)
    return;
  graphic.built_ = key;
  graphic.texture_ = texture;
  graphic.hasMesh_ = true;
  graphic.dirty_ = false;
  ++graphic.rebuilds_;

  std::vector<UiVertex>& mesh = graphic.mesh_;
  mesh.clear();
  Vec2 lo = -rect->pivot * rect->size_;
  Vec2 hi = lo + rect->size_;
  // Images are stored top row first, so v = 0 is the top edge.
  Vec2 uvLo(0, 1), uvHi(1, 0);
  bool effects = false;
  for (auto& c : object.Components()) effects = effects || c->As<UiMeshEffect>();
  if (text) {
    if (!textImage) return;
    Vec2 size(placed.z, placed.w);
    float x = 0, top = 0;
    switch (HorizontalOf(text->alignment)) {
      case TextHAlign::Left:
        x = lo.x;
        break;
      case TextHAlign::Center:
        x = (lo.x + hi.x - size.x) * 0.5f;
        break;
      case TextHAlign::Right:
        x = hi.x - size.x;
        break;
    }
    switch (RowOf(text->alignment)) {
      case 0:
        top = hi.y;
        break;
      case 1:
        top = (lo.y + hi.y + size.y) * 0.5f;
        break;
      default:
        top = lo.y + size.y;
        break;
    }
    // Whole pixels keep glyphs sharp when the rectangle sits on half pixels.
    lo = Vec2(std::round(x), std::round(top) - size.y);
    hi = lo + size;
    // The quad covers the ink alone, unless an effect shapes the whole text's quad: that one
    // keeps its corners, and the cut image stretches out to them through its clear border.
    const Vec2 ink(textImage->width, textImage->height);
    const Vec2 inkTopLeft(lo.x + static_cast<float>(placed.x), hi.y - static_cast<float>(placed.y));
    if (effects) {
      uvLo = Vec2(lo.x - inkTopLeft.x, inkTopLeft.y - lo.y) / ink;
      uvHi = Vec2(hi.x - inkTopLeft.x, inkTopLeft.y - hi.y) / ink;
    } else {
      lo = Vec2(inkTopLeft.x, inkTopLeft.y - ink.y);
      hi = Vec2(inkTopLeft.x + ink.x, inkTopLeft.y);
    }
  }
  const Mat4 world =
      onWorldCanvas ? glm::inverse(worldCanvas->Object().LocalToWorld()) * object.LocalToWorld()
                    : object.LocalToWorld();
  auto corner = [&](float x, float y, float u, float v) {
    Vec4 p = world * Vec4(x, y, 0, 1);
    return UiVertex{Vec2(p),
                    Vec2(u, v),
                    Channel(graphic.color.r),
                    Channel(graphic.color.g),
                    Channel(graphic.color.b),
                    Channel(graphic.color.a)};
  };
  UiVertex ll = corner(lo.x, lo.y, uvLo.x, uvLo.y), ul = corner(lo.x, hi.y, uvLo.x, uvHi.y);
  UiVertex ur = corner(hi.x, hi.y, uvHi.x, uvHi.y), lr = corner(hi.x, lo.y, uvHi.x, uvLo.y);
  mesh = {ll, ul, ur, ll, ur, lr};
  for (auto& c : object.Components())
    if (auto* effect = c->As<UiMeshEffect>()) effect->ModifyMesh(mesh);
}

void UiSystem::Submit(Renderer& renderer) {
  ++impl_->passes;
  Frame frame;
  LayOut(&frame);
  std::vector<WorldUiVertex>& placed = impl_->placed;
  for (auto& [graphic, sortKey, worldCanvas] : frame.graphics) {
    BuildMesh(*graphic, renderer, worldCanvas);
    if (graphic->mesh_.empty()) continue;
    if (!worldCanvas) {
      renderer.SubmitUi(graphic->texture_, graphic->mesh_, sortKey);
      continue;
    }
    const Mat4 toWorld = worldCanvas->CanvasToWorld();
    placed.clear();
    for (const UiVertex& v : graphic->mesh_)
      placed.push_back({Vec3(toWorld * Vec4(v.position, 0, 1)), v.uv, v.r, v.g, v.b, v.a});
    renderer.SubmitWorldUi(graphic->texture_, placed);
  }
  for (auto it = impl_->texts.begin(); it != impl_->texts.end();) {
    if (impl_->passes - it->second.lastUsed > kTextKeepPasses) {
      if (it->second.texture != kNoTexture) renderer.DestroyTexture(it->second.texture);
      it = impl_->texts.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace ls
