#pragma once
// A shader, found by name. The compositor draws sprites with plain tinted
// texels unless the material's shader carries a sprite program: a function
// that computes the sprite's pixels from the material's parameters, the way
// a shader on a graphics device would.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/color32.h"
#include "engine/object.h"

namespace engine {

class Material;
class SpriteRenderer;

class Shader final : public Object {
  ENGINE_OBJECT_TYPE(Shader, Object, "Engine.Shader")

 public:
  static constexpr std::string_view kDefaultSpriteShader = "Sprites/Default";

  // Receives the sprite's texels (its rect of the uploaded texture, bottom
  // row first, width × height) and may replace them.
  using SpriteProgram = std::function<void(const Material& material, const SpriteRenderer& renderer,
                                           std::vector<Color32>& pixels, int width, int height)>;

  explicit Shader(std::string name) : Object(std::move(name)) {}

  // Makes a shader and registers it under its name (replacing an earlier one).
  static std::shared_ptr<Shader> Create(std::string name);
  // The live shader registered under `name`, "Sprites/Default" included; null if none.
  static std::shared_ptr<Shader> Find(std::string_view name);

  void SetSpriteProgram(SpriteProgram program) { program_ = std::move(program); }
  const SpriteProgram& spriteProgram() const { return program_; }

 private:
  SpriteProgram program_;
};

}  // namespace engine
