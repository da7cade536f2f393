/*
 * Stores shader parameters in three separate maps, one per kind, so the same name can hold a
 * texture, a float and a colour at once. Setters replace any earlier value, and getters fall back
 * to a default without adding an entry.
 */
#include "engine/material.h"

namespace engine {

// The name is read before the pointer is moved into the member, since the base is initialised
// first.
Material::Material(std::shared_ptr<Shader> shader)
    : Object(shader ? shader->GetName() : std::string()), shader_(std::move(shader)) {}

std::shared_ptr<Material> Material::Clone() const {
  auto copy = std::make_shared<Material>(shader_);
  copy->SetName(GetName() + " (Instance)");
  // Copies the map but not the textures, which both materials then share.
  copy->textures_ = textures_;
  copy->floats_ = floats_;
  copy->colors_ = colors_;
  return copy;
}

std::shared_ptr<Material> Material::DefaultSpriteMaterial() {
  // Made once, so a change to it shows in every holder.
  static const auto material = [] {
    auto m = std::make_shared<Material>(Shader::Find(Shader::kDefaultSpriteShader));
    m->SetName("Sprites-Default");
    return m;
  }();
  return material;
}

void Material::SetTexture(std::string_view name, std::shared_ptr<Texture2D> texture) {
  textures_.insert_or_assign(std::string(name), std::move(texture));
}

std::shared_ptr<Texture2D> Material::GetTexture(std::string_view name) const {
  auto it = textures_.find(name);
  return it == textures_.end() ? nullptr : it->second;
}

void Material::SetFloat(std::string_view name, float value) { floats_.insert_or_assign(std::string(name), value); }

float Material::GetFloat(std::string_view name) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? 0.0f : it->second;
}

void Material::SetColor(std::string_view name, const Color& color) {
  colors_.insert_or_assign(std::string(name), color);
}

Color Material::GetColor(std::string_view name) const {
  auto it = colors_.find(name);
  return it == colors_.end() ? Color::white() : it->second;
}

// A texture set to null still counts as present, though GetTexture returns null for it.
bool Material::HasProperty(std::string_view name) const {
  return textures_.count(name) || floats_.count(name) || colors_.count(name);
}

}  // namespace engine
