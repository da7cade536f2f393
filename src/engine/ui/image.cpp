/*
 * Fills an element's rectangle through detail::PaintQuad, giving it a function from local point to
 * colour: the flat tint without a sprite or texture, else the nearest texel times the tint.
 */
#include "engine/ui/image.h"

#include <algorithm>

#include "engine/detail/ui_paint.h"

namespace engine {

void Image::PaintRect(const UIPaintTarget& target, const UIQuad& quad, const Rect& rect, Color32 tint) {
  if (IsNull(sprite_) || IsNull(sprite_->texture())) {
    detail::PaintQuad(target, quad, rect, [tint](double, double) { return tint; });
    return;
  }
  const Texture2D& texture = *sprite_->texture();
  const std::vector<Color32>& texels = texture.uploadedPixels();
  const Rect area = sprite_->rect();
  const int x0 = static_cast<int>(area.x), y0 = static_cast<int>(area.y);
  const int w = std::max(1, static_cast<int>(area.width)), h = std::max(1, static_cast<int>(area.height));
  const bool plain = tint == Color32(255, 255, 255, 255);
  detail::PaintQuad(target, quad, rect, [&](double lx, double ly) {
    // The clamp keeps the rectangle's far edge on the last texel. With w 4, a fraction of 0.6
    // gives 2, while 1.0 gives 4 and is held at 3.
    const int i = std::clamp(static_cast<int>((lx - rect.xMin()) / rect.width * w), 0, w - 1);
    const int j = std::clamp(static_cast<int>((ly - rect.yMin()) / rect.height * h), 0, h - 1);
    const Color32 texel = texels[static_cast<std::size_t>(y0 + j) * texture.width() + x0 + i];
    return plain ? texel : detail::Tint(texel, tint);
  });
}

}  // namespace engine
