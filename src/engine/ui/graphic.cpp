/*
 * Maps an element's local axes into the frame and hands the subclass a quad and the final tint.
 * Nothing is painted without a RectTransform or when a point cannot be mapped.
 */
#include "engine/ui/graphic.h"

#include <cmath>

#include "engine/game_object.h"

namespace engine {

double UIQuad::ScaleX() const { return std::hypot(xx, xy); }
double UIQuad::ScaleY() const { return std::hypot(yx, yy); }

std::shared_ptr<RectTransform> Graphic::rectTransform() { return RectTransform::Of(gameObjectPtr()); }

void Graphic::Paint(const UIPaintTarget& target) {
  auto rt = rectTransform();
  if (!rt) return;
  Vector2 origin, x_end, y_end;
  if (!rt->LocalToScreen({0.0f, 0.0f, 0.0f}, origin) || !rt->LocalToScreen({1.0f, 0.0f, 0.0f}, x_end) ||
      !rt->LocalToScreen({0.0f, 1.0f, 0.0f}, y_end))
    return;
  // The axes are differences from the mapped origin, so they carry rotation and canvas scale. With
  // origin.x 100, x_end.x 102 and scale_x 0.5, ox is 50 and xx is 1.
  const UIQuad quad{origin.x * target.scale_x,
                    origin.y * target.scale_y,
                    (x_end.x - origin.x) * target.scale_x,
                    (x_end.y - origin.y) * target.scale_y,
                    (y_end.x - origin.x) * target.scale_x,
                    (y_end.y - origin.y) * target.scale_y};
  PaintRect(target, quad, rt->rect(), Color32::FromColor(color_ * state_tint_));
}

}  // namespace engine
