#pragma once
// Shows a sprite at its object's position, tinted by a colour.

#include <memory>

#include "engine/color.h"
#include "engine/renderer.h"
#include "engine/sprite.h"

namespace engine {

class SpriteRenderer final : public Renderer {
  ENGINE_OBJECT_TYPE(SpriteRenderer, Renderer, "Engine.SpriteRenderer")

 public:
  SpriteRenderer() = default;

  const std::shared_ptr<Sprite>& sprite() const { return sprite_; }
  void SetSprite(std::shared_ptr<Sprite> sprite) { sprite_ = std::move(sprite); }
  // Multiplies every texel; white leaves the sprite as it is.
  const Color& color() const { return color_; }
  void SetColor(const Color& color) { color_ = color; }
  // Mirror the sprite about its pivot.
  bool flipX() const { return flip_x_; }
  void SetFlipX(bool flip) { flip_x_ = flip; }
  bool flipY() const { return flip_y_; }
  void SetFlipY(bool flip) { flip_y_ = flip; }

  // The box around the sprite's quad as the compositor places it (flips and
  // the object's rotation and scale included); z is the object's.
  Bounds bounds() const override;

 private:
  std::shared_ptr<Sprite> sprite_;
  Color color_ = Color::white();
  bool flip_x_ = false;
  bool flip_y_ = false;
};

}  // namespace engine
