#pragma once
// A UI element showing a sprite stretched over its rectangle (nearest
// texel), or, without a sprite, its colour as a solid rectangle.

#include <memory>

#include "engine/sprite.h"
#include "engine/ui/graphic.h"

namespace engine {

class Image final : public Graphic {
  ENGINE_OBJECT_TYPE(Image, Graphic, "Engine.Image")

 public:
  Image() = default;

  const std::shared_ptr<Sprite>& sprite() const { return sprite_; }
  void SetSprite(std::shared_ptr<Sprite> sprite) { sprite_ = std::move(sprite); }

 protected:
  void PaintRect(const UIPaintTarget& target, const UIQuad& quad, const Rect& rect, Color32 tint) override;

 private:
  std::shared_ptr<Sprite> sprite_;
};

}  // namespace engine
