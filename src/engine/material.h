#pragma once
// A shader with its parameters: textures, floats and colours by name.
// Parameters that were never set read as none, 0 and white.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/color.h"
#include "engine/object.h"
#include "engine/shader.h"
#include "engine/texture2d.h"

namespace engine {

class Material final : public Object {
  ENGINE_OBJECT_TYPE(Material, Object, "Engine.Material")

 public:
  static constexpr std::string_view kMainTexture = "_MainTex";
  static constexpr std::string_view kMainColor = "_Color";

  explicit Material(std::shared_ptr<Shader> shader);
  // A copy with the same shader and parameters, named "<name> (Instance)".
  std::shared_ptr<Material> Clone() const;
  // The material sprite renderers share until one asks for its own.
  static std::shared_ptr<Material> DefaultSpriteMaterial();

  const std::shared_ptr<Shader>& shader() const { return shader_; }
  void SetShader(std::shared_ptr<Shader> shader) { shader_ = std::move(shader); }

  std::shared_ptr<Texture2D> mainTexture() const { return GetTexture(kMainTexture); }
  void SetMainTexture(std::shared_ptr<Texture2D> texture) { SetTexture(kMainTexture, std::move(texture)); }
  Color color() const { return GetColor(kMainColor); }
  void SetColor(const Color& color) { SetColor(kMainColor, color); }

  void SetTexture(std::string_view name, std::shared_ptr<Texture2D> texture);
  std::shared_ptr<Texture2D> GetTexture(std::string_view name) const;
  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name) const;
  void SetInt(std::string_view name, int value) { SetFloat(name, static_cast<float>(value)); }
  int GetInt(std::string_view name) const { return static_cast<int>(GetFloat(name)); }
  void SetColor(std::string_view name, const Color& color);
  Color GetColor(std::string_view name) const;
  bool HasProperty(std::string_view name) const;

  const std::map<std::string, float, std::less<>>& floats() const { return floats_; }

 private:
  std::shared_ptr<Shader> shader_;
  std::map<std::string, std::shared_ptr<Texture2D>, std::less<>> textures_;
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, Color, std::less<>> colors_;
};

}  // namespace engine
