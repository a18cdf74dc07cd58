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

void RegisterRenderComponents() {
  ComponentRegistry& r = ComponentRegistry::Global();
  r.Register<MeshRenderer>("MeshRenderer");
  r.Register<Light>("Light");
  r.Register<PostProcessVolume>("PostProcessVolume");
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
