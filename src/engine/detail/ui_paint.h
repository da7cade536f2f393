/*
 * Works backwards from the frame: the rectangle's corners go through the quad only to bound the
 * pixels to visit, then each pixel centre is mapped back to rectangle coordinates to decide
 * coverage and ask `shade` for the colour.
 */
#pragma once
// Filling a UI element's rectangle (internal): every frame pixel whose
// centre maps into the rectangle gets the element's colour there, blended
// over what is below.

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/detail/pixel_blend.h"
#include "engine/rect.h"
#include "engine/ui/graphic.h"

namespace engine::detail {

template <class Shade>
void PaintQuad(const UIPaintTarget& target, const UIQuad& quad, const Rect& rect, Shade&& shade) {
  // A zero determinant means the quad flattens the rectangle to a line or point and has no
  // inverse; the negated comparison also rejects NaN.
  const double det = quad.xx * quad.yy - quad.yx * quad.xy;
  if (!(std::fabs(det) > 1e-12) || rect.width <= 0.0f || rect.height <= 0.0f) return;
  double min_x = 1e300, max_x = -1e300, min_y = 1e300, max_y = -1e300;
  for (double lx : {static_cast<double>(rect.xMin()), static_cast<double>(rect.xMax())}) {
    for (double ly : {static_cast<double>(rect.yMin()), static_cast<double>(rect.yMax())}) {
      const double px = quad.ox + quad.xx * lx + quad.yx * ly;
      const double py = quad.oy + quad.xy * lx + quad.yy * ly;
      min_x = std::min(min_x, px), max_x = std::max(max_x, px);
      min_y = std::min(min_y, py), max_y = std::max(max_y, py);
    }
  }
  if (!(max_x > 0.0) || !(max_y > 0.0) || !(min_x < target.width) || !(min_y < target.height)) return;
  // The bounds may take in extra pixels, which the test inside drops. With xx = yy = 2, no offset
  // or shear and a rect from 0 to 1, x runs 0 to 2: centres 0.5 and 1.5 map to 0.25 and 0.75, but
  // 2.5 maps to 1.25.
  const int x_begin = std::max(0, static_cast<int>(std::floor(min_x)));
  const int x_end = std::min(target.width - 1, static_cast<int>(std::ceil(max_x)));
  const int y_begin = std::max(0, static_cast<int>(std::floor(min_y)));
  const int y_end = std::min(target.height - 1, static_cast<int>(std::ceil(max_y)));
  for (int py = y_begin; py <= y_end; ++py) {
    const double dy = py + 0.5 - quad.oy;
    for (int px = x_begin; px <= x_end; ++px) {
      const double dx = px + 0.5 - quad.ox;
      const double lx = (quad.yy * dx - quad.yx * dy) / det;
      const double ly = (quad.xx * dy - quad.xy * dx) / det;
      // Upper edges are excluded, so a centre exactly on an edge shared by two rects is painted
      // once.
      if (lx < rect.xMin() || ly < rect.yMin() || lx >= rect.xMax() || ly >= rect.yMax()) continue;
      const Color32 color = shade(lx, ly);
      BlendOver(target.pixels[static_cast<std::size_t>(py) * target.width + px], color);
    }
  }
}

}  // namespace engine::detail
