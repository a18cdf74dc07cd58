// Field declarations of the UI components, the click binding and its file notation.
#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/ui/ui.h"

namespace ls {

namespace {
const std::vector<std::string> kAlignmentNames = {"upperLeft",  "upperCenter", "upperRight",
                                                  "middleLeft", "center",      "middleRight",
                                                  "lowerLeft",  "lowerCenter", "lowerRight"};
}  // namespace

void Canvas::Reflect(TypeBuilder<Canvas>& t) {
  t.Field("sortOrder", &Canvas::sortOrder);
  t.Enum("space", &Canvas::space, {"screen", "world"});
  t.Field("pixelsPerUnit", &Canvas::pixelsPerUnit);
  t.Field("referenceShortSide", &Canvas::referenceShortSide);
}

Mat4 Canvas::CanvasToWorld() const {
  // Bad data must not turn the canvas inside out or into nothing.
  float ppu = std::isfinite(pixelsPerUnit) && pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f;
  // A reader facing the canvas looks along its -forward; their right is the object's -x.
  return Object().LocalToWorld() * glm::scale(Mat4(1), Vec3(-1 / ppu, 1 / ppu, 1 / ppu));
}

void UiRect::Reflect(TypeBuilder<UiRect>& t) {
  t.Field("anchorMin", &UiRect::anchorMin);
  t.Field("anchorMax", &UiRect::anchorMax);
  t.Field("pivot", &UiRect::pivot);
  t.Field("anchoredPosition", &UiRect::anchoredPosition);
  t.Field("sizeDelta", &UiRect::sizeDelta);
}

void UiImage::Reflect(TypeBuilder<UiImage>& t) {
  t.Field("color", &UiImage::color);
  t.Field("sprite", &UiImage::sprite);
}

void RawImage::Reflect(TypeBuilder<RawImage>& t) {
  t.Field("color", &RawImage::color);
  t.Field("texture", &RawImage::texture);
}

void TextElement::Reflect(TypeBuilder<TextElement>& t) {
  t.Field("text", &TextElement::text);
  t.Field("font", &TextElement::font);
  t.Field("fontSize", &TextElement::fontSize);
  t.Field("color", &TextElement::color);
  FieldInfo& f = t.Enum("alignment", &TextElement::alignment, kAlignmentNames);
  // Files written for engines that say "left"/"right" for the middle row still read.
  auto strict = f.read;
  f.read = [strict](void* object, const Json& value, ReadContext& ctx) {
    if (value == "left") return strict(object, Json("middleLeft"), ctx);
    if (value == "right") return strict(object, Json("middleRight"), ctx);
    strict(object, value, ctx);
  };
}

void Button::Reflect(TypeBuilder<Button>& t) {
  t.Field("onClick", &Button::onClick);
}

int Button::AddClickListener(std::function<void()> listener) {
  listeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void Button::RemoveClickListener(int id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void Button::Click() {
  std::weak_ptr<const int> alive = Life();
  if (onClick.target.GetComponent() || !onClick.method.empty()) onClick.Invoke();
  // The call may have destroyed this button's object (a scene button loads a scene at the end of
  // the frame, a retry button hides itself); listeners run only while the button lives.
  if (alive.expired()) return;
  auto listeners = listeners_;
  for (auto& [id, listener] : listeners) listener();
}

bool MethodCall::Invoke() const {
  Component* c = target.GetComponent();
  if (!c) {
    Log::Warning("click on a button whose target is gone (method \"" + method + "\")");
    return false;
  }
  const MethodInfo* m = c->Type().FindMethod(method);
  if (!m) {
    // Only code can get here: files are checked when they are read.
    Log::Warning(c->TypeName() + " has no method \"" + method + "\"");
    return false;
  }
  m->call(static_cast<void*>(c));
  return true;
}

void FieldCodec<MethodCall>::Read(const Json& v, MethodCall& out, ReadContext& ctx) {
  static const char* kShape = R"(expected {"target": "@/Path#Type", "method": "Name"} or null)";
  if (v.is_null()) {
    out = MethodCall{};
    return;
  }
  if (!v.is_object()) throw DataError(std::string(kShape) + ", got " + Describe(v));
  for (auto it = v.begin(); it != v.end(); ++it)
    if (it.key() != "target" && it.key() != "method") throw DataError(it.key() + ": unknown field");
  if (!v.contains("method") || !v["method"].is_string() || v["method"].get<std::string>().empty())
    throw DataError("method: expected the name of an operation, got " +
                    (v.contains("method") ? Describe(v["method"]) : std::string("nothing")));
  if (!v.contains("target") || v["target"].is_null())
    throw DataError("target: expected a reference \"@/Path#Type\", got nothing");
  std::string method = v["method"].get<std::string>();
  const Json& target = v["target"];
  if (target.is_string()) {
    const std::string& ref = target.get<std::string>();
    if (size_t hash = ref.find('#'); hash != std::string::npos) {
      std::string typeName = ref.substr(hash + 1);
      const TypeInfo* type = ComponentRegistry::Global().Find(typeName);
      if (type && !type->FindMethod(method))
        throw DataError("method: " + typeName + " has no method \"" + method + "\"");
    }
  }
  out.method = method;
  try {
    // Without "#Type" the first component on the object that declares the method is the target.
    ReadComponentRef(target, out.target, ctx,
                     [method](Component* c) { return c->Type().FindMethod(method) != nullptr; });
  } catch (const DataError& e) {
    throw DataError(std::string("target: ") + e.what());
  }
}

Json FieldCodec<MethodCall>::Write(const MethodCall& v, const WriteContext& ctx) {
  if (v.method.empty() && !v.target.GetComponent()) return nullptr;
  Json j = Json::object();
  j["target"] = WriteComponentRef(v.target, ctx);
  j["method"] = v.method;
  return j;
}

void RegisterUiComponents() {
  ComponentRegistry& r = ComponentRegistry::Global();
  if (r.Find("UiRect")) return;
  r.Register<Canvas>("Canvas");
  r.Register<UiRect>("UiRect");
  r.Register<UiImage>("Image");
  r.Register<RawImage>("RawImage");
  r.Register<TextElement>("TextElement");
  r.Register<Button>("Button");
}

}  // namespace ls
