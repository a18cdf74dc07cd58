#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "platform/render/render.h"

namespace ls {

void MeshRenderer::Reflect(TypeBuilder<MeshRenderer>& t) {
  t.Field("mesh", &MeshRenderer::mesh);
  t.Field("material", &MeshRenderer::material);
}

Material* MeshRenderer::GetMaterial() const {
  // The cache keeps the per-frame draw list free of name look-ups.
  if (materialCacheName_ != material.name || (!materialCache_ && !material.name.empty())) {
    materialCacheName_ = material.name;
    materialCache_ = FindMaterial(GetEngine(), material.name);
  }
  return materialCache_;
}

const MeshData* MeshRenderer::GetMesh() const {
  if (meshCacheName_ != mesh.name || (!meshCache_ && !mesh.name.empty())) {
    meshCacheName_ = mesh.name;
    auto* render = GetEngine().GetSystem<RenderSystem>();
    meshCache_ = render ? render->Assets().FindMesh(mesh.name) : nullptr;
  }
  return meshCache_;
}

void Light::Reflect(TypeBuilder<Light>& t) {
  t.Enum("kind", &Light::kind, {"directional"});
  t.Field("color", &Light::color);
  t.Field("intensity", &Light::intensity);
}

void PostProcessVolume::Reflect(TypeBuilder<PostProcessVolume>& t) {
  t.Field("profile", &PostProcessVolume::profile);
}

PostProfile* PostProcessVolume::GetProfile() const {
  return FindProfile(GetEngine(), profile.name);
}

void PostProcessVolume::WriteDumpState(Json& fields, const WriteContext& ctx) const {
  const PostProfile* p = GetProfile();
  if (!p) return;
  fields["chromaticAberration"] = FieldCodec<float>::Write(p->chromaticAberration, ctx);
  fields["vignette"] = FieldCodec<float>::Write(p->vignette, ctx);
  fields["colorFilter"] = FieldCodec<Color>::Write(p->colorFilter, ctx);
}

namespace {

// A number field that refuses values outside [lo, hi] (and NaN) with its range, so a typo in a
// scene file is caught where it is rather than drawn as nonsense.
template <class T>
void NumberIn(TypeBuilder<T>& t, const char* name, float T::*member, float lo, float hi,
              const char* range) {
  FieldInfo& f = t.Field(name, member);
  std::string expected = std::string("expected a number ") + range + ", got ";
  f.read = [member, lo, hi, expected](void* object, const Json& value, ReadContext& ctx) {
    float v = 0;
    FieldCodec<float>::Read(value, v, ctx);
    if (!(v >= lo && v <= hi)) throw DataError(expected + Describe(value));
    static_cast<T*>(object)->*member = v;
  };
}

constexpr float kFar = 1e6f;  // further than any level reaches

}  // namespace

void Atmosphere::Reflect(TypeBuilder<Atmosphere>& t) {
  t.Field("skyColor", &Atmosphere::skyColor);
  t.Field("horizonColor", &Atmosphere::horizonColor);
  t.Field("sunColor", &Atmosphere::sunColor);
  NumberIn(t, "sunSize", &Atmosphere::sunSize, 0, kMaxSunSize, "from 0 to 45 (degrees)");
  t.Field("fogColor", &Atmosphere::fogColor);
  NumberIn(t, "fogStart", &Atmosphere::fogStart, 0, kFar, "from 0 to 1000000");
  NumberIn(t, "fogEnd", &Atmosphere::fogEnd, 0, kFar, "from 0 to 1000000");
}

void BlobShadow::Reflect(TypeBuilder<BlobShadow>& t) {
  NumberIn(t, "radius", &BlobShadow::radius, 0, 1000, "from 0 to 1000");
  NumberIn(t, "opacity", &BlobShadow::opacity, 0, 1, "from 0 to 1");
  t.Field("follow", &BlobShadow::follow);
  NumberIn(t, "fadeHeight", &BlobShadow::fadeHeight, 0.001f, 1000, "from 0.001 to 1000");
}

bool BlobShadow::Disc(BlobShadowInstance& out) const {
  const Vec3 ground = Object().Position();
  Vec3 over = ground;
  if (SceneObject* f = follow.Get()) over = f->Position();
  // Rising off the ground, the disc shrinks to half and fades out by fadeHeight.
  const float rise = std::clamp((over.y - ground.y) / fadeHeight, 0.0f, 1.0f);
  const float alpha = opacity * (1 - rise);
  const float size = radius * (1 - 0.5f * rise);
  if (!(alpha > 0) || !(size > 0)) return false;
  // Lifted a little: on the ground itself the disc would flicker through it.
  out = {Vec3(over.x, ground.y + 0.01f, over.z), size, alpha};
  return true;
}

void ParticleBurst::Reflect(TypeBuilder<ParticleBurst>& t) {
  t.Field("count", &ParticleBurst::count);
  t.Field("lifetime", &ParticleBurst::lifetime);
  t.Field("speed", &ParticleBurst::speed);
  t.Field("spread", &ParticleBurst::spread);
  t.Field("size", &ParticleBurst::size);
  t.Field("startColor", &ParticleBurst::startColor);
  t.Field("endColor", &ParticleBurst::endColor);
  t.Field("gravity", &ParticleBurst::gravity);
  t.Field("playOnAwake", &ParticleBurst::playOnAwake);
  t.Method("Play", &ParticleBurst::Play);
}

ParticleBurst::~ParticleBurst() {
  Unlist();
}

// On the first frame rather than when enabled: a copy that game code places right after making
// it bursts where it was put, not where its template stood.
void ParticleBurst::OnFirstFrame() {
  if (playOnAwake) Play();
}

// Particles of a switched-off effect would hang in the air where it was left.
void ParticleBurst::OnDisabled() {
  Unlist();
}

void ParticleBurst::OnDestroyed() {
  Unlist();
}

void ParticleBurst::Unlist() {
  particles_.clear();
  if (!listedIn_) return;
  std::erase(listedIn_->liveBursts_, this);
  listedIn_ = nullptr;
}

void ParticleBurst::Play() {
  if (!IsActiveAndEnabled()) return;
  auto* render = GetEngine().GetSystem<RenderSystem>();
  if (!render) return;
  const int n = std::clamp(count, 0, kMaxCount);
  if (n == 0 || !(lifetime > 0)) return;
  // The angle off the axis is drawn evenly rather than the area of the cap, which keeps more of
  // the burst near its axis: a spray with a core, not a hollow ring.
  const float cone = std::isfinite(spread) ? std::clamp(spread, 0.0f, 180.0f) : 0.0f;
  const Vec3 origin = Object().Position();
  const Quat rotation = Object().Rotation();
  Random& random = GetEngine().random;
  particles_.reserve(particles_.size() + static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    float off = glm::radians(random.Range(0.0f, cone));
    float around = random.Range(0.0f, glm::two_pi<float>());
    float r = std::sin(off);
    Vec3 direction(r * std::cos(around), r * std::sin(around), std::cos(off));
    particles_.push_back({origin, rotation * direction * speed, 0.0f});
  }
  if (!listedIn_) {
    listedIn_ = render;
    render->liveBursts_.push_back(this);
  }
}

void ParticleBurst::WriteDumpState(Json& fields, const WriteContext& ctx) const {
  fields["liveParticles"] = FieldCodec<int>::Write(LiveParticles(), ctx);
}

void RegisterRenderComponents() {
  ComponentRegistry& r = ComponentRegistry::Global();
  r.Register<MeshRenderer>("MeshRenderer");
  r.Register<Light>("Light");
  r.Register<PostProcessVolume>("PostProcessVolume");
  r.Register<ParticleBurst>("ParticleBurst");
  r.Register<Atmosphere>("Atmosphere");
  r.Register<BlobShadow>("BlobShadow");
  BuiltInAssets::Global().Add(MeshKind::prefix, BuiltInMeshNames());
}

Material* FindMaterial(const Engine& engine, const std::string& name) {
  auto* render = engine.GetSystem<RenderSystem>();
  return render ? render->Assets().FindMaterial(name) : nullptr;
}

PostProfile* FindProfile(const Engine& engine, const std::string& name) {
  auto* render = engine.GetSystem<RenderSystem>();
  return render ? render->Assets().FindProfile(name) : nullptr;
}

}  // namespace ls
