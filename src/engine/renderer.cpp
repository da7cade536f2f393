/*
 * Keeps a renderer's material either shared or its own, with owns_material_ recording which, so
 * the first material() call clones and later calls return that same copy.
 */
#include "engine/renderer.h"

#include "engine/transform.h"

namespace engine {

Renderer::Renderer() : material_(Material::DefaultSpriteMaterial()) {}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
  material_ = std::move(material);
  owns_material_ = false;
}

const std::shared_ptr<Material>& Renderer::material() {
  if (!owns_material_) {
    material_ = material_ ? material_->Clone() : std::make_shared<Material>(Shader::Find(Shader::kDefaultSpriteShader));
    owns_material_ = true;
  }
  return material_;
}

void Renderer::SetMaterial(std::shared_ptr<Material> material) {
  material_ = std::move(material);
  // A null material counts as not owned, so the next material() call builds a default one.
  owns_material_ = material_ != nullptr;
}

Bounds Renderer::bounds() const {
  auto t = transform();
  return Bounds(t ? t->position() : Vector3::zero(), Vector3::zero());
}

}  // namespace engine
