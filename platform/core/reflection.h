#pragma once
// Field reflection: one declaration per class lists its public fields in declaration order.
// The scene loader, the --set overrides and the state dump all read the same declaration, so a
// field that loads is a field that dumps.
//
//   class Mover : public ls::Component {
//    public:
//     float speed = 2;
//     ls::ObjectRef target;
//     static void Reflect(ls::TypeBuilder<Mover>& t) {
//       t.Field("speed", &Mover::speed);
//       t.Field("target", &Mover::target);
//     }
//   };
//   ls::ComponentRegistry::Global().Register<Mover>("Mover");
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/assets.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace ls {

using Json = nlohmann::ordered_json;

class Component;
class SceneObject;
class Engine;
struct TypeInfo;

// Bad data in a file: caught by the loader, which adds the file and the JSON location.
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a field needs from the loader while it reads: references are resolved after the whole
// file is read, so codecs only record them.
class ReadContext {
 public:
  virtual ~ReadContext() = default;
  virtual void DeferObject(const std::string& reference, ObjectRef* out) = 0;
  // `wanted` is the field's component type; `typeName` the "#Type" of the reference, or empty.
  virtual void DeferComponent(const std::string& reference, const std::string& typeName,
                              std::function<bool(Component*)> accepts,
                              ComponentRefBase* out) = 0;
  virtual void CheckTemplate(const std::string& name) = 0;
  virtual void CheckAsset(const AssetKindInfo& kind, const std::string& name) = 0;
};

class WriteContext {
 public:
  virtual ~WriteContext() = default;
  // The current path of an object, or "" when it is gone.
  virtual std::string PathOf(const SceneObject* object) const = 0;
};

// The "got ..." part of a message: a short preview, built without walking the whole value, and
// "<redacted>" while a secret field is read.
std::string Describe(const Json& value);
// True for a JSON integer from lo to hi, compared without narrowing: 4294967297 is out of the
// range of a layer, not layer 1.
bool IsIntegerIn(const Json& value, int64_t lo, int64_t hi);

template <class T, class Enable = void>
struct FieldCodec;

// Optional: specialise to give an enumeration its names in files (index = underlying value).
template <class E>
struct EnumNames;

struct FieldInfo {
  std::string name;
  bool secret = false;
  std::function<void(void* object, const Json& value, ReadContext& ctx)> read;
  std::function<Json(const void* object, const WriteContext& ctx)> write;

  FieldInfo& Secret() {
    secret = true;
    return *this;
  }
  // Reads through `read`; a secret's rejected value is never quoted in the DataError (a key
  // given as a number would otherwise reach the log and the dump).
  void Read(void* object, const Json& value, ReadContext& ctx) const;
};

struct MethodInfo {
  std::string name;
  std::function<void(void* object)> call;
};

struct TypeInfo {
  std::string name;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
  std::function<std::unique_ptr<Component>()> create;  // components only
  // Which per-frame steps the type has its own code for: the engine calls only those.
  bool hasFixedStep = true;
  bool hasFirstFrame = true;
  bool hasFrame = true;
  bool hasAfterFrame = true;
  // Whether this type is a T, by the slot Component::As gives each T: -1 not asked yet.
  mutable std::vector<int8_t> kinds;
  std::function<bool(const Component*)> isInstance;     // components only

  const FieldInfo* FindField(const std::string& fieldName) const;
  const MethodInfo* FindMethod(const std::string& methodName) const;
};

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  template <class F, class C>
  FieldInfo& Field(std::string name, F C::*member) {
    static_assert(std::is_base_of_v<C, T>, "the field belongs to another class");
    FieldInfo f;
    f.name = std::move(name);
    f.read = [member](void* object, const Json& value, ReadContext& ctx) {
      FieldCodec<F>::Read(value, static_cast<T*>(object)->*member, ctx);
    };
    f.write = [member](const void* object, const WriteContext& ctx) {
      return FieldCodec<F>::Write(static_cast<const T*>(object)->*member, ctx);
    };
    info_.fields.push_back(std::move(f));
    return info_.fields.back();
  }

  // An enumeration written by name; names[i] is the value i.
  template <class E, class C>
  FieldInfo& Enum(std::string name, E C::*member, std::vector<std::string> names) {
    static_assert(std::is_enum_v<E>);
    FieldInfo f;
    f.name = std::move(name);
    auto shared = std::make_shared<std::vector<std::string>>(std::move(names));
    f.read = [member, shared](void* object, const Json& value, ReadContext&) {
      if (value.is_string()) {
        for (size_t i = 0; i < shared->size(); ++i) {
          if ((*shared)[i] == value.get<std::string>()) {
            static_cast<T*>(object)->*member = static_cast<E>(i);
            return;
          }
        }
      }
      std::string all;
      for (const std::string& n : *shared) all += (all.empty() ? "\"" : ", \"") + n + "\"";
      throw DataError("expected one of " + all + ", got " + Describe(value));
    };
    f.write = [member, shared](const void* object, const WriteContext&) -> Json {
      size_t i = static_cast<size_t>(static_cast<const T*>(object)->*member);
      return i < shared->size() ? Json((*shared)[i]) : Json(static_cast<int>(i));
    };
    info_.fields.push_back(std::move(f));
    return info_.fields.back();
  }

  // An operation that scene data may call (a button's click, an animation event).
  template <class C>
  void Method(std::string name, void (C::*method)()) {
    static_assert(std::is_base_of_v<C, T>);
    info_.methods.push_back(
        {std::move(name), [method](void* object) { (static_cast<T*>(object)->*method)(); }});
  }

 private:
  TypeInfo& info_;
};

