/*
 * Validates a sprite's texture, pixel density and rect on construction and converts its pixel
 * extent to scene units.
 */
#include "engine/sprite.h"

#include <fmt/format.h>

#include <stdexcept>

namespace engine {

Sprite::Sprite(std::shared_ptr<Texture2D> texture, const Rect& rect, const Vector2& pivot, float pixels_per_unit)
    : texture_(std::move(texture)), rect_(rect), pivot_(pivot), pixels_per_unit_(pixels_per_unit) {
  // Tests the member, as the parameter has already been moved from.
  if (!texture_) throw std::invalid_argument("Sprite.Create error[no texture]");
  // The negated comparison also rejects NaN, which a plain `<= 0` would let through; the rect test
  // below works the same way.
  if (!(pixels_per_unit > 0.0f))
    throw std::invalid_argument(
        fmt::format("Sprite.Create pixelsPerUnit[{}] error[must be positive]", pixels_per_unit));
  if (!(rect.width > 0.0f && rect.height > 0.0f && rect.x >= 0.0f && rect.y >= 0.0f &&
        rect.xMax() <= static_cast<float>(texture_->width()) && rect.yMax() <= static_cast<float>(texture_->height())))
    throw std::invalid_argument(fmt::format("Sprite.Create rect[{}, {}, {}, {}] error[outside the texture of {} x {}]",
                                            rect.x, rect.y, rect.width, rect.height, texture_->width(),
                                            texture_->height()));
}

// A rect of 200 x 100 with a centred pivot at 100 pixels per unit gives x -1, y -0.5, width 2,
// height 1.
Rect Sprite::localBounds() const {
  Vector2 p = pivot();
  return {-p.x / pixels_per_unit_, -p.y / pixels_per_unit_, rect_.width / pixels_per_unit_,
          rect_.height / pixels_per_unit_};
}

}  // namespace engine
