/*
 * Moves values between JSON and C++ fields, guided by the TypeInfo that each class declares.
 * ReadStruct matches JSON keys to fields and hands each value to a FieldCodec through
 * FieldInfo::Read; WriteStruct walks the same fields the other way. Bad input throws DataError,
 * and each enclosing struct puts its key in front of the message on the way out. References to
 * objects and components are only handed to the ReadContext here, with the address to fill, so the
 * target fields must not move before they are resolved.
 */
#include "platform/core/reflection.h"

#include <cstdio>
#include <cstdlib>

#include "platform/core/component.h"
#include "platform/core/scene_object.h"

namespace ls {

namespace {

// Set while a secret field reads its value, so that no message quotes it.
thread_local int secretReads = 0;

// The longest text, in bytes, that Describe returns. The helpers may run past it, which is how
// Describe learns that something was left out.
constexpr size_t kPreview = 60;

// Only the start of a long text can show in a preview.
void QuoteStart(const std::string& text, std::string& out) {
  // One character beyond the limit is enough to push `out` over it. The cut may split a UTF-8
  // sequence, which a strict dump would answer with an exception; the replace handler puts a
  // replacement character there.
  Json start = text.size() > kPreview ? Json(text.substr(0, kPreview + 1)) : Json(text);
  out += start.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Writes the compact dump of `value` until `out` passes the preview length. Each level writes
// at least one character, so the recursion stops within the preview, however deep the value.
void Preview(const Json& value, std::string& out) {
  if (out.size() > kPreview) return;
  if (value.is_array()) {
    out += '[';
    bool first = true;
    for (const Json& item : value) {
      // Leaving without the closing bracket does no harm: the text is already over the limit, so
      // Describe cuts its end off.
      if (out.size() > kPreview) return;
      if (!first) out += ',';
      first = false;
      Preview(item, out);
    }
    out += ']';
  } else if (value.is_object()) {
    out += '{';
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (out.size() > kPreview) return;
      if (!first) out += ',';
      first = false;
      QuoteStart(it.key(), out);
      out += ':';
      Preview(it.value(), out);
    }
    out += '}';
  } else if (value.is_string()) {
    QuoteStart(value.get_ref<const std::string&>(), out);
  } else {
    out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

}  // namespace

std::string Describe(const Json& value) {
  if (secretReads > 0) return "<redacted>";
  std::string text;
  Preview(value, text);
  // 57 bytes and the three dots make exactly 60.
  if (text.size() > kPreview) text = text.substr(0, kPreview - 3) + "...";
  return text;
}

bool IsIntegerIn(const Json& value, int64_t lo, int64_t hi) {
  // Unsigned values are compared as unsigned, because 18446744073709551615 read as int64_t would
  // turn into -1 and could pass. A negative `hi` rules them all out, and a `lo` of 0 or less needs
  // no check.
  if (value.is_number_unsigned())
    return hi >= 0 && value.get<uint64_t>() <= static_cast<uint64_t>(hi) &&
           (lo <= 0 || value.get<uint64_t>() >= static_cast<uint64_t>(lo));
  // Floats are refused even when whole: 3.0 is not an integer here.
  if (!value.is_number_integer()) return false;
  int64_t v = value.get<int64_t>();
  return v >= lo && v <= hi;
}

void FieldInfo::Read(void* object, const Json& value, ReadContext& ctx) const {
  if (!secret) {
    read(object, value, ctx);
    return;
  }
  // The destructor also runs when `read` throws, so later messages on this thread show their
  // values again. A count rather than a flag keeps the redaction on while secret fields are
  // nested.
  struct Redacting {
    Redacting() { ++secretReads; }
    ~Redacting() { --secretReads; }
  } redacting;
  read(object, value, ctx);
}

// The pointer leads into `fields`, so it holds only until that vector grows. With two fields of
// one name, the first is found.
const FieldInfo* TypeInfo::FindField(const std::string& fieldName) const {
  for (const FieldInfo& f : fields)
    if (f.name == fieldName) return &f;
  return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(const std::string& methodName) const {
  for (const MethodInfo& m : methods)
    if (m.name == methodName) return &m;
  return nullptr;
}

ComponentRegistry& ComponentRegistry::Global() {
  static ComponentRegistry registry;
  return registry;
}

void ComponentRegistry::Add(std::type_index type, std::unique_ptr<TypeInfo> info) {
  // Registering twice (tests install modules more than once) keeps the first description.
  if (byType_.count(type)) return;
  const TypeInfo* raw = info.get();
  // byType_ only borrows the description; byName_ takes ownership on the next line.
  byType_[type] = raw;
  byName_[info->name] = std::move(info);
}

const TypeInfo* ComponentRegistry::Find(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second.get();
}

const TypeInfo* ComponentRegistry::Find(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

// Fields that the JSON leaves out keep their present value, and those read before an error stay
// changed. A bad number deep inside gives a message such as: points: [2]: x: expected a number,
// got "a".
void ReadStruct(const TypeInfo& type, void* object, const Json& value, ReadContext& ctx) {
  if (!value.is_object()) throw DataError("expected an object, got " + Describe(value));
  for (auto it = value.begin(); it != value.end(); ++it) {
    const FieldInfo* f = type.FindField(it.key());
    if (!f) throw DataError(it.key() + ": unknown field");
    try {
      f->Read(object, it.value(), ctx);
    } catch (const DataError& e) {
      throw DataError(it.key() + ": " + e.what());
    }
  }
}

Json WriteStruct(const TypeInfo& type, const void* object, const WriteContext& ctx) {
  Json out = Json::object();
  // A secret's `write` is not even called. The JSON type keeps insertion order, so the output
  // follows the order of declaration.
  for (const FieldInfo& f : type.fields)
    out[f.name] = f.secret ? Json("<redacted>") : f.write(object, ctx);
  return out;
}

namespace {
// Whole results become JSON integers, so 2.0f is written as 2. Rounding applies to large values as
// well: 1234567 is written as 1234570.
Json Number(float v) {
  // Six significant digits keep dumps readable (0.1 rather than 0.10000000149011612).
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(v));
  double d = std::strtod(buf, nullptr);
  if (d == 0) d = 0;  // no "-0"
  if (d == static_cast<double>(static_cast<long long>(d)) && std::abs(d) < 1e15)
    return Json(static_cast<long long>(d));
  return Json(d);
}
}  // namespace

Json FieldCodec<float>::Write(float v, const WriteContext&) { return Number(v); }

// `out` must have room for `count` floats in a row; callers pass the address of a vector's x.
// Elements before a bad one are already stored when this throws.
void ReadFloats(const Json& v, float* out, int count, const char* what) {
  if (!v.is_array() || static_cast<int>(v.size()) != count)
    throw DataError(std::string("expected an array of ") + what + " numbers, got " + Describe(v));
  for (int i = 0; i < count; ++i) {
    if (!v[i].is_number())
      throw DataError(std::string("expected an array of ") + what + " numbers, got " +
                      Describe(v));
    out[i] = v[i].get<float>();
  }
}

Json FieldCodec<Vec2>::Write(Vec2 v, const WriteContext&) {
  return Json::array({Number(v.x), Number(v.y)});
}

Json FieldCodec<Vec3>::Write(Vec3 v, const WriteContext&) {
  return Json::array({Number(v.x), Number(v.y), Number(v.z)});
}

void FieldCodec<Quat>::Read(const Json& v, Quat& out, ReadContext&) {
  // Read into a local first, so a bad value leaves `out` as it was.
  Vec3 e;
  ReadFloats(v, &e.x, 3, "3");
  out = EulerToQuat(e);
}

// The angles may differ from those read, though the rotation is the same: a y of -90 comes back as
// 270.
Json FieldCodec<Quat>::Write(Quat v, const WriteContext& c) {
  return FieldCodec<Vec3>::Write(QuatToEuler(v), c);
}

void FieldCodec<Color>::Read(const Json& v, Color& out, ReadContext&) {
  // Channels left out keep 1, so three numbers give an opaque colour.
  float c[4] = {1, 1, 1, 1};
  if (!v.is_array() || (v.size() != 3 && v.size() != 4))
    throw DataError("expected a colour [r, g, b, a], got " + Describe(v));
  bool bytes = true;
  for (const Json& x : v) {
    if (!x.is_number()) throw DataError("expected a colour [r, g, b, a], got " + Describe(v));
    if (!x.is_number_integer()) bytes = false;
  }
  // Whole numbers above 1 are 8-bit channels: [255, 128, 0, 255].
  bool anyAboveOne = false;
  for (const Json& x : v) anyAboveOne |= x.get<double>() > 1.0;
  // [255, 128, 0] becomes 1, 0.502, 0, while [1, 1, 1] stays white because nothing is above 1. One
  // fractional number keeps the whole colour as it stands, so [1.5, 0, 0] remains brighter than 1.
  for (size_t i = 0; i < v.size(); ++i) {
    float f = v[i].get<float>();
    c[i] = (bytes && anyAboveOne) ? f / 255.0f : f;
  }
  out = {c[0], c[1], c[2], c[3]};
}

Json FieldCodec<Color>::Write(Color v, const WriteContext&) {
  return Json::array({Number(v.r), Number(v.g), Number(v.b), Number(v.a)});
}

void FieldCodec<Color32>::Read(const Json& v, Color32& out, ReadContext&) {
  if (!v.is_array() || (v.size() != 3 && v.size() != 4))
    throw DataError("expected a colour [r, g, b, a] of 0 to 255, got " + Describe(v));
  uint8_t c[4] = {255, 255, 255, 255};
  for (size_t i = 0; i < v.size(); ++i) {
    // Checked before the narrowing below, so 256 is an error and does not wrap to 0.
    if (!IsIntegerIn(v[i], 0, 255))
      throw DataError("expected a colour [r, g, b, a] of 0 to 255, got " + Describe(v));
    c[i] = static_cast<uint8_t>(v[i].get<int>());
  }
  out = {c[0], c[1], c[2], c[3]};
}

Json FieldCodec<Color32>::Write(Color32 v, const WriteContext&) {
  return Json::array({v.r, v.g, v.b, v.a});
}

void FieldCodec<ObjectRef>::Read(const Json& v, ObjectRef& out, ReadContext& ctx) {
  if (v.is_null()) {
    out = ObjectRef();
    return;
  }
  // rfind with start 0 can match only at the very beginning, so this tests the prefix.
  if (!v.is_string() || v.get<std::string>().rfind("@/", 0) != 0)
    throw DataError("expected a reference \"@/Path\" or null, got " + Describe(v));
  std::string ref = v.get<std::string>();
  if (ref.find('#') != std::string::npos)
    ref = ref.substr(0, ref.find('#'));  // "@/Path#Type" names the object too
  // `out` keeps its old value until the context fills it through this pointer.
  ctx.DeferObject(ref, &out);
}

Json FieldCodec<ObjectRef>::Write(const ObjectRef& v, const WriteContext& ctx) {
  SceneObject* o = v.Get();
  if (!o) return nullptr;
  return ctx.PathOf(o);
}

// `accepts` tells whether a component fits the field's type; it travels with the reference because
// the component itself is not looked up here.
void ReadComponentRef(const Json& v, ComponentRefBase& out, ReadContext& ctx,
                      std::function<bool(Component*)> accepts) {
  if (v.is_null()) {
    out.SetComponent(nullptr);
    return;
  }
  if (!v.is_string() || v.get<std::string>().rfind("@/", 0) != 0)
    throw DataError("expected a reference \"@/Path#Type\" or null, got " + Describe(v));
  std::string ref = v.get<std::string>();
  std::string typeName;
  // "@/Door#Mover" splits into "@/Door" and "Mover"; without a '#' the type name stays empty. An
  // unregistered type fails at once, while the error can still name the field being read.
  if (size_t hash = ref.find('#'); hash != std::string::npos) {
    typeName = ref.substr(hash + 1);
    ref = ref.substr(0, hash);
    if (!ComponentRegistry::Global().Find(typeName))
      throw DataError("unknown component type \"" + typeName + "\"");
  }
  ctx.DeferComponent(ref, typeName, std::move(accepts), &out);
}

Json WriteComponentRef(const ComponentRefBase& v, const WriteContext& ctx) {
  Component* c = v.GetComponent();
  if (!c) return nullptr;
  // The type is written even if the reference was read without one.
  return ctx.PathOf(&c->Object()) + "#" + c->TypeName();
}

void FieldCodec<TemplateRef>::Read(const Json& v, TemplateRef& out, ReadContext& ctx) {
  if (v.is_null()) {
    out.name.clear();
    return;
  }
  if (!v.is_string() || v.get<std::string>().rfind("template:", 0) != 0)
    throw DataError("expected \"template:NAME\" or null, got " + Describe(v));
  // 9 is the length of "template:". The name is stored straight away, as it needs no later
  // resolving.
  out.name = v.get<std::string>().substr(9);
  ctx.CheckTemplate(out.name);
}

// Null gives an empty name, which AssetRef counts as not set. With the prefix "audio",
// "audio:step" gives "step". The caller assigns the result, so its field is unchanged if this
// throws.
std::string ReadAssetName(const Json& v, const AssetKindInfo& kind, ReadContext& ctx) {
  if (v.is_null()) return {};
  std::string prefix = std::string(kind.prefix) + ":";
  if (!v.is_string() || v.get<std::string>().rfind(prefix, 0) != 0)
    throw DataError("expected \"" + prefix + "NAME\" or null, got " + Describe(v));
  std::string name = v.get<std::string>().substr(prefix.size());
  ctx.CheckAsset(kind, name);
  return name;
}

}  // namespace ls