template <class S>
concept Reflectable = requires(TypeBuilder<S>& b) { S::Reflect(b); };

// The description of a plain struct (not a component) that has its own Reflect.
template <class S>
const TypeInfo& StructType() {
  static const TypeInfo info = [] {
    TypeInfo t;
    TypeBuilder<S> b(t);
    S::Reflect(b);
    return t;
  }();
  return info;
}

void ReadStruct(const TypeInfo& type, void* object, const Json& value, ReadContext& ctx);
Json WriteStruct(const TypeInfo& type, const void* object, const WriteContext& ctx);

class ComponentRegistry {
 public:
  static ComponentRegistry& Global();

  template <class T>
  void Register(const std::string& name) {
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    TypeBuilder<T> builder(*info);
    T::Reflect(builder);
    info->create = [] { return std::unique_ptr<Component>(new T()); };
    info->isInstance = [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; };
    // A step that no class between Component and T declares is Component's empty one.
    using Step = void (Component::*)();
    info->hasFixedStep = !std::is_same_v<decltype(&T::OnFixedStep), Step>;
    info->hasFirstFrame = !std::is_same_v<decltype(&T::OnFirstFrame), Step>;
    info->hasFrame = !std::is_same_v<decltype(&T::OnFrame), Step>;
    info->hasAfterFrame = !std::is_same_v<decltype(&T::OnAfterFrame), Step>;
    Add(std::type_index(typeid(T)), std::move(info));
  }

  const TypeInfo* Find(const std::string& name) const;
  const TypeInfo* Find(std::type_index type) const;
  template <class T>
  const TypeInfo& Of() const {
    const TypeInfo* info = Find(std::type_index(typeid(T)));
    assert(info && "component type was never registered");
    return *info;
  }

 private:
  void Add(std::type_index type, std::unique_ptr<TypeInfo> info);
  std::map<std::string, std::unique_ptr<TypeInfo>> byName_;
  std::map<std::type_index, const TypeInfo*> byType_;
};

// ---- codecs ----------------------------------------------------------------------------------

template <>
struct FieldCodec<bool> {
  static void Read(const Json& v, bool& out, ReadContext&) {
    if (!v.is_boolean()) throw DataError("expected true or false, got " + Describe(v));
    out = v.get<bool>();
  }
  static Json Write(bool v, const WriteContext&) { return v; }
};

