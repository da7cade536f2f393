#pragma once
// A rectangle of a texture shown in the scene: its pivot sits at the owning
// object's position, and pixelsPerUnit texture pixels make one scene unit.

#include <memory>

#include "engine/object.h"
#include "engine/rect.h"
#include "engine/texture2d.h"
#include "engine/vector2.h"

namespace engine {

class Sprite final : public Object {
  ENGINE_OBJECT_TYPE(Sprite, Object, "Engine.Sprite")

 public:
  static constexpr float kDefaultPixelsPerUnit = 100.0f;

  // `rect` in texture pixels (from the bottom-left corner), `pivot` relative
  // to the rect (0..1 each, (0.5, 0.5) the centre). Throws
  // std::invalid_argument for a missing texture, a rect outside it or a
  // pixel density that is not positive.
  Sprite(std::shared_ptr<Texture2D> texture, const Rect& rect, const Vector2& pivot,
         float pixels_per_unit = kDefaultPixelsPerUnit);
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, const Rect& rect, const Vector2& pivot,
                                        float pixels_per_unit = kDefaultPixelsPerUnit) {
    return std::make_shared<Sprite>(std::move(texture), rect, pivot, pixels_per_unit);
  }

  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  const Rect& rect() const { return rect_; }
  const Vector2& normalizedPivot() const { return pivot_; }
  // The pivot in pixels from the rect's bottom-left corner.
  Vector2 pivot() const { return {pivot_.x * rect_.width, pivot_.y * rect_.height}; }
  float pixelsPerUnit() const { return pixels_per_unit_; }
  // The sprite's extent in scene units around its pivot.
  Rect localBounds() const;

 private:
  std::shared_ptr<Texture2D> texture_;
  Rect rect_;
  Vector2 pivot_;
  float pixels_per_unit_;
};

}  // namespace engine