template <>
struct FieldCodec<int> {
  static void Read(const Json& v, int& out, ReadContext&) {
    bool whole = v.is_number_integer() ||
                 (v.is_number_float() && std::floor(v.get<double>()) == v.get<double>());
    if (!whole) throw DataError("expected an integer, got " + Describe(v));
    double d = v.get<double>();
    if (d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
      throw DataError("integer out of range: " + Describe(v));
    out = static_cast<int>(d);
  }
  static Json Write(int v, const WriteContext&) { return v; }
};

template <>
struct FieldCodec<float> {
  static void Read(const Json& v, float& out, ReadContext&) {
    if (!v.is_number()) throw DataError("expected a number, got " + Describe(v));
    out = v.get<float>();
  }
  static Json Write(float v, const WriteContext&);
};

template <>
struct FieldCodec<std::string> {
  static void Read(const Json& v, std::string& out, ReadContext&) {
    if (v.is_null()) {
      out.clear();
      return;
    }
    if (!v.is_string()) throw DataError("expected a text, got " + Describe(v));
    out = v.get<std::string>();
  }
  static Json Write(const std::string& v, const WriteContext&) { return v; }
};

void ReadFloats(const Json& v, float* out, int count, const char* what);

template <>
struct FieldCodec<Vec2> {
  static void Read(const Json& v, Vec2& out, ReadContext&) { ReadFloats(v, &out.x, 2, "2"); }
  static Json Write(Vec2 v, const WriteContext& c);
};

template <>
struct FieldCodec<Vec3> {
  static void Read(const Json& v, Vec3& out, ReadContext&) { ReadFloats(v, &out.x, 3, "3"); }
  static Json Write(Vec3 v, const WriteContext& c);
};

template <>
struct FieldCodec<Quat> {
  static void Read(const Json& v, Quat& out, ReadContext&);
  static Json Write(Quat v, const WriteContext& c);
};

template <>
struct FieldCodec<Color> {
  static void Read(const Json& v, Color& out, ReadContext&);
  static Json Write(Color v, const WriteContext& c);
};

template <>
struct FieldCodec<Color32> {
  static void Read(const Json& v, Color32& out, ReadContext&);
  static Json Write(Color32 v, const WriteContext& c);
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static void Read(const Json& v, E& out, ReadContext&) {
    const auto& names = EnumNames<E>::names;
    if (v.is_string())
      for (size_t i = 0; i < std::size(names); ++i)
        if (v.get<std::string>() == names[i]) {
          out = static_cast<E>(i);
          return;
        }
    throw DataError("expected a name of the enumeration, got " + Describe(v));
  }
  static Json Write(E v, const WriteContext&) {
    const auto& names = EnumNames<E>::names;
    size_t i = static_cast<size_t>(v);
    return i < std::size(names) ? Json(names[i]) : Json(static_cast<int>(i));
  }
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static void Read(const Json& v, std::vector<T>& out, ReadContext& ctx) {
    if (v.is_null()) {
      out.clear();
      return;
    }
    if (!v.is_array()) throw DataError("expected a list, got " + Describe(v));
    // Size first, then read in place: deferred references keep pointers to the elements.
    out.clear();
    out.resize(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      try {
        FieldCodec<T>::Read(v[i], out[i], ctx);
      } catch (const DataError& e) {
        throw DataError("[" + std::to_string(i) + "]: " + e.what());
      }
    }
  }
  static Json Write(const std::vector<T>& v, const WriteContext& ctx) {
    Json a = Json::array();
    for (const T& item : v) a.push_back(FieldCodec<T>::Write(item, ctx));
    return a;
  }
};

template <class T, size_t N>
struct FieldCodec<std::array<T, N>> {
  static void Read(const Json& v, std::array<T, N>& out, ReadContext& ctx) {
    if (!v.is_array() || v.size() != N)
      throw DataError("expected a list of " + std::to_string(N) + ", got " + Describe(v));
    for (size_t i = 0; i < N; ++i) {
      try {
        FieldCodec<T>::Read(v[i], out[i], ctx);
      } catch (const DataError& e) {
        throw DataError("[" + std::to_string(i) + "]: " + e.what());
      }
    }
  }
  static Json Write(const std::array<T, N>& v, const WriteContext& ctx) {
    Json a = Json::array();
    for (const T& item : v) a.push_back(FieldCodec<T>::Write(item, ctx));
    return a;
  }
};

template <>
struct FieldCodec<ObjectRef> {
  static void Read(const Json& v, ObjectRef& out, ReadContext& ctx);
  static Json Write(const ObjectRef& v, const WriteContext& ctx);
};

void ReadComponentRef(const Json& v, ComponentRefBase& out, ReadContext& ctx,
                      std::function<bool(Component*)> accepts);
Json WriteComponentRef(const ComponentRefBase& v, const WriteContext& ctx);

template <class T>
struct FieldCodec<ComponentRef<T>> {
  static void Read(const Json& v, ComponentRef<T>& out, ReadContext& ctx) {
    ReadComponentRef(v, out, ctx, [](Component* c) { return dynamic_cast<T*>(c) != nullptr; });
  }
  static Json Write(const ComponentRef<T>& v, const WriteContext& ctx) {
    return WriteComponentRef(v, ctx);
  }
};

template <>
struct FieldCodec<TemplateRef> {
  static void Read(const Json& v, TemplateRef& out, ReadContext& ctx);
  static Json Write(const TemplateRef& v, const WriteContext&) {
    return v.IsSet() ? Json("template:" + v.name) : Json(nullptr);
  }
};

std::string ReadAssetName(const Json& v, const AssetKindInfo& kind, ReadContext& ctx);

template <class K>
struct FieldCodec<AssetRef<K>> {
  static void Read(const Json& v, AssetRef<K>& out, ReadContext& ctx) {
    out.name = ReadAssetName(v, AssetKindInfo::Of<K>(), ctx);
  }
  static Json Write(const AssetRef<K>& v, const WriteContext&) {
    return v.IsSet() ? Json(std::string(K::prefix) + ":" + v.name) : Json(nullptr);
  }
};

template <Reflectable S>
struct FieldCodec<S> {
  static void Read(const Json& v, S& out, ReadContext& ctx) {
    ReadStruct(StructType<S>(), &out, v, ctx);
  }
  static Json Write(const S& v, const WriteContext& ctx) {
    return WriteStruct(StructType<S>(), &v, ctx);
  }
};

}  // namespace ls
